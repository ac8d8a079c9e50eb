/*
 * Builds each record in text_ through Open, Put and Close, called in that order; Flush hands the
 * gathered text to the sink, and after one refusal failed_ stays set and later text is dropped.
 */
#include "records/record_text.h"

namespace quarvel {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

RecordText::RecordText(RecordSink sink) : sink_(std::move(sink)) { text_.reserve(kFlushAt + 256); }

void RecordText::Open(std::string_view lead) {
  text_ += lead;
  sum_ = 0;
}

void RecordText::Put(uint8_t byte) {
  text_ += kDigits[byte >> 4];
  text_ += kDigits[byte & 0xF];
  sum_ = static_cast<uint8_t>(sum_ + byte);
}

void RecordText::Put(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) Put(bytes[i]);
}

// Put adds the check byte to the sum too, so sum() must be read before.
void RecordText::Close(uint8_t check) {
  Put(check);
  text_ += "\r\n";
}

bool RecordText::Flush() {
  if (!failed_ && !text_.empty() && !sink_(text_)) failed_ = true;
  text_.clear();
  return !failed_;
}

}  // namespace quarvel
