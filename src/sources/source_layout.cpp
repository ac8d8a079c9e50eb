// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/source_layout.h"

#include <cerrno>

namespace quarvel {

FileInput::FileInput(FileHandle file) : file_(file) {
  OpenFileStatus status;
  if (StatusOf(file, status)) length_ = status.length;
}

ptrdiff_t FileInput::ReadAt(uint64_t pos, void* buffer, size_t size) {
  if (pos >= length_) return 0;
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

Message RawDespiteNameNote(const std::string& path, SourceFormat namedFormat) {
  return Message("源文件\"{}\"的内容不是 {}，按原始字节读取。", path, FormatName(namedFormat));
}

}  // namespace quarvel
