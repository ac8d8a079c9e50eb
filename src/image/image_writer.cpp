// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/image_writer.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "hex/hex_text.h"
#include "image/allocation_report.h"
#include "image/chunked_writer.h"
#include "image/merge_preparation.h"
#include "image/output_check.h"
#include "image/record_output.h"
#include "platform/file_access.h"
#include "platform/path_names.h"
#include "platform/pending_file.h"
#include "platform/same_file.h"
#include "sources/source_layout.h"
#include "table/file_name.h"

namespace quarvel {

namespace {

using Kind = MergeFailure::Kind;
// A step of the merge: nothing when it went through, else what failed.
using Failed = std::optional<MergeFailure>;

MergeFailure Failure(Kind kind, std::string path = {}, int error = 0) {
  MergeFailure failure;
  failure.kind = kind;
  failure.path = std::move(path);
  failure.error = error;
  return failure;
}
MergeFailure RowFailure(Kind kind, const PlannedFile& file) {
  MergeFailure failure = Failure(kind, kind == Kind::NameHasControlCharacter ? file.path : file.source);
  failure.row = file.row;
  return failure;
}

// Refuses a target or report that is a source, a configuration file,
// anything but a regular file, a link of another user's, or the other one of
// the pair; asked before writing and again just before the pair is put in
// place, so a name changed meanwhile is refused the same way.
Failed CheckOutputs(const std::vector<ListedSource>& sources, const std::string& targetPath,
                    const std::string& reportPath, const MergeOptions& options) {
  for (const auto& [path, role] : {std::pair{targetPath, OutputRole::Target}, std::pair{reportPath, OutputRole::Report}}) {
    const OutputRefusal refusal = CheckOutput(path, sources, options.configFiles);
    if (refusal.why == OutputRefusal::Why::None) continue;
    MergeFailure failure = Failure(Kind::OutputRefused, path);
    failure.role = role;
    failure.refusal = refusal;
    return failure;
  }
  if (NamesSameFile(reportPath, targetPath)) {
    MergeFailure failure = Failure(Kind::ReportIsTarget, reportPath);
    failure.otherPath = targetPath;
    return failure;
  }
  return std::nullopt;
}

// Refuses, before anything is created, what would destroy data or write a
// wrong image: a name that could forge report lines; a target or report the
// merge must not replace; a source that cannot be read when sources are
// required, or that does not fit a 32-bit image.
Failed CheckBeforeWriting(const MergePlan& plan, const std::vector<SourceLayout>& layouts,
                          const std::vector<ListedSource>& sources, const std::string& targetPath,
                          const std::string& reportPath, const MergeOptions& options) {
  for (const PlannedFile& p : plan.files) {
    // Only a hand-made configuration holds such a name; its line breaks
    // would forge rows of the report.
    if (CheckFileName(p.path) == NameFault::ControlCharacter) return RowFailure(Kind::NameHasControlCharacter, p);
  }
  if (Failed refusal = CheckOutputs(sources, targetPath, reportPath, options)) return refusal;
  for (size_t f = 0; f < plan.files.size(); ++f) {
    const PlannedFile& p = plan.files[f];
    if (!layouts[f].opened && options.requireSources) {
      MergeFailure failure = RowFailure(Kind::SourceUnreadable, p);
      failure.error = layouts[f].openError;
      return failure;
    }
    if (layouts[f].opened && layouts[f].length > UINT32_MAX) return Failure(Kind::SourceTooLarge, p.source);
  }
  return std::nullopt;
}

// Reads the finished image once, in order, into the checksums.
class ImageStream {
 public:
  enum class Status { Done, Cancelled, ReadFailed };

  ImageStream(FileHandle image, uint64_t size, std::function<bool(uint64_t bytes)> afterChunk)
      : image_(image), size_(size), afterChunk_(std::move(afterChunk)) {}

  Status Run(ImageDigester& digester) {
    for (uint64_t pos = 0; pos < size_;) {
      const size_t got = static_cast<size_t>(std::min<uint64_t>(size_ - pos, ImageDigester::kSlotSize));
      if (!ReadAllAt(image_, digester.Slot(), got, pos)) {
        error_ = errno;
        return Status::ReadFailed;
      }
      digester.Queue(got);
      pos += got;
      if (afterChunk_ && !afterChunk_(got)) return Status::Cancelled;
    }
    return Status::Done;
  }

