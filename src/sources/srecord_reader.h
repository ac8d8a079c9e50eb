// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// S-record sources: S1, S2 and S3 data, S5 and S6 counts of any width, the
// start address of S7, S8 and S9.

#include "sources/text_records.h"

namespace quarvel {

class SRecordReader : public RecordFileReader {
 public:
  SourceFormat Format() const override { return SourceFormat::SRecord; }
  const char* Name() const override { return "S-record"; }
  bool Names(std::string_view extension) const override;
  Message Parse(std::string_view line, uint8_t (&bytes)[260], TextRecord& record) const override;
  Message Take(const TextRecord& record, RecordScan& scan) const override;

 protected:
  char Mark() const override { return 'S'; }
};

}  // namespace quarvel
