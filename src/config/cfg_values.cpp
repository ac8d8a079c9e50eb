// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/cfg_values.h"

#include <algorithm>

#include "config/cfg_colors.h"
#include "encoding/gbk_text.h"
#include "encoding/utf8_text.h"

namespace quarvel {

namespace {

// A negative value arrives as two's complement, so its low bytes are already the payload: -2 in
// two bytes gives FE FF.
void AppendLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string EncodeInteger(int64_t value) {
  std::string out;
  // The ranges are signed, so 200 already takes two bytes and 40000 takes four.
  if (value >= -128 && value <= 127) {
    out.push_back(static_cast<char>(tagInt8));
    AppendLE(out, static_cast<uint64_t>(value), 1);
  } else if (value >= -32768 && value <= 32767) {
    out.push_back(static_cast<char>(tagInt16));
    AppendLE(out, static_cast<uint64_t>(value), 2);
  } else {
    out.push_back(static_cast<char>(tagInt32));
    AppendLE(out, static_cast<uint64_t>(value), 4);
  }
  return out;
}

std::string EncodeText(std::string_view utf8) {
  std::string out;
  if (IsAscii(utf8)) {
    if (utf8.size() <= 255) {
      out.push_back(static_cast<char>(tagString));
      AppendLE(out, utf8.size(), 1);
    } else {
      out.push_back(static_cast<char>(tagLString));
      AppendLE(out, utf8.size(), 4);
    }
    out.append(utf8);
    return out;
  }
  // Measured on the UTF-16 form so that a malformed sequence counts as the
  // one replacement character it becomes.
  const std::u16string w = Utf8ToUtf16(utf8);
  const std::string u = Utf16ToUtf8(w);
  // A tie goes to UTF-16: one Chinese character and one letter take 4 bytes either way, while a
  // second letter makes it 5 against 6 and picks UTF-8.
  if (u.size() < 2 * w.size()) {
    out.push_back(static_cast<char>(tagUtf8String));
    AppendLE(out, u.size(), 4);
    out.append(u);
  } else {
    out.push_back(static_cast<char>(tagWString));
    // The length counts 16-bit units, not bytes; Value doubles it when reading.
    AppendLE(out, w.size(), 4);
    for (char16_t unit : w) AppendLE(out, unit, 2);
  }
  return out;
}

void RecordWriter::Begin(std::string_view kind) {
  out_.append(kRecordSignature);
  ShortString(kind);
  ShortString("");
}

void RecordWriter::End() {
  out_.push_back('\0');
  out_.push_back('\0');
}

void RecordWriter::Name(std::string_view name) { ShortString(name); }

void RecordWriter::ShortString(std::string_view s) {
  s = s.substr(0, 255);
  out_.push_back(static_cast<char>(s.size()));
  out_.append(s);
}

void RecordWriter::Integer(std::string_view name, int64_t value) {
  Name(name);
  out_.append(EncodeInteger(value));
}

void RecordWriter::Boolean(std::string_view name, bool value) {
  Name(name);
  out_.push_back(static_cast<char>(value ? tagTrue : tagFalse));
}

void RecordWriter::Ident(std::string_view name, std::string_view ident) {
  Name(name);
  out_.push_back(static_cast<char>(tagIdent));
  ShortString(ident);
}

void RecordWriter::Color(std::string_view name, CellColor color) {
  if (auto named = ColorName(color)) {
    Ident(name, *named);
  } else {
    Integer(name, static_cast<int32_t>(color));
  }
}

void RecordWriter::EmptySet(std::string_view name) {
  Name(name);
  out_.push_back(static_cast<char>(tagSet));
  out_.push_back('\0');
}

void RecordWriter::Text(std::string_view name, std::string_view utf8) {
  if (utf8.empty()) return;
  Name(name);
  out_.append(EncodeText(utf8));
}

Message ByteCursor::FaultHere(const Message& what) const { return Message("偏移 {} 处：{}", pos_, what); }

void ByteCursor::Fail(const Message& what) const { throw CfgFormatError(FaultHere(what)); }

uint8_t ByteCursor::Byte() {
  if (Remaining() < 1) Fail(Message("数据在一条记录的中间结束"));
  return static_cast<uint8_t>(data_[pos_++]);
}

std::string_view ByteCursor::Bytes(uint64_t count) {
  if (count > Remaining()) Fail(Message("数据在一条记录的中间结束"));
  std::string_view out = data_.substr(pos_, count);
  pos_ += count;
  return out;
}

uint32_t ByteCursor::U32() {
  std::string_view b = Bytes(4);
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[i]);
  return v;
}

std::string_view ByteCursor::ShortString() { return Bytes(Byte()); }

void ByteCursor::RecordHead() {
  if (Bytes(4) != kRecordSignature) {
    pos_ -= 4;  // named where the record begins
    Fail(Message("记录不以 TPF0 开头"));
  }
  ShortString();
  if (!ShortString().empty()) Fail(Message("记录带有名称"));
}

std::string_view ByteCursor::NextValueName() {
  std::string_view name = ShortString();
  if (name.empty() && Byte() != 0) Fail(Message("记录中嵌套了记录"));
  return name;
}

TaggedValue ByteCursor::Value() {
  TaggedValue v;
  v.tag = Byte();
  switch (v.tag) {
    case tagInt8:
      v.integer = static_cast<int8_t>(Byte());
      break;
    case tagInt16: {
      std::string_view b = Bytes(2);
      v.integer =
          static_cast<int16_t>(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8));
      break;
    }
    case tagInt32:
      v.integer = static_cast<int32_t>(U32());
      break;
    case tagExtended:
      Bytes(10);
      break;
    case tagString:
      v.text = GbkToUtf8(ShortString());
      break;
    case tagLString:
      v.text = GbkToUtf8(Bytes(U32()));
      break;
    case tagIdent:
      v.text = std::string(ShortString());
      break;
    case tagFalse:
    case tagTrue:
      break;
    case tagSet: {
      const size_t start = pos_;
      while (!ShortString().empty()) {
      }
      v.set = data_.substr(start, pos_ - start);
      break;
    }
    case tagWString: {
      v.text = Utf16LeBytesToUtf8(Bytes(uint64_t{2} * U32()));
      break;
    }
    case tagUtf8String:
      v.text = RepairUtf8(Bytes(U32()));
      break;
    default:
      --pos_;
      Fail(Message("未知的值类型 {}", v.tag));
  }
  return v;
}

}  // namespace quarvel