  int error() const { return error_; }

 private:
  FileHandle image_;
  uint64_t size_;
  std::function<bool(uint64_t)> afterChunk_;
  int error_ = 0;
};

// The sources as the output checks compare them: the file opened when it was
// read, or what the name leads to where nothing could be opened.
std::vector<ListedSource> ListedSources(const MergePlan& plan, const std::vector<SourceLayout>& layouts) {
  std::vector<ListedSource> sources;
  for (size_t f = 0; f < plan.files.size(); ++f) {
    const std::string& path = plan.files[f].source;
    sources.push_back({path, layouts[f].opened ? std::optional(layouts[f].identity) : IdentityOf(path)});
  }
  return sources;
}

// The plan's writes in order, each file's after its gap, the padding last.
// A listed file is opened even when none of its bytes are written: one that
// vanished is noticed all the same. Copies read a raw source on from where
// the one before stopped, so it is read in order from its start; a file with
// data at addresses is read through its byte source (`data`). Each file is
// the one whose length and layout were read, in the state it was read in,
// when it is opened and again once its bytes are in: a file renamed over,
// replaced or written meanwhile stops the merge rather than giving the image
// bytes the plan did not see.
Failed WriteImage(const MergePlan& plan, const std::vector<SourceLayout>& layouts,
                  const std::vector<SourceImage>& data, ChunkedWriter& writer, const std::string& targetPath,
                  const MergeOptions& options) {
  PlanWrites writes(plan);
  PlannedWrite write;
  bool more = writes.Next(write);
  for (int f = 0; f <= static_cast<int>(plan.files.size()); ++f) {
    const bool padding = f == static_cast<int>(plan.files.size());
    const bool opens = !padding && plan.files[f].size != 0;
    const std::string& path = opens ? plan.files[f].source : targetPath;
    OpenFileStatus status;
    OpenedFile source(opens ? OpenSourceFile(path, &status) : kNoFile);
    if (opens && source.handle() == kNoFile) return Failure(Kind::CannotOpenSource, path);
    const auto unchanged = [&] {
      return !opens || (layouts[f].opened && StatusOf(source.handle(), status) && status.version() == layouts[f].version);
    };
    if (!unchanged()) return Failure(Kind::SourceChanged, path);
    const bool hasData = !padding && data[f].format != SourceFormat::Raw;
    // An ELF file's data are its own bytes at their file offsets, copied as
    // a raw file's are: by the system where it can, sharing blocks where
    // the file system allows. Records are decoded through their byte source.
    const bool fileBytes = hasData && data[f].format == SourceFormat::Elf;
    std::optional<FileInput> input;
    std::optional<DataSource> dataSource;
    if (hasData) input.emplace(source.handle());
    if (hasData && !fileBytes) dataSource.emplace(*input, data[f]);
    for (; more && (padding || write.file == f); more = writes.Next(write)) {
      const uint64_t length = write.end - write.start;
      const bool fill = write.kind == PlannedWrite::Kind::Fill;
      const uint8_t byte = fill && options.fillByte ? options.fillByte() : 0xFF;
      switch (fill        ? writer.Fill(write.start, length, byte)
              : hasData && !fileBytes ? writer.CopyFrom(*dataSource, write.from, write.start, length)
                                      : writer.CopyAt(source.handle(), write.from, write.start, length)) {
        case ChunkedWriter::Status::Done: break;
        case ChunkedWriter::Status::Cancelled: return Failure(Kind::Cancelled);
        case ChunkedWriter::Status::SourceShort:
          return Failure(unchanged() ? Kind::SourceShorter : Kind::SourceChanged, path);
        case ChunkedWriter::Status::SourceChanged: return Failure(Kind::SourceChanged, path);
        case ChunkedWriter::Status::ReadFailed: return Failure(Kind::SourceReadFailed, path, writer.error());
        case ChunkedWriter::Status::WriteFailed: return Failure(Kind::TargetWriteFailed, targetPath, writer.error());
      }
    }
    if (!unchanged()) return Failure(Kind::SourceChanged, path);
  }
  if (writer.Flush() != ChunkedWriter::Status::Done) return Failure(Kind::TargetWriteFailed, targetPath, writer.error());
  return std::nullopt;
}

std::string FileNameOf(const std::string& path) {
  return path.substr(FileNameStart(path));
}

// The finished image read once for its checksums, when they could not be
// taken behind the writer.
Failed ReadImageBack(const MergePlan& plan, FileHandle image, const std::string& targetPath,
                     const std::function<bool(uint64_t)>& afterChunk, MergeResult& result) {
  ImageStream stream(image, plan.paddedLength, afterChunk);
  ImageDigester digester;
  switch (stream.Run(digester)) {
    case ImageStream::Status::Done: break;
    case ImageStream::Status::Cancelled: return Failure(Kind::Cancelled);
    case ImageStream::Status::ReadFailed: return Failure(Kind::TargetWriteFailed, targetPath, stream.error());
  }
  result.image = result.file = digester.Finish();
  return std::nullopt;
}

// The checksums taken behind the writer, when they were.
Failed Checksum(uint64_t length, std::optional<DigestBehindWriter>& behind, const std::string& targetPath,
                const std::function<bool(uint64_t)>& afterChunk, MergeResult& result) {
  if (!behind) return std::nullopt;
  switch (behind->Finish(length, afterChunk)) {
    case DigestBehindWriter::Status::Done: break;
    case DigestBehindWriter::Status::Cancelled: return Failure(Kind::Cancelled);
    case DigestBehindWriter::Status::ReadFailed: return Failure(Kind::TargetWriteFailed, targetPath, behind->error());
  }
  result.image = result.file = behind->digest();
  return std::nullopt;
}

bool Cancelled(const MergeOptions& options) { return options.decision && options.decision->cancelled(); }

// Puts the image and its report in place together, once no other merge into
// the folder is doing the same.
Failed PutInPlace(PendingFile& target, PendingFile& reportFile, const std::string& targetPath,
                  const std::string& reportPath, const std::vector<ListedSource>& sources,
                  const MergeOptions& options) {
  // Merges into the same folder take turns here, so each pair that lands is
  // one merge's image with that merge's report.
  const LockWait wait = !options.decision ? options.lockWait : [&options](const std::string& heldFor) {
    return !Cancelled(options) && (!options.lockWait || options.lockWait(heldFor));
  };
  FolderLock lock({target.finalPath(), reportFile.finalPath()}, targetPath, wait);
  if (lock.outcome() == FolderLock::Outcome::Cancelled) return Failure(Kind::Cancelled);
  if (lock.outcome() == FolderLock::Outcome::Failed) {
    return Failure(Kind::FolderLockFailed, lock.failedFolder(), lock.error());
  }
  // Names may have changed while the image was written (a link made where
  // the report goes): what the checks refuse now is refused now. The
  // sources are the files this merge opened.
  if (Failed refusal = CheckOutputs(sources, targetPath, reportPath, options)) return refusal;
  // A cancel that comes after this is told it came too late: the names
  // change whatever happens next.
  if (options.decision && !options.decision->Commit()) return Failure(Kind::Cancelled);
  const PendingFile* failed = nullptr;
  if (CommitPair(target, reportFile, &failed)) return std::nullopt;
  if (failed != &reportFile) return Failure(Kind::CannotReplaceTarget, targetPath, errno);
  MergeFailure failure = Failure(Kind::CannotWriteReport, reportPath, errno);
  failure.otherPath = targetPath;
  failure.targetReplaced = target.replacedAnyway();
  return failure;
}

// The progress callback of a pass over `total` bytes: told the bytes of
// every piece done, false to cancel.
std::function<bool(uint64_t)> ProgressOf(const MergeOptions& options, uint64_t total, uint64_t& done) {
  return [&options, total, &done](uint64_t bytes) {
    done += bytes;
    return !Cancelled(options) && (!options.progress || options.progress(done, total));
  };
}

// The raw image written into the target, its checksums taken behind the
// writer where the writes only go up and from the finished image otherwise.
Failed WriteRawTarget(const MergePlan& plan, const std::vector<SourceLayout>& layouts,
                      const std::vector<SourceImage>& data, PendingFile& target, const std::string& targetPath,
                      const MergeOptions& options, MergeResult& result) {
  const FileHandle image = target.handle();
  const uint64_t total = plan.BytesToWrite() + (options.digest ? plan.paddedLength : 0);
  uint64_t done = 0;
  const std::function<bool(uint64_t)> afterChunk = ProgressOf(options, total, done);
  if (!afterChunk(0)) return Failure(Kind::Cancelled);
  // With checksums the SHA-256 sets the pace, and pieces of its own size
  // copy as fast and leave the memory to its queue.
  ChunkedWriter writer(image, afterChunk, options.digest ? ImageDigester::kSlotSize : ChunkedWriter::kChunkSize);
  std::optional<DigestBehindWriter> behind;
  if (options.digest && plan.WritesAscend()) writer.SettleInto(&behind.emplace(image));
  if (Failed failure = WriteImage(plan, layouts, data, writer, targetPath, options)) return failure;

  result.image.size = plan.paddedLength;
  if (Failed failure = Checksum(plan.paddedLength, behind, targetPath, afterChunk, result)) return failure;
  if (options.digest && !behind) return ReadImageBack(plan, image, targetPath, afterChunk, result);
  return std::nullopt;
}

// Records made from the plan and the sources, as the raw image would hold
// the bytes; no image is written.
Failed WriteRecordTarget(const MergePlan& plan, const std::vector<SourceLayout>& layouts,
                         const std::vector<SourceImage>& data, PendingFile& target, const std::string& targetPath,
                         const MergeOptions& options, MergeResult& result) {
  RecordOutput output;
  output.format = options.format;
  output.base = options.base;
  output.filesOnly = options.sparse;
  output.fillByte = options.fillByte;
  output.digest = options.digest;
  output.name = FileNameOf(targetPath);
  output.start = StartOfSources(plan, data, options.base);
  const uint64_t total = RecordPassBytes(plan, output);
  uint64_t done = 0;
  const std::function<bool(uint64_t)> afterChunk = ProgressOf(options, total, done);
  if (!afterChunk(0)) return Failure(Kind::Cancelled);
  return WriteRecords(plan, layouts, data, output, target, targetPath, afterChunk, result.image, result.file);
}

}  // namespace

MergeResult WritePlannedMerge(const MergePlan& plan, const std::vector<SourceLayout>& layouts,
                              const std::vector<SourceImage>& data, const std::string& targetPath,
                              const MergeOptions& options) {
  const auto failed = [](MergeFailure failure) {
    MergeResult result;
    result.cancelled = failure.kind == Kind::Cancelled;
    result.failure = std::move(failure);
    return result;
  };
  const std::string reportPath = ReportPathFor(targetPath);
  const std::vector<ListedSource> sources = ListedSources(plan, layouts);
  if (Failed refusal = CheckBeforeWriting(plan, layouts, sources, targetPath, reportPath, options)) {
    return failed(*refusal);
  }

  // Both names are resolved and their folders held from here on: what is
  // put in place later goes where these checks looked.
  PendingFile target, reportFile;
  if (!target.Create(targetPath)) return failed(Failure(Kind::CannotCreateTarget, targetPath, errno));
  if (!reportFile.Create(reportPath)) return failed(Failure(Kind::CannotWriteReport, reportPath, errno));
  MergeResult result;
  const bool records = options.format != ImageFormat::Binary;
  if (Failed failure = records ? WriteRecordTarget(plan, layouts, data, target, targetPath, options, result)
                               : WriteRawTarget(plan, layouts, data, target, targetPath, options, result)) {
    return failed(*failure);
  }

  AllocationReport report;
  for (const PlannedFile& p : plan.files) report.AddRow(p.row, p.path, p.reportedLength, p.offset, p.locked);
  // The report gives the image as the files made it, padding left out.
  if (!reportFile.WriteAll(report.Complete(targetPath, static_cast<uint32_t>(plan.imageLength)))) {
    return failed(Failure(Kind::CannotWriteReport, reportPath, errno));
  }
  if (Failed failure = PutInPlace(target, reportFile, targetPath, reportPath, sources, options)) {
    return failed(*failure);
  }
  result.ok = true;
  result.plan = plan;
  return result;
}

uint8_t FillByteFromText(std::string_view text) { return static_cast<uint8_t>(HexStrToInt(text) & 0xFF); }

MergeResult MergeImage(const FileTable& table, const std::string& targetPath, const MergeOptions& options) {
  return MergePrepared(PrepareMerge(table, targetPath, options), targetPath, options);
}

}  // namespace quarvel
