// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/same_file.h"

#include <string_view>

#include "platform/win32_support.h"

namespace quarvel {

namespace {

// Existing files are identified by volume serial number and file index, read from a briefly opened
// handle; names of absent files are expanded to full paths and compared without regard to case.
// Both routes convert the UTF-8 name to a wide string first.
struct FileId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
};

bool IdOf(const std::string& path, FileId& id) {
  // Asking for no access rights and sharing everything lets the query work on a file others have
  // open; the backup flag is what allows a folder to be opened too.
  const HANDLE h = ::CreateFileW(win32::PathW(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (ok) id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return ok;
}

// The absolute form of a name, with "." and ".." resolved and "/" as "\".
std::wstring FullName(const std::string& path) {
  const std::wstring wide = win32::Wide(path);
  // The sizing call counts the terminating null and the filling call does not, so "C:\a" gives 5
  // and then 4; the resize drops the spare character.
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD written = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  full.resize(written);
  return full;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  FileId id;
  if (path.empty() || !IdOf(path, id)) return std::nullopt;
  // The two halves form one 64-bit index: high 1 and low 2 give 0x100000002.
  return FileIdentity{id.volume, (uint64_t{id.high} << 32) | id.low};
}

bool NamesOfAbsentFilesAgree(const std::string& a, const std::string& b) {
  // The file systems compare names without regard to letter case.
  const std::wstring fa = FullName(a), fb = FullName(b);
  return ::CompareStringOrdinal(fa.c_str(), static_cast<int>(fa.size()), fb.c_str(),
                                static_cast<int>(fb.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace quarvel
