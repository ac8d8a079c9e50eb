// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Building blocks of configuration files: records of named, tagged values.
//
// A record is "TPF0", the kind name and the (empty) record name as short
// strings, then name/value pairs, then 00 (end of values) and 00 (no nested
// records). A short string is one length byte and that many bytes. Numbers
// are little-endian.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "language/message.h"
#include "table/cell_color.h"

namespace quarvel {

enum CfgTag : uint8_t {
  tagInt8 = 0x02,
  tagInt16 = 0x03,
  tagInt32 = 0x04,
  tagExtended = 0x05,  // 80-bit floating point
  tagString = 0x06,    // ASCII, at most 255 bytes
  tagIdent = 0x07,
  tagFalse = 0x08,
  tagTrue = 0x09,
  tagSet = 0x0B,
  tagLString = 0x0C,  // ASCII, more than 255 bytes
  tagWString = 0x12,  // UTF-16LE
  tagUtf8String = 0x14,
};

inline constexpr std::string_view kRecordSignature = "TPF0";

// ASCII names compared without regard to letter case.
bool SameName(std::string_view a, std::string_view b);

// The smallest integer tag that holds the value, and its payload.
std::string EncodeInteger(int64_t value);

// A text from the table (UTF-8) as a tagged value: ASCII as 0x06/0x0C;
// otherwise UTF-8 (0x14) when that is shorter than UTF-16, else UTF-16 (0x12).
std::string EncodeText(std::string_view utf8);

// Appends records to a byte string.
class RecordWriter {
 public:
  void Begin(std::string_view kind);
  void End();

  void Integer(std::string_view name, int64_t value);
  void Boolean(std::string_view name, bool value);
  void Ident(std::string_view name, std::string_view ident);
  // By its name when it has one, otherwise as an integer.
  void Color(std::string_view name, CellColor color);
  void EmptySet(std::string_view name);
  // An empty text is left out: neither name nor value is written.
  void Text(std::string_view name, std::string_view utf8);

  std::string Take() { return std::move(out_); }

 private:
  void Name(std::string_view name);
  void ShortString(std::string_view s);

  std::string out_;
};

// Any fault in the bytes of a configuration file.
class CfgFormatError : public std::runtime_error {
 public:
  explicit CfgFormatError(Message fault)
      : std::runtime_error(Worded(fault, Language::Chinese)), fault_(std::move(fault)) {}
  const Message& fault() const { return fault_; }

 private:
  Message fault_;
};

// A tagged value as read. Texts are decoded to valid UTF-8: 8-bit texts
// from code page 936, UTF-16 and UTF-8 texts in full (an unpaired surrogate
// or a malformed sequence becomes U+FFFD); identifiers and set members stay
// as stored.
struct TaggedValue {
  uint8_t tag = 0;
  int64_t integer = 0;
  std::string text;
  // A set as stored, a view into the bytes read: its members as short
  // strings up to the empty one that ends them. Walked with a ByteCursor
  // where the members are checked, so a long set costs no memory of its own.
  std::string_view set;

  bool IsInteger() const { return tag == tagInt8 || tag == tagInt16 || tag == tagInt32; }
  bool IsBoolean() const { return tag == tagFalse || tag == tagTrue; }
  bool IsText() const {
    return tag == tagString || tag == tagLString || tag == tagWString || tag == tagUtf8String;
  }
};

// Reads bytes front to back; every read past the end throws CfgFormatError,
// before anything is allocated for it.
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view data) : data_(data) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }

  uint8_t Byte();
  std::string_view Bytes(uint64_t count);
  uint32_t U32();
  std::string_view ShortString();

  // Reads a record's head: signature, kind name (skipped) and record name,
  // which must be empty.
  void RecordHead();
  // The name of the next value, or an empty view at the 00 that ends the
  // values; then the 00 of the nested records is checked too.
  std::string_view NextValueName();
  TaggedValue Value();

  // `what` at the position, as every fault is worded.
  Message FaultHere(const Message& what) const;
  // Throws CfgFormatError naming the position and `what`.
  [[noreturn]] void Fail(const Message& what) const;

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace quarvel
