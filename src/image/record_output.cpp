// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/record_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "image/chunked_writer.h"
#include "platform/file_access.h"
#include "platform/pending_file.h"
#include "records/record_writer.h"
#include "sources/source_layout.h"

namespace quarvel {

namespace {

using Kind = MergeFailure::Kind;
using Failed = std::optional<MergeFailure>;

MergeFailure Failure(Kind kind, std::string path, int error = 0) {
  MergeFailure failure;
  failure.kind = kind;
  failure.path = std::move(path);
  failure.error = error;
  return failure;
}

// Every listed file the plan reads, open for the whole pass, since the
// image's stretches take turns between them. Each is the file whose length
// and layout were read, in the state it was read in, when it is opened and
// again once the records are made: one renamed over, replaced or written
// meanwhile stops the merge rather than giving records the plan did not see.
class PlanSources {
 public:
  PlanSources(const MergePlan& plan, const std::vector<SourceLayout>& layouts, const std::vector<SourceImage>& data)
      : plan_(plan), layouts_(layouts), data_(data) {}

  // Opens every file with a size, in table order, as the raw image's
  // writing does, and refuses one that no longer holds what the plan reads
  // from it, before any record is made.
  Failed Open() {
    sources_.resize(plan_.files.size());
    for (size_t f = 0; f < plan_.files.size(); ++f) {
      const PlannedFile& p = plan_.files[f];
      if (p.size == 0) continue;
      Source& s = sources_[f];
      s.file = std::make_unique<OpenedFile>(OpenSourceFile(p.source));
      if (s.file->handle() == kNoFile) return Failure(Kind::CannotOpenSource, p.source);
      if (!Unchanged(f)) return Failure(Kind::SourceChanged, p.source);
      s.input = std::make_unique<FileInput>(s.file->handle());
      const SourceImage& image = data_[f];
      // A raw file is read from its start for as much of its span as is
      // written; a file with data at addresses must be the file scanned.
      const bool whole = image.format == SourceFormat::Raw ? s.input->Length() >= p.writeLength
                                                            : s.input->Length() == image.fileLength;
      if (!whole) return Failure(Kind::SourceShorter, p.source);
      if (image.format == SourceFormat::IntelHex || image.format == SourceFormat::SRecord) {
        s.records = std::make_unique<DataSource>(*s.input, image);
      }
    }
    return std::nullopt;
  }

  // `length` bytes of file `f`'s byte source from `from` into `out`.
  Failed Read(int f, uint64_t from, size_t length, uint8_t* out) {
    Source& s = sources_[f];
    const std::string& path = plan_.files[f].source;
    const auto shorter = [&] { return Failure(Unchanged(f) ? Kind::SourceShorter : Kind::SourceChanged, path); };
    if (s.records) {
      switch (s.records->Read(from, static_cast<uint32_t>(length), out)) {
        case ReadStatus::Done: return std::nullopt;
        case ReadStatus::Changed: return shorter();
        case ReadStatus::ReadFailed: return Failure(Kind::SourceReadFailed, path, s.records->error());
      }
    }
    while (length > 0) {
      const ptrdiff_t n = ReadSomeAt(s.file->handle(), out, length, from);
      if (n < 0) return Failure(Kind::SourceReadFailed, path, errno);
      if (n == 0) return shorter();
      out += n;
      from += static_cast<uint64_t>(n);
      length -= static_cast<size_t>(n);
    }
    return std::nullopt;
  }

  // Every file opened is still as it was read.
  Failed CheckUnchanged() const {
    for (size_t f = 0; f < sources_.size(); ++f) {
      if (sources_[f].file && !Unchanged(f)) return Failure(Kind::SourceChanged, plan_.files[f].source);
    }
    return std::nullopt;
  }

 private:
  struct Source {
    std::unique_ptr<OpenedFile> file;
    std::unique_ptr<FileInput> input;
    std::unique_ptr<DataSource> records;  // Intel HEX and S-records, decoded
  };

  bool Unchanged(size_t f) const {
    OpenFileStatus status;
    return layouts_[f].opened && StatusOf(sources_[f].file->handle(), status) && status.version() == layouts_[f].version;
  }

