// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_access.h"

#include <cerrno>

#include "platform/win32_support.h"

namespace quarvel {

namespace {

HANDLE H(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle F(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

// Readers share everything: a source another program holds open for
// writing, or renames and deletes meanwhile, stays readable.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileKind KindOfHandle(HANDLE handle, FileIdentity* identity = nullptr) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: return FileKind::Device;
    case FILE_TYPE_PIPE: return FileKind::Pipe;
    case FILE_TYPE_DISK: break;
    default: return FileKind::Other;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return FileKind::Other;
  if (identity) {
    *identity = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
}

OVERLAPPED At(uint64_t pos) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(pos);
  o.OffsetHigh = static_cast<DWORD>(pos >> 32);
  return o;
}

// The names the system keeps for its devices in every folder, whatever the
// extension (CON, "sub\\LPT1.bin", CONOUT$): opening one reaches the device,
// or fails where the device is missing, never a file of that name.
bool IsDeviceName(const std::string& path) {
  size_t start = path.size();
  while (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/' && path[start - 1] != ':') --start;
  std::string base = path.substr(start, path.find('.', start) - start);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$") {
    return true;
  }
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
  // COM0 to COM9, and COM¹, COM² and COM³ (the superscript digits of
  // Windows' code page, in UTF-8); LPT the same.
  const std::string number = base.substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

// The system takes at most 4 GiB - 1 per call.
DWORD Part(size_t size) { return static_cast<DWORD>(size < 0x40000000u ? size : 0x40000000u); }

}  // namespace

FileKind KindOf(const std::string& path) {
  if (path.empty()) return FileKind::Missing;
  if (IsDeviceName(path)) return FileKind::Device;
  // No access asked: the kind is told even of a file opened exclusively
  // elsewhere; backup semantics lets a folder be opened at all.
  const HANDLE h = ::CreateFileW(win32::PathW(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD attributes = ::GetFileAttributesW(win32::PathW(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
  }
  const FileKind kind = KindOfHandle(h);
  ::CloseHandle(h);
  return kind;
}

FileHandle OpenSourceFile(const std::string& path, OpenFileStatus* status) {
  if (path.empty()) return kNoFile;
  const HANDLE h = ::CreateFileW(win32::PathW(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder is refused as access denied; say what it is.
    const DWORD error = ::GetLastError();
    const DWORD attributes =
        error == ERROR_ACCESS_DENIED ? ::GetFileAttributesW(win32::PathW(path).c_str()) : INVALID_FILE_ATTRIBUTES;
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    errno = folder ? EISDIR : win32::ErrnoFrom(error);
    return kNoFile;
  }
  if (status && !StatusOf(F(h), *status)) {
    const int why = errno;
    ::CloseHandle(h);
    errno = why;
    return kNoFile;
  }
  return F(h);
}

FileHandle OpenFileToRead(const std::string& path) { return OpenSourceFile(path); }

void CloseFile(FileHandle file) {
  if (file != kNoFile) ::CloseHandle(H(file));
}

bool StatusOf(FileHandle file, OpenFileStatus& status) {
  status.kind = KindOfHandle(H(file), &status.identity);
  status.length = 0;
  if (status.kind != FileKind::Regular) return true;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(H(file), &size)) return win32::Failed();
  status.length = static_cast<uint64_t>(size.QuadPart);
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandleEx(H(file), FileBasicInfo, &times, sizeof times)) return win32::Failed();
  status.modified = times.LastWriteTime.QuadPart;
  status.changed = times.ChangeTime.QuadPart;
  return true;
}

bool SeekTo(FileHandle file, uint64_t pos) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(pos);
  if (::SetFilePointerEx(H(file), to, nullptr, FILE_BEGIN)) return true;
  errno = win32::ErrnoFrom(::GetLastError());
  return false;
}

ptrdiff_t ReadSome(FileHandle file, void* buffer, size_t size) {
  DWORD done = 0;
  if (::ReadFile(H(file), buffer, Part(size), &done, nullptr)) return done;
  const DWORD error = ::GetLastError();
  // The writing end of a pipe went away: the end of what it sends.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  errno = win32::ErrnoFrom(error);
  return -1;
}

ptrdiff_t ReadSomeAt(FileHandle file, void* buffer, size_t size, uint64_t pos) {
  OVERLAPPED at = At(pos);
  DWORD done = 0;
  if (::ReadFile(H(file), buffer, Part(size), &done, &at)) return done;
  const DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF) return 0;
  errno = win32::ErrnoFrom(error);
  return -1;
}

ptrdiff_t WriteSomeAt(FileHandle file, const void* data, size_t size, uint64_t pos) {
  OVERLAPPED at = At(pos);
  DWORD done = 0;
  if (::WriteFile(H(file), data, Part(size), &done, &at)) return done;
  win32::Failed();
  return -1;
}

bool FlushFile(FileHandle file) { return ::FlushFileBuffers(H(file)) ? true : win32::Failed(); }

bool CanCreateFilesIn(const std::string& folder) {
  // Access rights on Windows are lists that only the system reads whole:
  // creating (and at once dropping) a file is the one answer that holds.
  std::wstring probe = win32::Wide(folder);
  if (!probe.empty() && probe.back() != L'\\' && probe.back() != L'/') probe += L'\\';
  probe += L".quarvel-write-test-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

// Windows has no such signal: a write past a quota fails on its own.
void FileSizeLimitFailsWrites() {}

}  // namespace quarvel
