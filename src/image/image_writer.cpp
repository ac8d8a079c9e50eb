#include "image/image_writer.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "hex/hex_text.h"
#include "image/allocation_report.h"
#include "image/chunked_writer.h"
#include "records/hex_records.h"
#include "image/merge_plan.h"
#include "image/output_check.h"
#include "platform/file_access.h"
#include "platform/path_names.h"
#include "platform/pending_file.h"
#include "platform/same_file.h"
#include "table/file_name.h"
#include "sources/source_layout.h"
#include "table/source_file.h"

namespace quarvel {

namespace {

std::string Quoted(const std::string& path) { return QuotedPath(path); }
std::string Reason(int error) { return FileErrorText(error); }

MergeResult Failure(std::string message) {
  MergeResult result;
  result.message = std::move(message);
  return result;
}
MergeResult Cancelled() {
  MergeResult result = Failure("合并已取消。");
  result.cancelled = true;
  return result;
}

// Refuses a target or report that is a source, a configuration file,
// anything but a regular file, a link of another user's, or the other one of
// the pair; asked before writing and again just before the pair is put in
// place, so a name changed meanwhile is refused with the same words.
std::string CheckOutputs(const std::vector<PlannedFile>& rows, const std::string& targetPath,
                         const std::string& reportPath, const MergeOptions& options) {
  std::vector<std::string> sources;
  for (const PlannedFile& p : rows) sources.push_back(p.source);
  for (const auto& [path, role] : {std::pair{targetPath, OutputRole::Target}, std::pair{reportPath, OutputRole::Report}}) {
    if (std::string refusal = RefuseOutput(path, role, sources, options.configFiles); !refusal.empty()) {
      return refusal;
    }
  }
  if (NamesSameFile(reportPath, targetPath)) {
    return "分配报告" + Quoted(reportPath) + "与目标文件" + Quoted(targetPath) + "是同一个文件，不能覆盖。";
  }
  return {};
}

// Refuses, before anything is created, what would destroy data or write a
// wrong image: a target or report that is a source, a configuration file,
// anything but a regular file, or the other one of the pair; a name that
// could forge report lines; a source that cannot be read when sources are
// required, or that does not fit a 32-bit image; and a pair whose second
// file could not replace its old one once the first has.
std::string CheckBeforeWriting(const std::vector<PlannedFile>& rows, const std::string& targetPath,
                               const std::string& reportPath, const MergeOptions& options) {
  for (const PlannedFile& p : rows) {
    // Only a hand-made configuration holds such a name; its line breaks
    // would forge rows of the report.
    if (CheckFileName(p.path) == NameFault::ControlCharacter) {
      return "第 " + std::to_string(p.row) + " 行的文件名含有控制字符，不能合并：" +
             Quoted(PrintableName(p.path)) + "。";
    }
  }
  if (std::string refusal = CheckOutputs(rows, targetPath, reportPath, options); !refusal.empty()) {
    return refusal;
  }
  for (const PlannedFile& p : rows) {
    const auto length = ReadSourceFileLength(p.source);
    if (!length && options.requireSources) {
      return "第 " + std::to_string(p.row) + " 行的源文件" + Quoted(p.source) + "不存在或无法读取。";
    }
    if (length && *length > UINT32_MAX) {
      return "源文件" + Quoted(p.source) + "达到或超过 4 GiB，无法放入 32 位地址的目标文件。";
    }
  }
  return {};
}

MergeResult LockFailure(const FolderLock& lock) {
  return Failure("无法锁定文件夹" + Quoted(lock.failedFolder()) + "：" + Reason(lock.error()) + "。");
}

std::string HexText(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}

// Refuses an image the options cannot give as asked: longer than the length
// it is to be filled up to, or in records running past the 32-bit address
// space.
std::string CheckImageLength(uint64_t length, const MergeOptions& options) {
  if (options.padTo && length > *options.padTo) {
    return "映像大小为 " + HexText(length) + " 字节，超过了要填充到的大小 " + HexText(*options.padTo) +
           "，不能截断。";
  }
  const uint64_t padded = std::max<uint64_t>(length, options.padTo.value_or(0));
  if (options.format != ImageFormat::Binary && options.base + padded > (uint64_t{1} << 32)) {
    return "映像大小为 " + HexText(padded) + " 字节，从基地址 " + HexText(options.base) +
           " 起超出了 32 位地址范围。";
  }
  return {};
}

// Reads the finished image once, in order: every byte into the checksums,
// the bytes the records hold into the record writer.
class ImageStream {
 public:
  enum class Status { Done, Cancelled, ReadFailed, WriteFailed };

