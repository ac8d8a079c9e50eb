// SPDX-License-Identifier: GPL-3.0-or-later
// `merge` as Intel HEX and S-records, padded, with its JSON summary: the
// records read back by another tool, the summary parsed and held against
// the image and `list`, and the options that cannot work refused with
// nothing written.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../records/record_decoder.h"
#include "cli_test_support.h"

namespace {

// Just enough JSON for the summary: objects (keys in order), arrays,
// strings with escapes, integers, true and false.
struct Json {
  // A value starts as Null with zero, false and empty fields, so the fields that do not belong to
  // its kind read as those defaults. Numbers are unsigned: the reader takes no minus sign.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  uint64_t number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // A missing key, or a value that is not an object, gives a shared Null rather than failing. Its
  // text is "", its number 0 and its boolean false, so comparing a field with one of these also
  // passes when the field is absent; the tests therefore compare Keys() as well. Of duplicate keys
  // the first is returned.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    for (const auto& [k, v] : members) {
      if (k == key) return v;
    }
    return none;
  }
  // Keys come in the order they were read, duplicates included, so one comparison checks names,
  // order and completeness.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& m : members) keys.push_back(m.first);
    return keys;
  }
};

class JsonReader {
 public:
  // The reader keeps a reference, so the text must outlive it. The Json it returns owns its
  // strings and may outlive both.
  explicit JsonReader(const std::string& text) : s_(text) {}

  // The one value the text holds, or nullopt when it holds anything else.
  std::optional<Json> Document() {
    Json value;
    if (!Value(value)) return std::nullopt;
    Space();
    // Whitespace after the value, such as the newline ending the output, is accepted; a second
    // value or stray text is not.
    if (at_ != s_.size()) return std::nullopt;
    return value;
  }

