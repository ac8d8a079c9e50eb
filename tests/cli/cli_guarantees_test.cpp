// SPDX-License-Identifier: GPL-3.0-or-later
// What a merge promises: every byte of a listed file is in the image or the
// merge names the file, the range and the count with nothing written; raw
// images have the size the user meant; refusals come before anything is
// written.
#include <sys/stat.h>

#include "../sources/elf_maker.h"
#include "../sources/record_text.h"
#include "cli_test_support.h"

using namespace quarvel::test;

namespace {

class CliGuaranteeTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    workingDir = dir_;
    boot_ = DataPattern(1, 5000);
    app_ = DataPattern(2, 3000);
    std::ofstream(dir_ / "boot.bin", std::ios::binary) << boot_;
    std::ofstream(dir_ / "app.bin", std::ios::binary) << app_;
    std::ofstream(dir_ / "padded.bin", std::ios::binary) << boot_.substr(0, 0x1000) + std::string(904, '\xFF');
    MakeFile("x.bin", 100, 'x');
    MakeFile("y.bin", 100, 'y');
    MakeFile("s32.bin", 32, 's');
  }

  // Runs a merge into t.bin from a fresh start.
  CliRun Merge(std::vector<std::string> args) {
    fs::remove(dir_ / "t.bin");
    fs::remove(dir_ / "t.txt");
    args.insert(args.begin(), {"merge", "-o", "t.bin"});
    return Cli(args);
  }

  std::string boot_, app_;
};

struct LossCase {
  const char* what;
  std::vector<std::string> args;
  int exitCode;
  std::string said;     // a line of stderr
  std::string notSaid;  // never on stderr
};

TEST_F(CliGuaranteeTest, EveryLostByteIsNamedWithNothingWritten) {
  const std::string bootCut = "第 1 行的源文件\"boot.bin\"将丢失 0x00001000–0x00001387 共 904 字节数据。";
  const LossCase cases[] = {
      {"cut in truncate mode", {"boot.bin", "0x1000", "app.bin"}, 1, "quarvel-cli: " + bootCut, "\"app.bin\""},
      {"overwritten in insert mode", {"--insert", "boot.bin", "0x1000", "app.bin"}, 1, "quarvel-cli: " + bootCut, ""},
      // The overlap allowed is x/y's; the rebuild it stops leaves app.bin
      // unlocked at 0 under the locked boot.bin: none of app.bin would be
      // in the image.
      {"emptied by a stopped rebuild",
       {"--allow-overlap", "app.bin", "0", "boot.bin", "0x100000", "x.bin", "0x100000", "y.bin"},
       1,
       "quarvel-cli: 第 1 行的源文件\"app.bin\"将丢失 0x00000000–0x00000BB7 共 3000 字节数据。",
       "\"x.bin\"将丢失"},
      {"a cut of fill bytes only", {"padded.bin", "0x1000", "app.bin"}, 0,
       "quarvel-cli: 注意：第 1 行的源文件\"padded.bin\"在 0x00001000–0x00001387 的 904 字节都是填充字节，不写入也不改变映像。",
       "将丢失"},
      {"accepted", {"--allow-loss", "boot.bin", "0x1000", "app.bin"}, 0, "quarvel-cli: 警告：" + bootCut, ""},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun r = Merge(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.said + "\n"), std::string::npos) << r.err;
    if (!c.notSaid.empty()) {
      EXPECT_EQ(r.err.find(c.notSaid), std::string::npos) << r.err;
    }
    EXPECT_EQ(fs::exists(dir_ / "t.bin"), c.exitCode == 0);
    EXPECT_EQ(fs::exists(dir_ / "t.txt"), c.exitCode == 0);
  }
  // What was accepted is the image the window writes, and the JSON says
  // what each file kept.
  const CliRun r = Merge({"--allow-loss", "--json", "boot.bin", "0x1000", "app.bin"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadAll(dir_ / "t.bin") == boot_.substr(0, 0x1000) + app_);
  EXPECT_NE(r.out.find("\"path\": \"boot.bin\", \"offset\": \"0x00000000\", \"length\": \"0x00001000\", "
                       "\"written\": 4096, \"lost\": 904"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"written\": 3000, \"lost\": 0"), std::string::npos) << r.out;
}