  ImageStream(FileHandle image, uint64_t size, std::function<bool(uint64_t bytes)> afterChunk)
      : image_(image),
        size_(size),
        afterChunk_(std::move(afterChunk)),
        buffers_{std::vector<uint8_t>(ChunkedWriter::kChunkSize), std::vector<uint8_t>(ChunkedWriter::kChunkSize)} {}

  void DigestInto(ImageDigester* digester) { digester_ = digester; }
  // `only`: the image ranges to write records for; null for all bytes.
  void RecordsInto(HexRecordWriter* records, uint32_t base, const std::vector<ImageSpan>* only) {
    records_ = records;
    base_ = base;
    only_ = only;
  }

  Status Run() {
    size_t span = 0;
    // The checksums hash one buffer while the next is read into the other.
    for (uint64_t pos = 0; pos < size_; buffer_ = &buffers_[buffer_ == &buffers_[0] ? 1 : 0]) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(size_ - pos, buffer_->size()));
      size_t got = 0;
      while (got < want) {
        const ptrdiff_t n = ReadSomeAt(image_, buffer_->data() + got, want - got, pos + got);
        if (n <= 0) {
          error_ = n == 0 ? EIO : errno;
          return Status::ReadFailed;
        }
        got += static_cast<size_t>(n);
      }
      if (digester_) digester_->Lend(buffer_->data(), got);
      if (records_ && !Record(pos, got, span)) return Status::WriteFailed;
      pos += got;
      if (afterChunk_ && !afterChunk_(got)) return Status::Cancelled;
    }
    return Status::Done;
  }

  int error() const { return error_; }

 private:
  bool Record(uint64_t pos, size_t got, size_t& span) {
    const uint64_t end = pos + got;
    if (!only_) return records_->Data(static_cast<uint32_t>(base_ + pos), buffer_->data(), got);
    for (; span < only_->size() && (*only_)[span].start < end; ++span) {
      const uint64_t from = std::max((*only_)[span].start, pos);
      const uint64_t to = std::min((*only_)[span].end, end);
      if (from < to && !records_->Data(static_cast<uint32_t>(base_ + from), buffer_->data() + (from - pos), to - from)) {
        return false;
      }
      if ((*only_)[span].end > end) break;  // goes on in the next chunk
    }
    return true;
  }

  FileHandle image_;
  uint64_t size_;
  std::function<bool(uint64_t)> afterChunk_;
  std::vector<uint8_t> buffers_[2];
  std::vector<uint8_t>* buffer_ = &buffers_[0];
  ImageDigester* digester_ = nullptr;
  HexRecordWriter* records_ = nullptr;
  uint64_t base_ = 0;
  const std::vector<ImageSpan>* only_ = nullptr;
  int error_ = 0;
};

std::string FileNameOf(const std::string& path) {
  return path.substr(FileNameStart(path));
}

}  // namespace

uint8_t FillByteFromText(std::string_view text) { return static_cast<uint8_t>(HexStrToInt(text) & 0xFF); }

