// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/text_records.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace quarvel {

namespace {

// Records of one run are joined up to this many bytes, so reading from the
// middle of a run decodes at most this much before it.
constexpr uint32_t kMaxRun = 64 * 1024;
constexpr size_t kLineBuffer = 64 * 1024;
// The least a read after a seek asks for: fewer bytes cost as much.
constexpr uint64_t kLeastRead = 512;

// Each character's value as a hexadecimal digit, -1 for the others: a
// record's digits are most of what reading it costs.
constexpr std::array<int8_t, 256> kDigitValues = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) {
    values[c] = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  }
  return values;
}();

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
int HexDigit(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// 3 when the input begins with a UTF-8 byte-order mark, else 0.
uint64_t ByteOrderMark(ByteInput& input) {
  char head[3];
  return input.ReadAt(0, head, 3) == 3 && std::memcmp(head, kByteOrderMark, 3) == 0 ? 3 : 0;
}

// Whether `text` reads as a line of text: UTF-8 without control characters
// other than blanks.
bool IsTextLine(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && !IsBlank(static_cast<char>(c))) || c == 0x7F) return false;
      ++i;
      continue;
    }
    const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // Bytes above 0xF4 were given length 3 by the expression before, so they need this test of
    // their own; 0 marks stray continuation bytes and 0xC0 or 0xC1.
    if (length == 0 || c > 0xF4) return false;
    // A character the sample cuts short still counts.
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

// The extra byte of capacity leaves room for the read that finds the end: a 100-byte input gets
// 101 bytes, so its buffer never counts as full and an unbroken last line is not mistaken for an
// overlong one.
LineReader::LineReader(ByteInput& input)
    : input_(input),
      capacity_(static_cast<size_t>(std::min<uint64_t>(input.Length() + 1, kLineBuffer))),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

void LineReader::Seek(uint64_t pos, uint64_t expect) {
  // The position just behind the buffered bytes counts as held too: the next read simply goes on
  // there, and ended_ stays true to the buffer.
  if (pos >= bufferPos_ && pos <= bufferPos_ + fill_) {
    cursor_ = static_cast<size_t>(pos - bufferPos_);
    return;
  }
  bufferPos_ = pos;
  cursor_ = fill_ = 0;
  ended_ = false;
  expect_ = std::max(expect, kLeastRead);
}

// Looks for a line break in the unread part of the buffer and refills until one turns up or the
// input ends. The text handed out points into the buffer, so it must be used before the next call,
// which may move or overwrite it.
LineReader::Result LineReader::Next(Line& line) {
  for (;;) {
    const char* begin = buffer_.get() + cursor_;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', fill_ - cursor_));
    if (newline || (ended_ && cursor_ < fill_)) {
      const char* end = newline ? newline : buffer_.get() + fill_;
      line.start = bufferPos_ + cursor_;
      cursor_ = static_cast<size_t>(end - buffer_.get()) + (newline ? 1 : 0);
      const char* const lineBegin = begin;
      const char* raw = end;
      // One '\r' belongs to the line break: "\r\n" is an empty line, while " \r\n" still holds a
      // blank and sets blanks.
      if (raw > begin && raw[-1] == '\r') --raw;
      while (end > begin && IsBlank(end[-1])) --end;
      while (begin < end && IsBlank(*begin)) ++begin;
      if (static_cast<size_t>(end - begin) > kMaxRecordLine) return Result::TooLong;
      line.text = std::string_view(begin, static_cast<size_t>(end - begin));
      line.blanks = line.text.empty() && raw > lineBegin;
      return Result::Line;
    }
    if (ended_) return Result::End;
    if (cursor_ > 0) {
      // The unfinished line moves to the front to make room for its rest; bufferPos_ advances by
      // the same amount, or every later line offset would be wrong.
      std::memmove(buffer_.get(), begin, fill_ - cursor_);
      bufferPos_ += cursor_;
      fill_ -= cursor_;
      cursor_ = 0;
    }
    if (fill_ == capacity_) {
      // A line longer than the buffer is far past any record's length.
      line.start = bufferPos_;
      return Result::TooLong;
    }
    size_t want = capacity_ - fill_;
    if (expect_ > 0) {
      want = static_cast<size_t>(std::min<uint64_t>(want, expect_));
      expect_ = 0;  // from here on, reading goes on in order
    }
    const ptrdiff_t got = input_.ReadAt(bufferPos_ + fill_, buffer_.get() + fill_, want);
    if (got < 0) {
      error_ = errno;
      return Result::ReadFailed;
    }
    // The loop runs once more after the end is found, so a last line without a line break is still
    // handed out.
    if (got == 0) ended_ = true;
    fill_ += static_cast<size_t>(got);
  }
}

