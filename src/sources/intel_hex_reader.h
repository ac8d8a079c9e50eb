// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Intel HEX sources: data records under 02 and 04 base records, 03 and 05
// start addresses, refused where readers would take the file differently.

#include "sources/text_records.h"

namespace quarvel {

class IntelHexReader : public RecordFileReader {
 public:
  SourceFormat Format() const override { return SourceFormat::IntelHex; }
  const char* Name() const override { return "Intel HEX"; }
  bool Names(std::string_view extension) const override;
  Message Parse(std::string_view line, uint8_t (&bytes)[260], TextRecord& record) const override;
  Message Take(const TextRecord& record, RecordScan& scan) const override;

 protected:
  char Mark() const override { return ':'; }
};

}  // namespace quarvel
