// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32_support.h"

#include <cerrno>

#include "platform/file_access.h"

namespace quarvel::win32 {

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK's headers name.
constexpr DWORD kDiskQuotaExceeded = 1295;
}  // namespace

// The first call measures and the second fills. The explicit length keeps a terminating null out
// of the count, and with no flags set a malformed sequence is replaced rather than refused. Empty
// text returns early because the system call rejects a length of 0.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::wstring PathW(std::string_view utf8) {
  std::wstring wide = Wide(utf8);
  if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  // The full form is measured, not the name as given, so a short relative name in a deep folder is
  // caught too.
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  // The count includes the terminating null. A failed call gives 0, which also returns the name as
  // it was.
  if (n < 248) return wide;
  std::wstring full(n, L'\0');
  full.resize(::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr));
  // Device names ("CON", "x\\NUL.txt") come back in the device namespace.
  if (full.rfind(L"\\\\.\\", 0) == 0) return wide;
  // A network path swaps its two leading backslashes for the UNC prefix: \\server\share\f becomes
  // \\?\UNC\server\share\f.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  // The prefix switches off the parsing of "/", "." and "..", so it can only go on the full form,
  // where these are already resolved.
  return L"\\\\?\\" + full;
}

// Measures, then fills, as Wide does; an unpaired surrogate is replaced instead of failing the
// conversion.
std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

// Several system codes share one errno value, so the exact cause cannot be recovered from the
// result; a code not listed becomes EIO.
int ErrnoFrom(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    // Another program holds the file open without sharing it.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_ACCESS_DENIED:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
    case ERROR_WRITE_PROTECT:
      // Write protection shares this branch but reports a read-only file system, not a permission
      // problem.
      return error == ERROR_WRITE_PROTECT ? EROFS : EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case kDiskQuotaExceeded:
      return kErrorQuotaExceeded;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return EOPNOTSUPP;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

bool Failed() {
  // Call this straight after the failed system call, since another call in between may replace the
  // last error code.
  errno = ErrnoFrom(::GetLastError());
  return false;
}

}  // namespace quarvel::win32