 private:
  void Space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
  }
  // Skips whitespace before looking for c. When c is not there, the whitespace stays consumed but
  // nothing else does, so the caller can try another character.
  bool Eat(char c) {
    Space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Matches at the current position without skipping whitespace, and does not look at what
  // follows. In "truex" it takes "true", and the leftover x then fails in the caller, which wants
  // a comma, a closing bracket or the end.
  bool Word(const std::string& w) {
    if (s_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  bool Str(std::string& out) {
    if (!Eat('"')) return false;
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      // JSON allows control characters in a string only as escapes, so a raw newline or tab fails
      // the whole document. Bytes from 0x80 up pass unchanged, which keeps UTF-8 paths intact.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (at_ >= s_.size()) return false;
        const char e = s_[at_++];
        const std::map<char, char> simple = {{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'},
                                             {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};
        if (simple.count(e)) {
          c = simple.at(e);
        } else if (e == 'u' && at_ + 4 <= s_.size()) {
          const unsigned long code = std::strtoul(s_.substr(at_, 4).c_str(), nullptr, 16);
          if (code >= 0x80) return false;  // the summary escapes control characters only
          c = static_cast<char>(code);
          at_ += 4;
        } else {
          return false;
        }
      }
      out += c;
    }
    return Eat('"');
  }
  // Chooses by the first character and calls itself for members and items. It appends to v, so v
  // must be a fresh Json. On failure v may be half filled; Document() drops it.
  bool Value(Json& v) {
    Space();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '{') {
      v.kind = Json::Object;
      ++at_;
      if (Eat('}')) return true;
      // A comma commits the loop to another member, so a trailing comma fails: Str() finds the
      // closing brace where a quote must be. The array loop below refuses one in the same way.
      do {
        std::string key;
        Json member;
        if (!Str(key) || !Eat(':') || !Value(member)) return false;
        v.members.emplace_back(key, std::move(member));
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      v.kind = Json::Array;
      ++at_;
      if (Eat(']')) return true;
      do {
        Json item;
        if (!Value(item)) return false;
        v.items.push_back(std::move(item));
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v.kind = Json::String;
      return Str(v.text);
    }
    if (Word("true") || Word("false")) {
      v.kind = Json::Bool;
      // Both words end at at_, so the character four back tells them apart: it is the t of "true"
      // but the a of "false".
      v.boolean = s_[at_ - 4] == 't';
      return true;
    }
    if (Word("null")) return true;
    // What is left must be a run of digits. A minus sign fails here, while "1.5" is read as 1 and
    // fails in the caller at the point.
    if (c < '0' || c > '9') return false;
    v.kind = Json::Number;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') v.number = v.number * 10 + (s_[at_++] - '0');
    return true;
  }

  const std::string& s_;
  size_t at_ = 0;
};

// The common CRC-32, bit by bit.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : bytes) {
    crc ^= c;
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch. The bits run low to high, hence the right shift and the reversed
    // polynomial. The text "123456789" gives 0xCBF43926.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Returns what the command printed to standard output; standard error is included only where the
// command redirects it. The exit status is dropped and a pipe that cannot be opened gives "", so
// callers judge by the output.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

class CliFormatTest : public CliTest {
 protected:
  // A boot loader and an application locked apart, data after them, all in
  // address order in CONFIG.
  std::string MakeProject() {
    const std::string cfg = Path("flash.Cfg");
    // The application runs from 0x8000 to 0x1A344 and so crosses 0x10000. Intel HEX data records
    // hold 16-bit addresses, so the writer has to change the upper address part in the middle of
    // this file.
    std::string boot(0x1000, '\0'), app(0x12345, '\0');
    for (size_t i = 0; i < boot.size(); ++i) boot[i] = static_cast<char>(i * 13 + 1);
    // i * 7 alone would repeat every 256 bytes. Adding i >> 11 shifts the pattern every 2 KiB, so
    // a block written at the wrong place is more likely to show in a comparison.
    for (size_t i = 0; i < app.size(); ++i) app[i] = static_cast<char>(i * 7 + (i >> 11));
    std::ofstream(Path("boot.bin"), std::ios::binary) << boot;
    std::ofstream(Path("app.bin"), std::ios::binary) << app;
    // The quotes in the name have to be escaped in the JSON output, so the path comparisons also
    // cover escaping.
    const std::string data = MakeFile("data \"q\".bin", 0x100, 'D');
    // EXPECT, not ASSERT: a fatal assertion returns from the function without a value, which does
    // not compile in one that returns a string.
    EXPECT_EQ(Cli({"add", cfg, "--lock", "--offset", "0", Path("boot.bin")}).exitCode, 0);
    EXPECT_EQ(Cli({"add", cfg, "--lock", "--offset", "0x8000", Path("app.bin")}).exitCode, 0);
    EXPECT_EQ(Cli({"add", cfg, data}).exitCode, 0);
    EXPECT_EQ(Cli({"rebuild", cfg}).exitCode, 0);
    return cfg;
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before two snapshots are
    // compared. A snapshot holds names and no contents; tests that care about contents read the
    // files too.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CliFormatTest, JsonSummaryMatchesTheImageAndTheList) {
  const std::string cfg = MakeProject();
  CliRun list = Cli({"list", cfg, "--json"});
  const std::optional<Json> rows = JsonReader(list.out).Document();
  ASSERT_TRUE(rows && rows->kind == Json::Array && rows->items.size() == 3) << list.out;

  const struct {
    std::vector<std::string> options;
    std::string format;
    std::string padTo;  // empty: none
  } cases[] = {
      {{}, "bin", ""},
      {{"--format", "ihex", "--base", "0x08000000"}, "ihex", ""},
      {{"--format", "srec", "--base", "0x08000000", "--sparse"}, "srec", ""},
      {{"--pad-to", "0x40000"}, "bin", "0x40000"},
      // With a base, --pad-to is where the image ends.
      {{"--format", "ihex", "--base", "0x08000000", "--sparse", "--pad-to", "0x08040000"}, "ihex", "0x40000"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& o : c.options) shown += o + " ";
    SCOPED_TRACE(shown);
    // The raw image with the same padding, for the checksums.
    std::vector<std::string> raw = {"merge", cfg, "-o", Path("raw.bin")};
    if (!c.padTo.empty()) raw.insert(raw.end(), {"--pad-to", c.padTo});
    ASSERT_EQ(Cli(raw).exitCode, 0);
    const std::string image = ReadAll(Path("raw.bin"));
    const std::string sha256 = Shell("sha256sum '" + Path("raw.bin") + "'").substr(0, 64);

    const std::string target = Path("out." + c.format);
    std::vector<std::string> args = {"merge", cfg, "-o", target, "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliRun r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    const std::optional<Json> summary = JsonReader(r.out).Document();
    ASSERT_TRUE(summary && summary->kind == Json::Object) << r.out;
    const Json& s = *summary;
    EXPECT_EQ(s.Keys(), (std::vector<std::string>{"image", "report", "format", "size", "crc32", "sha256",
                                                  "file_size", "file_crc32", "file_sha256", "files"}));
    EXPECT_EQ(s["image"].text, target);
    EXPECT_EQ(s["report"].text, Path("out.txt"));
    EXPECT_EQ(s["format"].text, c.format);
    EXPECT_EQ(s["size"].number, image.size());
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", Crc32(image));
    EXPECT_EQ(s["crc32"].text, crc);
    EXPECT_EQ(s["sha256"].text, sha256);
    // And of the file as written, so the build log matches sha256sum of it.
    const std::string written = ReadAll(target);
    EXPECT_EQ(s["file_size"].number, written.size());
    std::snprintf(crc, sizeof crc, "0x%08X", Crc32(written));
    EXPECT_EQ(s["file_crc32"].text, crc);
    EXPECT_EQ(s["file_sha256"].text, Shell("sha256sum '" + target + "'").substr(0, 64));

    const Json& files = s["files"];
    ASSERT_EQ(files.items.size(), rows->items.size());
    for (size_t i = 0; i < files.items.size(); ++i) {
      const Json& file = files.items[i];
      const Json& row = rows->items[i];
      EXPECT_EQ(file.Keys(), (std::vector<std::string>{"row", "path", "offset", "length", "written", "lost", "locked"}));
      EXPECT_EQ(file["row"].number, row["row"].number);
      EXPECT_EQ(file["path"].text, row["path"].text);
      EXPECT_EQ(file["offset"].text, row["offset"].text);
      // Nothing is cut in this list, so the report gives every file whole.
      EXPECT_EQ(file["length"].text, row["size"].text);
      EXPECT_EQ(file["written"].number, std::stoul(row["size"].text, nullptr, 16));
      EXPECT_EQ(file["lost"].number, 0u);
      EXPECT_EQ(file["locked"].boolean, row["locked"].boolean);
    }
  }
}

// Read back by objcopy, as a flash programmer would read them: whole with
// the fill asked for, and with the files' bytes alone by default or with
// --sparse (the gaps then come from objcopy's own fill).
TEST_F(CliFormatTest, RecordsAreReadBackByObjcopy) {
  if (Shell("objcopy --version 2>/dev/null").empty()) GTEST_SKIP() << "objcopy (binutils) is not installed";
  const std::string cfg = MakeProject();
  ASSERT_EQ(Cli({"merge", cfg, "-o", Path("flash.bin")}).exitCode, 0);
  const std::string image = ReadAll(Path("flash.bin"));
  const struct {
    const char* what;
    std::vector<std::string> options;
    bool withFill;
  } modes[] = {{"--fill", {"--fill", "0xFF"}, true},
               {"--pad-to", {"--pad-to", "0x08000000 + image"}, true},
               {"by default", {}, false},
               {"--sparse", {"--sparse"}, false}};
  for (const std::string format : {"ihex", "srec"}) {
    for (const auto& mode : modes) {
      SCOPED_TRACE(format + " " + mode.what);
      const std::string records = Path("flash." + format), back = Path("back.bin");
      std::vector<std::string> args = {"merge", cfg, "-o", records, "--format", format, "--base", "0x08000000"};
      for (const std::string& option : mode.options) {
        args.push_back(option == "0x08000000 + image" ? std::to_string(0x08000000 + image.size()) : option);
      }
      ASSERT_EQ(Cli(args).exitCode, 0);
      fs::remove(back);
      Shell("objcopy -I " + format + " -O binary --gap-fill 0xff '" + records + "' '" + back + "' 2>&1");
      EXPECT_TRUE(ReadAll(back) == image);
      const std::string headers = Shell("objdump -h '" + records + "' 2>&1");
      EXPECT_NE(headers.find(" 08000000 "), std::string::npos) << headers;
      // The fill between the files is in records only where it was asked for.
      const std::string text = ReadAll(records);
      const record_decoder::Decoded decoded =
          format == "ihex" ? record_decoder::DecodeIntelHex(text) : record_decoder::DecodeSRecords(text);
      EXPECT_EQ(decoded.runs.size() == 1, mode.withFill) << decoded.runs.size() << " runs";
    }
  }
}

// A merge's records are the ones objcopy and srec_cat write for the same
// files: a file alone as objcopy writes it, byte for byte; two files with a
// gap as srec_cat writes them with 16 bytes a record (which also opens with
// an extended linear address of 0 and ends lines with LF alone).
TEST_F(CliFormatTest, RecordsAreThoseObjcopyAndSrecCatWrite) {
  if (Shell("objcopy --version 2>/dev/null").empty() || Shell("srec_cat -version 2>/dev/null").empty()) {
    GTEST_SKIP() << "objcopy or srec_cat (package srecord) missing";
  }
  std::string boot(1000, '\0'), app(600, '\0');
  for (size_t i = 0; i < boot.size(); ++i) boot[i] = static_cast<char>(i * 13 + 1);
  for (size_t i = 0; i < app.size(); ++i) app[i] = static_cast<char>(i * 7 + 5);
  std::ofstream(Path("boot.bin"), std::ios::binary) << boot;
  std::ofstream(Path("app.bin"), std::ios::binary) << app;

  ASSERT_EQ(Cli({"merge", "-o", Path("one.hex"), Path("boot.bin")}).exitCode, 0);
  Shell("objcopy -I binary -O ihex '" + Path("boot.bin") + "' '" + Path("objcopy.hex") + "'");
  EXPECT_TRUE(ReadAll(Path("one.hex")) == ReadAll(Path("objcopy.hex")));

  ASSERT_EQ(Cli({"merge", "-o", Path("two.hex"), "0", Path("boot.bin"), "0x7000", Path("app.bin")}).exitCode, 0);
  std::string ours = ReadAll(Path("two.hex"));
  ours.erase(std::remove(ours.begin(), ours.end(), '\r'), ours.end());
  const std::string peer = Shell("srec_cat '" + Path("boot.bin") + "' -binary '" + Path("app.bin") +
                                 "' -binary -offset 0x7000 -o - -intel -obs=16 | sed 1d");
  EXPECT_EQ(ours, peer);
  EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 102);
}

TEST_F(CliFormatTest, OptionsThatCannotWorkAreUsageErrors) {
  const std::string cfg = Path("p.Cfg");
  ASSERT_EQ(Cli({"add", cfg, MakeFile("a.bin", 0x20)}).exitCode, 0);
  const std::string target = Path("t.bin");
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "elf"},
      {"--format", "IHEX"},
      {"--format"},
      {"--sparse"},  // .bin means raw bytes: there is no fill to leave out
      {"--format", "ihex", "--base", "zz"},
      {"--format", "ihex", "--pad-to", "0x100000001"},
      {"--format", "ihex", "--sparse=yes"},
      // With a base, --pad-to is where the image ends: below the base it
      // cannot be.
      {"--format", "srec", "--base", "0x08000000", "--pad-to", "0x20000"},
      // Known only once the list is laid out: 0x20 bytes from 0xFFFFFFF0.
      {"--format", "ihex", "--base", "0xFFFFFFF0"},
      {"--format", "srec", "--base", "0xFFFFFFE1", "--json"},
      {"--base", "0xFFFFFFE1"},  // raw bytes are addresses too
  };
  const std::vector<std::string> before = Entries();
  for (const auto& options : cases) {
    std::vector<std::string> args = {"merge", cfg, "-o", target};
    args.insert(args.end(), options.begin(), options.end());
    std::string shown;
    for (const std::string& o : options) shown += o + " ";
    CliRun r = Cli(args);
    EXPECT_EQ(r.exitCode, 2) << shown << r.err;
    EXPECT_EQ(r.err.rfind("quarvel-cli: ", 0), 0u) << shown << r.err;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(Entries(), before) << shown;
  }
  // The same image exactly reaching 4 GiB is fine.
  CliRun top = Cli({"merge", cfg, "-o", target, "--format", "ihex", "--base", "0xFFFFFFE0"});
  EXPECT_EQ(top.exitCode, 0) << top.err;
  const record_decoder::Decoded decoded = record_decoder::DecodeIntelHex(ReadAll(target));
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.runs.size(), 1u);
  EXPECT_EQ(decoded.runs[0].first, 0xFFFFFFE0u);
  EXPECT_EQ(decoded.runs[0].second, std::string(0x20, 'a'));
}

TEST_F(CliFormatTest, PaddingSmallerThanTheImageFailsWithNothingWritten) {
  const std::string cfg = Path("p.Cfg");
  ASSERT_EQ(Cli({"add", cfg, MakeFile("a.bin", 0x100, 'A')}).exitCode, 0);
  // The second file ends at 0x108 + 8 = 0x110, so the 0x10F asked for below is one byte short. It
  // leaves a gap of 8 bytes after the first file.
  ASSERT_EQ(Cli({"add", cfg, "--lock", "--offset", "0x108", MakeFile("b.bin", 0x8, 'B')}).exitCode, 0);
  for (const std::string format : {"bin", "ihex"}) {
    SCOPED_TRACE(format);
    const std::string target = Path("t." + format);
    // An old image and report are put in place first, so the test can tell a merge that fails
    // before touching them from one that empties or deletes them.
    std::ofstream(target, std::ios::binary) << "old image";
    std::ofstream(Path("t.txt"), std::ios::binary) << "old report";
    const std::vector<std::string> before = Entries();
    CliRun r = Cli({"merge", cfg, "-o", target, "--format", format, "--pad-to", "0x10F", "--json"});
    // The status is 1, not the 2 of a usage error: the option is well formed, and it is the size
    // of the image that rules it out.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quarvel-cli: 映像大小为 0x00000110 字节，超过了要填充到的大小 0x0000010F，不能截断。\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(ReadAll(target), "old image");
    EXPECT_EQ(ReadAll(Path("t.txt")), "old report");
    fs::remove(target);
  }
  // Padded, the image grows and the report stays as it was without padding.
  ASSERT_EQ(Cli({"merge", cfg, "-o", Path("t.bin")}).exitCode, 0);
  const std::string report = ReadAll(Path("t.txt"));
  ASSERT_EQ(Cli({"merge", cfg, "-o", Path("t.bin"), "--pad-to", "0x400", "--fill", "0x5A"}).exitCode, 0);
  // The fill byte is used both for the gap at 0x100 and for the 0x2F0 bytes from 0x110 to the new
  // end.
  EXPECT_EQ(ReadAll(Path("t.bin")), std::string(0x100, 'A') + std::string(8, '\x5A') + std::string(8, 'B') +
                                        std::string(0x400 - 0x110, '\x5A'));
  EXPECT_EQ(ReadAll(Path("t.txt")), report);
}

// Without --format the target's extension says what to write, in any letter
// case; --format overrides it.
TEST_F(CliFormatTest, TheTargetsExtensionChoosesTheFormat) {
  const std::string cfg = Path("p.Cfg");
  ASSERT_EQ(Cli({"add", cfg, MakeFile("a.bin", 0x20, 'A')}).exitCode, 0);
  const struct {
    std::string target;
    std::vector<std::string> options;
    // ":10000000" is a record of 0x10 data bytes at address 0 with type 00, so it also shows that
    // no other record comes first. "S0" is the S-record header.
    std::string begins;  // empty: the raw bytes
  } cases[] = {
      {"t.hex", {}, ":10000000"}, {"t.IHEX", {}, ":10000000"}, {"t.ihx", {}, ":10000000"},
      {"t.srec", {}, "S0"},       {"t.s19", {}, "S0"},         {"t.S28", {}, "S0"},
      {"t.s37", {}, "S0"},        {"t.mot", {}, "S0"},         {"t.bin", {}, ""},
      {"t.img", {}, ""},          {"t", {}, ""},               {"t.hex", {"--format", "bin"}, ""},
      {"t.bin", {"--format", "srec"}, "S0"},
  };
  for (const auto& c : cases) {
    // A case has either no options or --format with its value, so index 1 is the format name.
    SCOPED_TRACE(c.target + (c.options.empty() ? "" : " " + c.options[1]));
    std::vector<std::string> args = {"merge", cfg, "-o", Path(c.target)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliRun r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string written = ReadAll(Path(c.target));
    if (c.begins.empty()) {
      EXPECT_EQ(written, std::string(0x20, 'A'));
    } else {
      EXPECT_EQ(written.rfind(c.begins, 0), 0u) << written.substr(0, 20);
    }
  }
}

// With --base, --pad-to is the address the image ends at, as in objcopy;
// without it, the image's length. Sizes take k and M.
TEST_F(CliFormatTest, PadToIsAnEndAddressWithABase) {
  const std::string cfg = Path("p.Cfg");
  ASSERT_EQ(Cli({"add", cfg, MakeFile("a.bin", 0x20, 'A')}).exitCode, 0);
  const struct {
    std::vector<std::string> options;
    // The end address minus the base: 131136k is 0x08010000 and 128M is 0x08000000, which leaves
    // 0x10000.
    uint64_t imageSize;
  } cases[] = {
      {{"--base", "0x08000000", "--pad-to", "0x08010000"}, 0x10000},
      {{"--base", "0x08000000", "--pad-to", "0x08000020"}, 0x20},
      {{"--base", "128M", "--pad-to", "131136k"}, 0x10000},
      {{"--pad-to", "64k"}, 0x10000},
      {{"--pad-to", "65536"}, 0x10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[1]);
    // The .hex extension selects Intel HEX, so the cases need no --format.
    std::vector<std::string> args = {"merge", cfg, "-o", Path("t.hex"), "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliRun r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::optional<Json> summary = JsonReader(r.out).Document();
    ASSERT_TRUE(summary) << r.out;
    EXPECT_EQ((*summary)["size"].number, c.imageSize);
    const record_decoder::Decoded decoded = record_decoder::DecodeIntelHex(ReadAll(Path("t.hex")));
    ASSERT_EQ(decoded.error, "");
    ASSERT_EQ(decoded.runs.size(), 1u);
    // The expected start depends on --base being the first option, so a new case with a base must
    // keep that order.
    EXPECT_EQ(decoded.runs[0].first, c.options[0] == "--base" ? 0x08000000u : 0u);
    // One run of the full size means the padding is written out as data records, as --sparse is
    // not given.
    EXPECT_EQ(decoded.runs[0].second.size(), c.imageSize);
  }
}

}  // namespace
