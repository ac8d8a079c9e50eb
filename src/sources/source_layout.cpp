// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/source_layout.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace quarvel {

// Turns a path into a SourceLayout: the file is opened, its length, identity and state are noted,
// and a regular file whose name promises a format is probed and, if its content fits, scanned
// through a FileInput. A refused scan leaves its error in the layout, while content that does not
// fit leaves it raw. SourceReadings keeps results by path, so a later request for the same name
// gets the first reading. ReadAhead fills that cache using several threads, but only the calling
// thread touches the cache itself.
FileInput::FileInput(FileHandle file) : file_(file) {
  OpenFileStatus status;
  if (StatusOf(file, status)) length_ = status.length;
}

ptrdiff_t FileInput::ReadAt(uint64_t pos, void* buffer, size_t size) {
  if (pos >= length_) return 0;
  // The length noted at construction is the limit, so bytes appended later stay unseen; pos is
  // below length_ here, so the subtraction cannot wrap.
  if (size > length_ - pos) size = static_cast<size_t>(length_ - pos);
  return ReadSomeAt(file_, buffer, size, pos);
}

uint32_t SourceLayout::Size() const {
  if (!error.empty()) return 0;
  return HasData() ? image.span : static_cast<uint32_t>(length);
}

SourceLayout ReadSourceLayout(const std::string& path) {
  SourceLayout layout;
  layout.namedFormat = FormatFromName(path);
  OpenFileStatus status;
  OpenedFile file(OpenSourceFile(path, &status));
  if (file.handle() == kNoFile) {
    layout.openError = errno;
    return layout;
  }
  layout.opened = true;
  layout.length = status.length;
  layout.identity = status.identity;
  layout.version = status.version();
  layout.image.fileLength = status.length;
  // Only regular files are read for their content: a FIFO or device is
  // never read ahead of the merge.
  if (layout.namedFormat == SourceFormat::Raw || status.kind != FileKind::Regular) return layout;
  FileInput input(file.handle());
  if (!ContentIs(layout.namedFormat, input)) return layout;
  layout.error = ScanSource(layout.namedFormat, input, path, layout.image);
  // A failed scan may have filled some runs already, so the image is replaced whole and HasData
  // turns false.
  if (layout.error) layout.image = SourceImage{SourceFormat::Raw, {}, 0, 0, status.length, std::nullopt};
  return layout;
}

FileKind SourceReadings::Kind(const std::string& path) {
  const auto it = kinds_.find(path);
  return it != kinds_.end() ? it->second : kinds_.emplace(path, KindOf(path)).first->second;
}

const SourceLayout& SourceReadings::Layout(const std::string& path) {
  const auto it = layouts_.find(path);
  return it != layouts_.end() ? it->second : layouts_.emplace(path, ReadSourceLayout(path)).first->second;
}

void SourceReadings::ReadAhead(const std::vector<std::string>& paths) {
  std::vector<const std::string*> unread;
  std::unordered_set<std::string_view> seen;
  for (const std::string& path : paths) {
    // Both seen and unread refer to the caller's strings, which must stay unchanged until the end
    // of this call.
    if (!path.empty() && !layouts_.count(path) && seen.insert(path).second) unread.push_back(&path);
  }
  // A thread is worth its start for some hundred files; a window's list of
  // a hundred is read as before, in the calling thread.
  constexpr size_t kFilesPerThread = 256;
  constexpr size_t kMostThreads = 4;
  // 511 unread files give 1 and stay in this thread, 600 give 2; hardware_concurrency may report
  // 0, hence the max.
  const size_t threads = std::min({kMostThreads, unread.size() / kFilesPerThread,
                                   size_t{std::max(1u, std::thread::hardware_concurrency())}});
  layouts_.reserve(layouts_.size() + unread.size());
  if (threads < 2) {
    for (const std::string* path : unread) Layout(*path);
    return;
  }
  std::vector<SourceLayout> read(unread.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // The atomic increment gives each index to one thread, so the slots of read need no lock.
    for (size_t i = next++; i < unread.size(); i = next++) read[i] = ReadSourceLayout(*unread[i]);
  };
  std::vector<std::thread> helpers;
  try {
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // A thread the system will not start leaves its share to the others.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  for (size_t i = 0; i < unread.size(); ++i) layouts_.emplace(*unread[i], std::move(read[i]));
}

Message RawDespiteNameNote(const std::string& path, SourceFormat namedFormat) {
  return Message("源文件\"{}\"的内容不是 {}，按原始字节读取。", path, FormatName(namedFormat));
}

}  // namespace quarvel