MergeResult MergeImage(const FileTable& table, const std::string& targetPath,
                       const MergeOptions& options) {
  const std::string reportPath = ReportPathFor(targetPath);
  // How each source is read is decided from the file now, as it is merged:
  // an Intel HEX, S-record or ELF file places the extents of its data in its
  // span, and the holes between them are filled.
  std::vector<PlanRow> planRows = PlanRowsOf(table);
  std::vector<SourceImage> data(planRows.size());  // format Raw for raw files
  for (size_t f = 0; f < planRows.size(); ++f) {
    PlanRow& row = planRows[f];
    if (row.size == 0) continue;
    SourceLayout layout = ReadSourceLayout(row.source);
    if (!layout.error.empty()) return Failure(std::move(layout.error));
    if (!layout.HasData()) continue;
    row.extents.clear();
    const std::vector<uint64_t> from = SourceOffsets(layout.image);
    for (size_t i = 0; i < layout.image.extents.size(); ++i) {
      const DataExtent& e = layout.image.extents[i];
      const uint32_t at = e.address - layout.image.lowest;
      if (at >= row.size) break;
      row.extents.push_back({at, std::min(e.length, row.size - at), from[i]});
    }
    data[f] = std::move(layout.image);
  }
  const MergePlan plan = PlanMerge(planRows, options.insertMode, options.padTo);
  const std::vector<PlannedFile>& rows = plan.files;
  if (std::string refusal = CheckBeforeWriting(rows, targetPath, reportPath, options); !refusal.empty()) {
    return Failure(std::move(refusal));
  }
  if (std::string refusal = CheckImageLength(plan.imageLength, options); !refusal.empty()) {
    return Failure(std::move(refusal));
  }
  const bool records = options.format != ImageFormat::Binary;

  const auto createFailure = [&] {
    return Failure("无法创建目标文件" + Quoted(targetPath) + "：" + Reason(errno) + "。");
  };
  const auto reportFailure = [&] {
    return Failure("无法写入分配报告" + Quoted(reportPath) + "：" + Reason(errno) + "。");
  };
  // Both names are resolved and their folders held from here on: what is
  // put in place later goes where these checks looked.
  PendingFile target, reportFile;
  if (!target.Create(targetPath)) return createFailure();
  if (!reportFile.Create(reportPath)) return reportFailure();
  // Records are made from the finished image, since a later row can
  // overwrite the bytes of an earlier one. Until then the image waits in a
  // file beside the target that never gets a name of its own.
  PendingFile scratch;
  if (records && !scratch.Create(targetPath)) return createFailure();
  const FileHandle image = records ? scratch.handle() : target.handle();

  const bool reread = records || options.digest;
  const uint64_t total = plan.BytesToWrite() + (reread ? plan.paddedLength : 0);
  uint64_t done = 0;
  const auto afterChunk = [&](uint64_t bytes) {
    done += bytes;
    return !options.progress || options.progress(done, total);
  };
  if (options.progress && !options.progress(0, total)) return Cancelled();
  ChunkedWriter writer(image, afterChunk);
  // A binary image written upwards is checksummed behind the writer, on
  // threads of its own; any other from the finished image.
  std::optional<DigestBehindWriter> behind;
  if (options.digest && !records && plan.WritesAscend()) writer.SettleInto(&behind.emplace(image));
  const auto writeFailure = [&](int error) {
    return Failure("写入目标文件" + Quoted(targetPath) + "失败：" + Reason(error) + "。");
  };

  // The writes in the plan's order, each file's after its gap; padding last.
  size_t w = 0;
  for (int f = 0; f <= static_cast<int>(rows.size()); ++f) {
    const bool padding = f == static_cast<int>(rows.size());
    const std::string& path = padding ? targetPath : rows[f].source;
    // A listed file is opened even when none of its bytes are written: one
    // that vanished is noticed all the same.
    OpenedFile source(!padding && rows[f].size != 0 ? OpenSourceFile(path) : kNoFile);
    if (!padding && rows[f].size != 0 && source.handle() == kNoFile) {
      return Failure("无法打开源文件" + Quoted(path) + "。");
    }
    // Copies read a source on from where the one before stopped: a raw
    // file's writes take it in order from its start.
    // A file with data at addresses is read through its byte source.
    const bool hasData = !padding && data[f].format != SourceFormat::Raw;
    std::optional<FileInput> input;
    std::optional<DataSource> dataSource;
    if (hasData) dataSource.emplace(input.emplace(source.handle()), data[f], path);
    for (; w < plan.writes.size() && (padding || plan.writes[w].file == f); ++w) {
      const PlannedWrite& write = plan.writes[w];
      const uint64_t length = write.end - write.start;
      const bool fill = write.kind == PlannedWrite::Kind::Fill;
      const uint8_t byte = fill && options.fillByte ? options.fillByte() : 0xFF;
      switch (fill      ? writer.Fill(write.start, length, byte)
              : hasData ? writer.CopyFrom(*dataSource, write.from, write.start, length)
                        : writer.Copy(source.handle(), write.start, length)) {
        case ChunkedWriter::Status::Done: break;
        case ChunkedWriter::Status::Cancelled: return Cancelled();
        case ChunkedWriter::Status::SourceShort:
          return Failure("源文件" + Quoted(path) + "比表中的大小短，文件可能已被修改。");
        case ChunkedWriter::Status::ReadFailed:
          return Failure("读取源文件" + Quoted(path) + "失败：" + Reason(writer.error()) + "。");
        case ChunkedWriter::Status::WriteFailed: return writeFailure(writer.error());
      }
    }
  }

  MergeResult result;
  result.ok = true;
  result.image.size = plan.paddedLength;
  if (behind) {
    switch (behind->Finish(plan.paddedLength, afterChunk)) {
      case DigestBehindWriter::Status::Done: break;
      case DigestBehindWriter::Status::Cancelled: return Cancelled();
      case DigestBehindWriter::Status::ReadFailed: return writeFailure(behind->error());
    }
    result.image = result.file = behind->digest();
  } else if (reread) {
    ImageStream stream(image, plan.paddedLength, afterChunk);
    std::optional<ImageDigester> digester;
    if (options.digest) stream.DigestInto(&digester.emplace());
    std::optional<ImageDigester> fileDigester;
    if (options.digest && records) fileDigester.emplace();
    int recordError = 0;
    HexRecordWriter recordWriter(
        options.format == ImageFormat::SRecord ? RecordFormat::SRecord : RecordFormat::IntelHex,
        [&](std::string_view text) {
          if (fileDigester) fileDigester->Add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
          if (target.WriteAll(text)) return true;
          recordError = errno;
          return false;
        });
    const std::vector<ImageSpan> placed = options.sparse ? plan.FileBytes() : std::vector<ImageSpan>{};
    if (records) {
      stream.RecordsInto(&recordWriter, options.base, options.sparse ? &placed : nullptr);
      if (!recordWriter.Begin(FileNameOf(targetPath))) return writeFailure(recordError);
    }
    switch (stream.Run()) {
      case ImageStream::Status::Done: break;
      case ImageStream::Status::Cancelled: return Cancelled();
      case ImageStream::Status::ReadFailed: return writeFailure(stream.error());
      case ImageStream::Status::WriteFailed: return writeFailure(recordError);
    }
    if (records && !recordWriter.Finish(options.base)) return writeFailure(recordError);
    if (digester) result.image = digester->Finish();
    result.file = fileDigester ? fileDigester->Finish() : result.image;
  }

  AllocationReport report;
  for (const PlannedFile& p : rows) report.AddRow(p.row, p.path, p.reportedLength, p.offset, p.locked);
  // The report gives the image as the files made it, padding left out.
  const std::string text = report.Complete(targetPath, static_cast<uint32_t>(plan.imageLength));
  if (!reportFile.WriteAll(text)) return reportFailure();
  result.plan = plan;

  // Merges into the same folder take turns here, so each pair that lands is
  // one merge's image with that merge's report.
  FolderLock lock({target.finalPath(), reportFile.finalPath()}, targetPath, options.lockWait);
  if (lock.outcome() == FolderLock::Outcome::Cancelled) return Cancelled();
  if (lock.outcome() == FolderLock::Outcome::Failed) return LockFailure(lock);
  // Names may have changed while the image was written (a link made where
  // the report goes): what the checks refuse now is refused now.
  if (std::string refusal = CheckOutputs(rows, targetPath, reportPath, options); !refusal.empty()) {
    return Failure(std::move(refusal));
  }
  const PendingFile* failed = nullptr;
  if (!CommitPair(target, reportFile, &failed)) {
    if (failed != &reportFile) {
      return Failure("无法替换目标文件" + Quoted(targetPath) + "：" + Reason(errno) + "。");
    }
    MergeResult failure = reportFailure();
    if (target.replacedAnyway()) {
      failure.message += "目标文件" + Quoted(targetPath) + "已被新映像替换，原来的映像无法恢复。";
    }
    return failure;
  }
  return result;
}

}  // namespace quarvel