  const MergePlan& plan_;
  const std::vector<SourceLayout>& layouts_;
  const std::vector<SourceImage>& data_;
  std::vector<Source> sources_;
};

}  // namespace

std::optional<RecordStart> StartOfSources(const MergePlan& plan, const std::vector<SourceImage>& data,
                                          uint32_t base) {
  std::optional<RecordStart> start;
  int sources = 0;
  for (size_t f = 0; f < plan.files.size() && f < data.size(); ++f) {
    const std::optional<StartAddress>& own = data[f].start;
    if (plan.files[f].size == 0 || !own) continue;
    ++sources;
    // The file's lowest address went to base + offset; a segment start
    // stays as the file wrote it when nothing moved.
    const uint32_t moved = base + plan.files[f].offset - data[f].lowest;
    start = moved == 0 ? RecordStart{own->value, own->segmented} : RecordStart{own->Linear() + moved, false};
  }
  if (sources != 1) return std::nullopt;
  return start;
}

uint64_t RecordPassBytes(const MergePlan& plan, const RecordOutput& output) {
  if (!output.filesOnly || output.digest) return plan.paddedLength;
  return plan.FileBytesWritten();
}

Failed WriteRecords(const MergePlan& plan, const std::vector<SourceLayout>& layouts,
                    const std::vector<SourceImage>& data, const RecordOutput& output,
                    PendingFile& target, const std::string& targetPath,
                    const std::function<bool(uint64_t)>& afterChunk, ImageDigest& image, ImageDigest& file) {
  PlanSources sources(plan, layouts, data);
  if (Failed failure = sources.Open()) return failure;

  std::optional<ImageDigester> digester;
  std::optional<ImageDigester> textDigester;
  if (output.digest) {
    digester.emplace();
    textDigester.emplace();
  }
  int writeError = 0;
  const RecordSink toTarget = [&](std::string_view text) {
    if (textDigester) textDigester->Add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (target.WriteAll(text)) return true;
    writeError = errno;
    return false;
  };
  const std::unique_ptr<RecordWriter> records = OutputFormatOf(output.format).makeWriter(toTarget);
  const auto writeFailure = [&] { return Failure(Kind::TargetWriteFailed, targetPath, writeError); };
  if (!records->Begin(output.name)) return writeFailure();

  // The bytes gather in pieces (the digester's slots when digesting) that
  // the checksums take whole; the records take each stretch as it comes.
  const size_t pieceSize = digester ? ImageDigester::kSlotSize : ChunkedWriter::kChunkSize;
  std::unique_ptr<uint8_t[]> buffer;
  if (!digester) buffer = std::make_unique_for_overwrite<uint8_t[]>(pieceSize);
  uint8_t* piece = nullptr;
  size_t used = 0;
  const auto endPiece = [&] {
    if (digester) digester->Queue(used);
    const size_t bytes = used;
    piece = nullptr;
    used = 0;
    return !afterChunk || afterChunk(bytes);
  };
  const bool everyByte = !output.filesOnly || digester;
  PlanRegions regions(plan);
  for (ImageRegion r; regions.Next(r);) {
    const bool fileBytes = r.kind == ImageRegion::Kind::File;
    if (!fileBytes && !everyByte) continue;
    const bool recorded = fileBytes || !output.filesOnly;
    // Nothing was ever written where no write reaches: a raw image reads 0
    // there.
    const uint8_t byte = r.kind != ImageRegion::Kind::Fill ? 0 : output.fillByte ? output.fillByte() : 0xFF;
    for (uint64_t pos = r.start; pos < r.end;) {
      if (!piece) piece = digester ? digester->Slot() : buffer.get();
      const size_t length = static_cast<size_t>(std::min<uint64_t>(r.end - pos, pieceSize - used));
      uint8_t* bytes = piece + used;
      if (fileBytes) {
        if (Failed failure = sources.Read(r.file, r.from + (pos - r.start), length, bytes)) return failure;
      } else {
        std::memset(bytes, byte, length);
      }
      if (recorded && !records->Data(static_cast<uint32_t>(output.base + pos), bytes, length)) return writeFailure();
      used += length;
      pos += length;
      if (used == pieceSize && !endPiece()) return Failure(Kind::Cancelled, {});
    }
  }
  if (used > 0 && !endPiece()) return Failure(Kind::Cancelled, {});
  if (Failed failure = sources.CheckUnchanged()) return failure;
  if (!records->Finish(output.start, output.base)) return writeFailure();
  image.size = plan.paddedLength;
  if (digester) image = digester->Finish();
  file = textDigester ? textDigester->Finish() : image;
  return std::nullopt;
}

}  // namespace quarvel
