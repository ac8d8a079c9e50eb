// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/record_text.h"

#include <array>

namespace quarvel {

namespace {

// Both digits of every byte, so a byte costs one load and one store.
constexpr std::array<std::array<char, 2>, 256> kPairs = [] {
  constexpr char digits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (size_t b = 0; b < 256; ++b) pairs[b] = {digits[b >> 4], digits[b & 0xF]};
  return pairs;
}();

// Adds to `sum` rather than setting it, so head and data, written by two calls, share one check
// byte.
inline char* PutPairs(char* out, const uint8_t* bytes, size_t size, unsigned& sum) {
  for (size_t i = 0; i < size; ++i) {
    std::memcpy(out + 2 * i, kPairs[bytes[i]].data(), 2);
    sum += bytes[i];
  }
  return out + 2 * size;
}

}  // namespace

RecordText::RecordText(RecordSink sink, Check check)
    : sink_(std::move(sink)), check_(check), text_(std::make_unique_for_overwrite<char[]>(kFlushAt + kLongestLine)) {}

void RecordText::Line(std::string_view lead, const uint8_t* head, size_t headSize, const uint8_t* data, size_t size) {
  char* out = text_.get() + used_;
  for (const char c : lead) *out++ = c;
  unsigned sum = 0;
  out = PutPairs(out, head, headSize, sum);
  out = PutPairs(out, data, size, sum);
  // The cast keeps the low eight bits: a sum of 0x123 gives 0xDD as two's complement and 0xDC as
  // one's complement.
  const uint8_t check = static_cast<uint8_t>(check_ == Check::TwosComplement ? 0u - sum : ~sum);
  std::memcpy(out, kPairs[check].data(), 2);
  out[2] = '\r';
  out[3] = '\n';
  used_ = static_cast<size_t>(out + 4 - text_.get());
  // Each line starts below kFlushAt, and the buffer has kLongestLine bytes beyond that, so Line
  // needs no room check.
  if (used_ >= kFlushAt) Flush();
}

bool RecordText::Flush() {
  if (!failed_ && used_ > 0 && !sink_(std::string_view(text_.get(), used_))) failed_ = true;
  // Emptied even after a refusal, so later lines still fit; failed_ stays set and the sink is not
  // called again.
  used_ = 0;
  return !failed_;
}

}  // namespace quarvel
