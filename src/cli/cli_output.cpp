// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_output.h"

#include <cstdio>
#include <iostream>

#include "encoding/utf8_text.h"
#include "hex/hex_text.h"
#include "language/language.h"
#include "sources/source_layout.h"
#include "image/output_check.h"
#include "table/file_name.h"
#include "table/source_file.h"

namespace quarvel::cli {

namespace {

// Fills with spaces up to width terminal columns, not bytes: "锁定" is six bytes but four columns,
// so a width of 4 adds nothing. Text that is already wider comes back whole, which pushes the rest
// of its line right instead of losing characters.
std::string Pad(const std::string& text, int width) {
  const int w = DisplayWidth(text);
  return w >= width ? text : text + std::string(width - w, ' ');
}

}  // namespace

void Fail(const Message& message) { std::cerr << "quarvel-cli: " << Worded(message) << '\n'; }

// Wraps the message as the argument of another one and prints through Fail, so warnings share its
// stream and prefix. Neither function ends the program; that is left to the caller.
void Warn(const Message& message) { Fail(Message("警告：{}", message)); }

void FailWithReason(const Message& message, const Message& reason) {
  Fail(message);
  Fail(reason);
}

void WarnCountedEmpty(int row, const std::string& path) {
  if (const SourceLayout layout = ReadSourceLayout(path); layout.error) Warn(layout.error);
  Warn(Message("第 {} 行的源文件{}不存在或无法读取，按空文件计。", row, QuotedPath(path)));
}

// Bytes that are not UTF-8 (a hand-made configuration's texts) become
// U+FFFD: JSON has no way to carry them, and a parser would reject the line.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // The byte must be unsigned: as a signed char, the bytes of a multi-byte character would be
  // negative, pass the test for control characters below and be escaped one by one.
  for (unsigned char c : RepairUtf8(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int DisplayWidth(const std::string& text) {
  int width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone, so the text should be valid UTF-8: "行" starts
    // with 0xE8, giving 3 bytes and two columns. A stray continuation byte is taken as the start
    // of a two-byte character. A sequence cut off at the end does no harm, since the bytes after
    // the lead are never read.
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Three- and four-byte sequences here are CJK, full-width forms or
    // symbols: two columns is the right guess for what this table holds.
    width += len >= 3 ? 2 : 1;
    i += len;
  }
  return width;
}

std::string ListAsJson(const FileTable& table) {
  std::string out = "[";
  // Row 0 is left out, so "row" is the table's own row number. With no data rows the result is
  // "[]" and a newline.
  for (int r = 1; r < table.RowCount(); ++r) {
    const std::string path = table.GetCell(colFileName, r);
    out += r == 1 ? "\n  " : ",\n  ";
    out += "{\"row\": " + std::to_string(r);
    out += ", \"index\": " + JsonString(table.GetCell(colIndex, r));
    out += ", \"path\": " + JsonString(path);
    // Size and offset are the cells' texts, so they stay JSON strings even when they look like
    // numbers.
    out += ", \"size\": " + JsonString(table.GetCell(colSize, r));
    out += ", \"offset\": " + JsonString(table.GetCell(colOffset, r));
    out += std::string(", \"locked\": ") + (table.IsLocked(r) ? "true" : "false");
    // The check uses SourcePath, not the cell's text, which may be relative to the table's source
    // folder.
    out += std::string(", \"exists\": ") + (IsExistingFile(table.SourcePath(r)) ? "true" : "false") + "}";
  }
  out += table.RowCount() > 1 ? "\n]\n" : "]\n";
  return out;
}

// Every text in printable form: a hand-made configuration can hold control
// characters in any cell, and one row must stay one line. The headers and
// words in the user's language; the stored headers are the .Cfg's own.
std::string ListAsText(const FileTable& table) {
  const auto cell = [&](int col, int row) { return PrintableName(table.GetCell(col, row)); };
  const auto header = [&](int col) { return PrintableName(Worded(HeaderMessage(table, col))); };
  // The widths 4, 5, 10, 10 and 4 must match those of the rows below. The path has no fixed width,
  // so it comes last and unpadded.
  std::string out = Pad(Worded(Message("行")), 4) + "  " + Pad(header(colIndex), 5) + "  " +
                    Pad(header(colSize), 10) + "  " + Pad(header(colOffset), 10) + "  " +
                    Pad(Worded(Message("锁定")), 4) + "  " + header(colFileName) + "\n";
  for (int r = 1; r < table.RowCount(); ++r) {
    const std::string path = table.GetCell(colFileName, r);
    // A row without a file name gets no note about a missing file, whereas ListAsJson runs the
    // check for it too.
    out += Pad(std::to_string(r), 4) + "  " + Pad(cell(colIndex, r), 5) + "  " +
           Pad(cell(colSize, r), 10) + "  " + Pad(cell(colOffset, r), 10) + "  " +
           Pad(Worded(Message(table.IsLocked(r) ? "是" : "否")), 4) + "  " + PrintableName(path) +
           (path.empty() || IsExistingFile(table.SourcePath(r)) ? "" : Worded(Message("  (不存在)"))) + "\n";
  }
  return out;
}

std::string MergeAsJson(const std::string& image, const std::string& report, const std::string& format,
                        const ImageDigest& digest, const ImageDigest& file,
                        const std::vector<PlannedFile>& rows) {
  // The plain keys come from digest and the file_ keys from file; both have the same type, so
  // swapped arguments would still compile.
  std::string out = "{\"image\": " + JsonString(image) + ", \"report\": " + JsonString(report) +
                    ", \"format\": " + JsonString(format) + ", \"size\": " + std::to_string(digest.size) +
                    ", \"crc32\": \"" + Crc32Text(digest.crc32) + "\", \"sha256\": \"" +
                    Sha256Text(digest.sha256) + "\", \"file_size\": " + std::to_string(file.size) +
                    ", \"file_crc32\": \"" + Crc32Text(file.crc32) + "\", \"file_sha256\": \"" +
                    Sha256Text(file.sha256) + "\", \"files\": [";
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlannedFile& p = rows[i];
    out += i == 0 ? "{" : ", {";
    out += "\"row\": " + std::to_string(p.row);
    out += ", \"path\": " + JsonString(p.path);
    // JSON has no hexadecimal numbers, so offset and length are strings, while the byte counts
    // after them are decimal numbers.
    out += ", \"offset\": \"0x" + FormatHex(p.offset, 8) + "\"";
    out += ", \"length\": \"0x" + FormatHex(p.reportedLength, 8) + "\"";
    out += ", \"written\": " + std::to_string(p.bytesWritten) + ", \"lost\": " + std::to_string(p.bytesLost);
    out += std::string(", \"locked\": ") + (p.locked ? "true" : "false") + "}";
  }
  // JsonString escapes line breaks inside texts, so the final newline is the only one and a log
  // can be read line by line.
  return out + "]}\n";
}

}  // namespace quarvel::cli
