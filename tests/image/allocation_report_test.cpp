// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "image/allocation_report.h"

using namespace quarvel;

namespace {

// GBK bytes of the report's fixed texts, spelled out so the test does not
// lean on the converter it checks.
const std::string kSuoYin = "\xCB\xF7\xD2\xFD";                   // 索引
const std::string kWenJianMing = "\xCE\xC4\xBC\xFE\xC3\xFB";      // 文件名
const std::string kDaXiao = "\xB4\xF3\xD0\xA1";                   // 大小
const std::string kPianYiLiang = "\xC6\xAB\xD2\xC6\xC1\xBF";      // 偏移量
const std::string kWenJianSuoDing = "\xCE\xC4\xBC\xFE\xCB\xF8\xB6\xA8";  // 文件锁定
const std::string kShi = "\xCA\xC7";                              // 是
const std::string kFou = "\xB7\xF1";                              // 否

std::string Spaces(size_t n) { return std::string(n, ' '); }

// The padding is counted in GBK bytes, two to a Chinese character: the first title is 4 bytes and
// 24 spaces, and the whole line comes to 134 bytes.
const std::string kHeader = kSuoYin + Spaces(24) + " " + kWenJianMing + Spaces(44) + "  " + kDaXiao +
                            Spaces(12) + "  " + kPianYiLiang + Spaces(10) + "  " + kWenJianSuoDing +
                            Spaces(8) + " ";

}  // namespace

TEST(AllocationReport, WholeFileOfTwoRows) {
  AllocationReport report;
  report.AddRow(1, "C:/img/boot.bin", 0x1000, 0, true);
  report.AddRow(2, "/b", 0x80, 0x1000, false);
  // The rows are collected first; Complete then puts the target path and image size above them.
  // The size 0x1080 is the end of the second row, 0x1000 + 0x80.
  const std::string text = report.Complete("/out/image.bin", 0x1080);

  // In a row the number field takes 7 bytes and the path is padded to 70: 15 + 55 for the first
  // path, 2 + 68 for the second. Size and offset have eight digits each, and the lock word ends
  // the line without padding.
  const std::string expected =
      "\xC4\xBF\xB1\xEA\xCE\xC4\xBC\xFE: /out/image.bin\r\n"                           // 目标文件:
      "\xCE\xC4\xBC\xFE\xB4\xF3\xD0\xA1: 0x00001080\r\n"                               // 文件大小:
      "\xCE\xC4\xBC\xFE\xB5\xD8\xD6\xB7\xB7\xD6\xC5\xE4\xC8\xE7\xCF\xC2:\r\n"          // 文件地址分配如下:
      "\r\n" +
      kHeader + "\r\n" +
      " 1     C:/img/boot.bin" + Spaces(55) + " 0x00001000" + Spaces(8) + " 0x00000000" + Spaces(13) + kShi + "\r\n" +
      " 2     /b" + Spaces(68) + " 0x00000080" + Spaces(8) + " 0x00001000" + Spaces(13) + kFou + "\r\n" +
      "\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(kHeader.size(), 134u);
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST(AllocationReport, RowLineWidthsCountGbkBytes) {
  struct Case {
    const char* what;
    std::string path;       // UTF-8, as the table holds it
    std::string gbkPath;    // what the report must hold
    size_t lineLength;      // without CR LF
  };
  const std::string longPath = "/" + std::string(79, 'p');  // 80 bytes
  // With a path of up to 70 bytes a row is 7 + 70 + 45 = 122 bytes long. A path of 80 bytes is not
  // cut but pushes the later fields along, which gives 132. The length is taken after conversion,
  // so the four UTF-8 bytes of the emoji count as one question mark.
  const Case cases[] = {
      {"70 bytes exactly", std::string(70, 'a'), std::string(70, 'a'), 122},
      {"longer than 70 bytes moves the fields right", longPath, longPath, 132},
      {"Chinese characters take two bytes each", "/tmp/固件/引导.bin",
       "/tmp/\xB9\xCC\xBC\xFE/\xD2\xFD\xB5\xBC.bin", 122},
      {"a character GBK lacks becomes ?", "/x/\xF0\x9F\x98\x80.bin", "/x/?.bin", 122},
  };
  for (const Case& c : cases) {
    AllocationReport report;
    report.AddRow(100, c.path, 0xFFFFFFFF, 0x12AB, false);
    const std::string text = report.Complete("/t.bin", 0);
    // The row line is the one before the final empty line.
    const size_t end = text.size() - 4;
    // The row's own CR LF begins at end, so the search starts one byte earlier to find the line
    // break before the row; adding 2 steps over it.
    const size_t start = text.rfind("\r\n", end - 1) + 2;
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.size(), c.lineLength) << c.what;
    // The number is left-aligned behind one space, so three digits leave three spaces of the seven
    // bytes.
    EXPECT_EQ(line.substr(0, 7), " 100   ") << c.what;
    EXPECT_EQ(line.substr(7, c.gbkPath.size()), c.gbkPath) << c.what;
    const std::string tail = " 0xFFFFFFFF" + Spaces(8) + " 0x000012AB" + Spaces(13) + kFou;
    // The tail is compared from the end of the line because its start moves when the path is
    // longer than its field.
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << c.what;
  }
}

TEST(AllocationReport, TargetLineConvertsThePathToGbk) {
  AllocationReport report;
  // No row is added here: Complete also works on an empty report, and only its first line is
  // looked at.
  const std::string text = report.Complete("/固件/\xF0\x9F\x98\x80.bin", 0);
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "\xC4\xBF\xB1\xEA\xCE\xC4\xBC\xFE: /\xB9\xCC\xBC\xFE/?.bin");
}

TEST(ReportPathFor, ReplacesTheExtensionOfTheLastComponent) {
  // Only the last dot of the last component counts, so the dot in the folder out.d is left alone
  // and image.v1.hex keeps its v1. A name that is nothing but an extension, such as .bin, becomes
  // .txt. A target that already ends in txt, in upper or lower case, gets a second extension
  // instead of a replaced one, since image.TXT and image.txt can be the same file where names
  // ignore case.
  const std::pair<std::string, std::string> cases[] = {
      {"/out/image.bin", "/out/image.txt"},
      {"/out/image", "/out/image.txt"},
      {"/out.d/image", "/out.d/image.txt"},
      {"/out/image.v1.hex", "/out/image.v1.txt"},
      {"image.bin", "image.txt"},
      {"/out/.bin", "/out/.txt"},
      // The report never takes the image's own name.
      {"/out/image.txt", "/out/image.txt.txt"},
      {"/out/image.TXT", "/out/image.TXT.txt"},
      {"/out/image.Txt", "/out/image.Txt.txt"},
  };
  for (const auto& [target, report] : cases) EXPECT_EQ(ReportPathFor(target), report) << target;
}