bool DecodePairs(std::string_view text, uint8_t (&bytes)[260], size_t& count) {
  if (text.size() % 2 != 0 || text.size() / 2 > sizeof bytes) return false;
  count = text.size() / 2;
  int bad = 0;
  for (size_t i = 0; i < count; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    // A bad digit is -1, with all bits set, so a single one makes bad negative for good; one test
    // after the loop then covers every digit. On failure the contents of bytes are not usable.
    bad |= high | low;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bad >= 0;
}

Message BadDigits(std::string_view text) {
  // DecodePairs refuses for only two causes, so if all characters are digits, their number must be
  // at fault.
  const bool allHex = std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
  return Message(allHex ? "记录长度错误" : "记录含有非十六进制字符");
}

Message LineMessage(const std::string& name, uint64_t line, Message reason) {
  return Message("源文件\"{}\"第 {} 行：{}。", name, line, std::move(reason));
}

Message RecordScan::AddData(uint64_t address, uint32_t count) {
  if (count == 0) return {};
  // Data may end exactly at 4 GiB: 2 bytes at 0xFFFFFFFE pass, 3 are refused. The sum is taken in
  // 64 bits and does not wrap.
  if (address + count > (uint64_t{1} << 32)) return Message("记录超出 4 GiB 地址范围");
  std::vector<DataExtent>& runs = image.extents.Edit();
  if (!runs.empty()) {
    DataExtent& last = runs.back();
    // Only the run added last is compared, so records out of address order start new runs. Without
    // the widening, a run ending at 4 GiB would wrap to 0 and join data at address 0. With 16-byte
    // records a run closes after 4096 of them.
    if (uint64_t{last.address} + last.length == address && last.length + count <= kMaxRun) {
      last.length += count;
      return {};
    }
  }
  runs.push_back({static_cast<uint32_t>(address), count, origin});
  return {};
}

bool RecordFileReader::Recognises(ByteInput& input) const {
  char head[256];
  const uint64_t skip = ByteOrderMark(input);
  const ptrdiff_t got = input.ReadAt(skip, head, sizeof head);
  if (got <= 0) return false;
  const std::string_view text(head, static_cast<size_t>(got));
  const size_t first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return false;
  // The mark alone decides, so a damaged record is reported by the scan instead of the file being
  // read as raw bytes.
  if (text[first] == Mark()) return true;
  // Without a line break in the sample, find gives npos and the length left is still huge; substr
  // cuts it to the text there is.
  return IsTextLine(text.substr(first, text.find('\n', first) - first));
}

Message RecordFileReader::Scan(ByteInput& input, const std::string& name, SourceImage& image) const {
  LineReader reader(input);
  reader.Seek(ByteOrderMark(input), 0);
  RecordScan scan{image};
  uint8_t bytes[260];
  LineReader::Line line;
  for (;;) {
    const LineReader::Result result = reader.Next(line);
    if (result == LineReader::Result::End) return {};
    // Empty lines are counted as well, which keeps these numbers equal to the ones PlaceOf finds
    // by counting line breaks.
    ++scan.line;
    if (result == LineReader::Result::ReadFailed) return LineMessage(name, scan.line, Message("无法读取"));
    if (result == LineReader::Result::TooLong) return LineMessage(name, scan.line, Message("记录长度错误"));
    if (line.blanks) return LineMessage(name, scan.line, Message("行中只有空白字符"));
    if (line.text.empty()) continue;
    TextRecord record;
    if (Message reason = Parse(line.text, bytes, record)) return LineMessage(name, scan.line, std::move(reason));
    // Must be set before Take, because AddData stores it in a new run as the place where decoding
    // starts.
    scan.origin = line.start;
    if (Message reason = Take(record, scan)) return LineMessage(name, scan.line, std::move(reason));
    if (scan.ended) return {};
  }
}

uint64_t RecordFileReader::PlaceOf(ByteInput& input, const DataExtent& extent) const {
  uint64_t line = 1;
  char buffer[16 * 1024];
  for (uint64_t pos = 0; pos < extent.origin;) {
    const ptrdiff_t got = input.ReadAt(pos, buffer, static_cast<size_t>(std::min<uint64_t>(sizeof buffer, extent.origin - pos)));
    // If the file has become shorter or cannot be read, the line reached so far is returned.
    if (got <= 0) break;
    line += static_cast<uint64_t>(std::count(buffer, buffer + got, '\n'));
    pos += static_cast<uint64_t>(got);
  }
  return line;
}

}  // namespace quarvel