// ELF files linked for a Cortex-M flash and for a RISC-V board's RAM: as
// raw bytes at their own addresses the image would start with 128 MiB or
// 2 GiB of fill; --base puts the lowest address at byte 0.
TEST_F(CliGuaranteeTest, RawImagesOfElfFilesStartAtTheBase) {
  struct Pair {
    uint32_t first, second;
    const char* base;
  } pairs[] = {{0x08000000, 0x08008000, "0x08000000"}, {0x80000000, 0x80200000, "0x80000000"}};
  const std::string low = DataPattern(3, 0x300), high = DataPattern(4, 0x180);
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.base);
    std::ofstream(dir_ / "low.elf", std::ios::binary) << MakeElf(false, false, {{p.first, p.first, low}});
    std::ofstream(dir_ / "high.elf", std::ios::binary) << MakeElf(true, false, {{p.second, p.second, high}});
    CliRun r = Merge({"low.elf", "high.elf"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("在它自己的地址 " + std::string(p.base) + "。用 --base " + p.base + " 可让映像从该地址开始。"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "t.bin"));

    const uint32_t gap = p.second - p.first;
    const std::string image = low + std::string(gap - low.size(), '\xFF') + high;
    r = Merge({"--base", p.base, "low.elf", "high.elf"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadAll(dir_ / "t.bin") == image);

    // The same files listed in a project at their own addresses.
    fs::remove(dir_ / "e.Cfg");
    ASSERT_EQ(Cli({"add", "e.Cfg", "low.elf", "high.elf"}).exitCode, 0);
    EXPECT_EQ(Merge({"e.Cfg"}).exitCode, 1);
    EXPECT_FALSE(fs::exists(dir_ / "t.bin"));
    r = Merge({"e.Cfg", "--base", p.base});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadAll(dir_ / "t.bin") == image);
  }
}

struct SizeCase {
  std::vector<std::string> args;
  int exitCode;
  std::string said;  // part of stderr
  uint64_t size;     // of the image written
};

TEST_F(CliGuaranteeTest, ImagesHaveTheSizesAskedForOrNone) {
  const SizeCase cases[] = {
      {{"--max-size", "0x1F", "s32.bin"}, 1, "映像大小为 0x00000020 字节，超过了允许的最大大小 0x0000001F，不能截断。", 0},
      {{"--max-size", "32", "s32.bin"}, 0, "", 32},
      {{"--pad-to", "0x100", "--max-size", "0xFF", "s32.bin"}, 1, "超过了允许的最大大小 0x000000FF", 0},
      {{"--format", "ihex", "--max-size", "1k", "0x400", "s32.bin"}, 1, "映像大小为 0x00000420 字节", 0},
      // A raw image is addresses as much as records are.
      {{"0xFFFFFFF0", "s32.bin"}, 2, "映像有 4294967312 字节，从 --base 0x00000000 起超出 4 GiB", 0},
      // The end of a flash at the top of the address space.
      {{"--base", "0xFFFF0000", "--pad-to", "0x100000000", "s32.bin"}, 0, "", 0x10000},
  };
  for (const SizeCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const bool records = c.args[0] == "--format";
    const CliRun r = Merge(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(dir_ / "t.bin"), c.exitCode == 0);
    if (c.exitCode == 0 && !records) {
      EXPECT_EQ(fs::file_size(dir_ / "t.bin"), c.size);
    }
  }
}

// The configuration a merge saves is checked before the image is
// replaced, and a file add cannot read is refused naming it and why, rather
// than listed empty.
TEST_F(CliGuaranteeTest, RefusalsComeBeforeAnythingIsWritten) {
  std::ofstream(dir_ / "t.bin", std::ios::binary) << "old image";
  CliRun r = Cli({"merge", "-o", "t.bin", "--save-config", "nodir/p.Cfg", "s32.bin"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "quarvel-cli: 无法保存配置文件！\nquarvel-cli: \"nodir/p.Cfg\"：文件夹不存在。\n");
  EXPECT_EQ(ReadAll(dir_ / "t.bin"), "old image");
  EXPECT_FALSE(fs::exists(dir_ / "t.txt"));

  asUser = ::getpwnam("nobody");
  ASSERT_NE(asUser, nullptr);
  fs::permissions(dir_, fs::perms::all);
  std::ofstream(dir_ / "secret.hex", std::ios::binary) << IntelData(0x08000000, "ABCD") << IntelRecord(1, 0, "");
  fs::permissions(dir_ / "secret.hex", fs::perms::owner_read | fs::perms::owner_write);
  r = Cli({"add", "p.Cfg", "s32.bin", "secret.hex"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "quarvel-cli: 无法读取添加的文件\"secret.hex\"：没有访问权限。\n");
  EXPECT_FALSE(fs::exists(dir_ / "p.Cfg"));
}

}  // namespace
