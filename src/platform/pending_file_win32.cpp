// SPDX-License-Identifier: GPL-3.0-or-later
// Output files on Windows: hidden names marked to go when the program ends,
// the system's replace for a pair, and folder locks as named mutexes.
#include "platform/pending_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <string_view>

#include "platform/win32_support.h"

namespace quarvel {

namespace {

// Ctrl+C, Ctrl+Break and a closed console end the program from a thread of
// their own: while names change they wait until both have.
std::mutex gCommitting;

BOOL WINAPI WaitForCommit(DWORD) {
  std::lock_guard<std::mutex> wait(gCommitting);
  return FALSE;  // then the program ends as it would have without us
}

HANDLE H(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t NameStart(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1]) && path[i - 1] != ':') --i;
  return i;
}

std::string FolderOf(const std::string& path) {
  const size_t start = NameStart(path);
  if (start == 0) return ".";
  // "C:\name" keeps its root; "C:name" is in the drive's current folder.
  if (start == 1 || path[start - 1] == ':' || (start == 3 && path[1] == ':')) return path.substr(0, start);
  return path.substr(0, start - 1);
}

std::string NameOf(const std::string& path) { return path.substr(NameStart(path)); }

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsSeparator(folder.back()) || folder.back() == ':') return folder + name;
  return folder + "\\" + name;
}

// At most `limit` bytes of the name, not cutting a character in two.
std::string NameCut(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  while (limit > 0 && (static_cast<unsigned char>(name[limit]) & 0xC0) == 0x80) --limit;
  return name.substr(0, limit);
}

// The prefix of a final name's hidden files: a dot, the name (cut to leave
// room within 255 characters) and a word no user picks, so that a clean-up
// of what a killed merge left never touches a file of the user's.
std::string HiddenPrefix(const std::string& finalPath) {
  return "." + NameCut(NameOf(finalPath), 200) + ".quarvel-tmp-";
}

// Now as file times count (100 ns steps), less two seconds: file systems
// keep times in steps of up to two seconds.
int64_t StartForLeftovers() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return ((int64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) - int64_t{2} * 10000000;
}

std::string HiddenNameFor(const std::string& finalPath) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = HiddenPrefix(finalPath);
  for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
  return Joined(FolderOf(finalPath), name);
}

DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(win32::PathW(path).c_str()); }

bool Exists(const std::string& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

// A symbolic link as the final name: the file it leads to is the one
// replaced.
std::string ResolveLink(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  const HANDLE h = ::CreateFileW(win32::PathW(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  wchar_t buffer[32768];
  const DWORD n = ::GetFinalPathNameByHandleW(h, buffer, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  ::CloseHandle(h);
  if (n == 0 || n >= 32768) return path;
  std::wstring_view resolved(buffer, n);
  if (resolved.substr(0, 4) == L"\\\\?\\") resolved.remove_prefix(4);
  return win32::Utf8(resolved);
}

// Marks an open file to be deleted when its last handle closes, however
// the program ends, or takes the mark back.
bool MarkForDeletion(FileHandle file, bool remove) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(H(file), FileDispositionInfo, &info, sizeof info) != 0;
}

// Windows 10 1709 and later take back the mark a file was created with, so
// a new file can carry it from its first moment: no process end between
// creating and marking leaves an empty hidden file. Older systems mark it
// just after.
bool MarkedAtCreation() {
  static const bool can = [] {
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = 10;
    version.dwBuildNumber = 16299;
    DWORDLONG condition = ::VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = ::VerSetConditionMask(condition, VER_BUILDNUMBER, VER_GREATER_EQUAL);
    return ::VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_BUILDNUMBER, condition) != FALSE;
  }();
  return can;
}

// PendingFile::cleanup_ here: how the new file carries its mark.
constexpr int kMarkedAfterCreation = 1;
constexpr int kMarkedAtCreation = 2;

// FileDispositionInfoEx, which mingw-w64's headers name for later versions
// only.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

bool TakeBackCreationMark(FileHandle file) {
  FILE_DISPOSITION_INFO_EX info{};
  info.Flags = FILE_DISPOSITION_FLAG_ON_CLOSE;  // and not FILE_DISPOSITION_FLAG_DELETE
  return ::SetFileInformationByHandle(H(file), kDispositionInfoEx, &info, sizeof info) != 0;
}

bool MoveName(const std::string& from, const std::string& to, DWORD flags) {
  return ::MoveFileExW(win32::PathW(from).c_str(), win32::PathW(to).c_str(), flags) ? true : win32::Failed();
}

bool Remove(const std::string& path) { return ::DeleteFileW(win32::PathW(path).c_str()) != 0; }

// The system's replace: the old file moves to `backup` (or goes, when no
// backup name is given) and the new one takes its name, in two steps.
bool Replace(const std::string& tempPath, const std::string& finalPath, const std::string& backup) {
  const std::wstring wideBackup = win32::PathW(backup);
  if (::ReplaceFileW(win32::PathW(finalPath).c_str(), win32::PathW(tempPath).c_str(),
                     backup.empty() ? nullptr : wideBackup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  // The old file was moved aside but the new one did not follow: the old
  // one goes back at once.
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && !backup.empty()) {
    MoveName(backup, finalPath, MOVEFILE_REPLACE_EXISTING);
  }
  errno = win32::ErrnoFrom(error);
  return false;
}

// A hidden file of a final name that nobody holds open and that was last
// written before `before` was left by a merge or save that ended half-way
// (a killed program, power loss), and goes. Files still being written are
// open without delete sharing: the system refuses to delete those. One kind
// of leftover is the user's own file: the system's replace moves the old
// file to its backup name before the new one takes the name, so a kill in
// between leaves the name missing and the old file hidden. While the name
// is missing, the oldest such file (the old file keeps its last write; a
// new one a killed run left was written during that run) gets the name
// back instead of going.
void RemoveLeftovers(const std::string& finalPath, const std::vector<std::string>& keep, int64_t before) {
  const std::string prefix = HiddenPrefix(finalPath);
  const std::string folder = FolderOf(finalPath);
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(win32::PathW(Joined(folder, prefix + "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::pair<int64_t, std::string>> stale;
  do {
    const std::string name = win32::Utf8(found.cFileName);
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view suffix = std::string_view(name).substr(prefix.size());
    if (!std::all_of(suffix.begin(), suffix.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        })) {
      continue;
    }
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const int64_t written =
        (int64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
    if (written >= before) continue;
    const std::string path = Joined(folder, name);
    if (std::find(keep.begin(), keep.end(), path) == keep.end()) stale.emplace_back(written, path);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(stale.begin(), stale.end());
  if (!stale.empty() && !Exists(finalPath) && MoveName(stale.front().second, finalPath, 0)) {
    stale.erase(stale.begin());
  }
  for (const auto& [written, path] : stale) Remove(path);
}

}  // namespace

PendingFile::EndsHeldBack::EndsHeldBack() {
  static const bool installed = ::SetConsoleCtrlHandler(WaitForCommit, TRUE) != 0;
  (void)installed;
  gCommitting.lock();
}

PendingFile::EndsHeldBack::~EndsHeldBack() {
  const int saved = errno;
  gCommitting.unlock();
  errno = saved;
}

void PendingFile::UseUnnamedFiles(bool) {
  // Files here always have a name; the mark to delete them on close keeps
  // them from outliving the program instead.
}

PendingFile::~PendingFile() { Discard(); }

void PendingFile::Discard() {
  if (handle_ != kNoFile) ::CloseHandle(H(handle_));
  handle_ = kNoFile;
  if (!tempPath_.empty() && !committed_ && cleanup_ < 0) Remove(tempPath_);
  tempPath_.clear();
  cleanup_ = -1;
}

bool PendingFile::Create(const std::string& finalPath) {
  if (finalPath.empty() || IsSeparator(finalPath.back()) || finalPath.back() == ':') {
    errno = EISDIR;
    return false;
  }
  givenPath_ = finalPath;
  finalPath_ = ResolveLink(finalPath);
  createdAt_ = StartForLeftovers();
  const DWORD existing = AttributesOf(finalPath_);
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenNameFor(finalPath_);
    // Nobody else may delete it meanwhile: a leftover sweep skips files
    // that are open like this.
    const bool marked = MarkedAtCreation();
    const HANDLE h = ::CreateFileW(win32::PathW(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | (marked ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      return win32::Failed();
    }
    handle_ = reinterpret_cast<FileHandle>(h);
    tempPath_ = name;
    if (marked) {
      cleanup_ = kMarkedAtCreation;
    } else if (MarkForDeletion(handle_, true)) {
      cleanup_ = kMarkedAfterCreation;
    }
    return true;
  }
  errno = EEXIST;
  return false;
}

bool PendingFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size(), 0x40000000u));
    DWORD done = 0;
    if (!::WriteFile(H(handle_), bytes.data(), part, &done, nullptr)) return win32::Failed();
    if (done == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(done);
  }
  return true;
}

// The file keeps its name from here on: the deletion mark goes and the
// handle closes, so the system may move it.
bool PendingFile::GiveTemporaryName() {
  if (cleanup_ >= 0) {
    if (!(cleanup_ == kMarkedAtCreation ? TakeBackCreationMark(handle_) : MarkForDeletion(handle_, false))) {
      return win32::Failed();
    }
    cleanup_ = -1;
  }
  if (handle_ != kNoFile) ::CloseHandle(H(handle_));
  handle_ = kNoFile;
  return true;
}

// Whether the name given to Create still leads where it did then (a link
// made at it meanwhile leads elsewhere).
bool PendingFile::StillNamedSo() {
  if (ResolveLink(givenPath_) == finalPath_) return true;
  errno = kErrorNameChanged;
  return false;
}

void PendingFile::SweepLeftovers(int64_t before, const PendingFile& alsoKept) {
  RemoveLeftovers(finalPath_, {tempPath_, alsoKept.tempPath_}, before);
}

// The system's replace keeps the old file's attributes and access rights
// on the new one.
bool PendingFile::ReadyToPlace() { return GiveTemporaryName(); }

// A rename over the old file: readers find one or the other, never none.
// Wine refuses to rename over a file that is open at all; the system's
// replace then does it in two steps.
bool PendingFile::TakeName() {
  return MoveName(tempPath_, finalPath_, MOVEFILE_REPLACE_EXISTING) ||
         (Exists(finalPath_) && Replace(tempPath_, finalPath_, ""));
}

// Puts the file in place of the old one, which keeps a backup name until the
// pair is complete.
bool PendingFile::Place(Placement& placement) {
  // Only a file is replaced, whatever came to the name since the checks.
  const DWORD attributes = AttributesOf(finalPath_);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
    return false;
  }
  if (!Exists(finalPath_)) {
    placement.created = true;
    return MoveName(tempPath_, finalPath_, 0);
  }
  const std::string backup = HiddenNameFor(finalPath_);
  if (!Replace(tempPath_, finalPath_, backup)) return false;
  placement.backup = backup;
  return true;
}

bool PendingFile::PutBack(const Placement& placement) {
  if (!placement.backup.empty()) return MoveName(placement.backup, finalPath_, MOVEFILE_REPLACE_EXISTING);
  if (placement.created) return Remove(finalPath_);
  return true;
}

void PendingFile::ForgetOld(const Placement& placement) {
  if (!placement.backup.empty()) Remove(placement.backup);
}

int ReplaceObstacle(const std::string& path) {
  const std::string resolved = ResolveLink(path);
  // NTFS, exFAT and FAT's long names all stop at 255 UTF-16 units.
  if (win32::Wide(NameOf(resolved)).size() > 255) return ENAMETOOLONG;
  // A file marked read-only is one its owner asked not to have replaced.
  const DWORD attributes = AttributesOf(resolved);
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    return EACCES;
  }
  return 0;
}

FolderLock::FolderLock(const std::vector<std::string>& paths, const std::string& heldFor,
                       const LockWait& wait) {
  // A named mutex per folder, named after its volume and file index: every
  // name of the folder finds the same one, it leaves no file behind, and the
  // system releases it when a holder dies.
  std::vector<std::pair<std::wstring, std::string>> names;
  for (const std::string& path : paths) {
    const std::string folder = FolderOf(ResolveLink(path));
    const HANDLE dir = ::CreateFileW(win32::PathW(folder).c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
      // Nothing can be written in a folder that is not there.
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
      outcome_ = Outcome::Failed;
      error_ = win32::ErrnoFrom(error);
      failedFolder_ = folder;
      return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(dir, &info) != 0;
    const DWORD error = ::GetLastError();
    ::CloseHandle(dir);
    if (!ok) {
      outcome_ = Outcome::Failed;
      error_ = win32::ErrnoFrom(error);
      failedFolder_ = folder;
      return;
    }
    wchar_t name[96];
    std::swprintf(name, 96, L"Local\\quarvel-folder-%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
                  info.nFileIndexHigh, info.nFileIndexLow);
    const auto same = [&](const auto& n) { return n.first == name; };
    if (std::find_if(names.begin(), names.end(), same) == names.end()) names.emplace_back(name, folder);
  }
  std::sort(names.begin(), names.end());
  for (const auto& [name, folder] : names) {
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    DWORD rc = mutex == nullptr ? WAIT_FAILED : ::WaitForSingleObject(mutex, wait ? 0 : INFINITE);
    // Busy: `wait` is told now and about every 100 ms while it stays so.
    while (rc == WAIT_TIMEOUT) {
      if (!wait(heldFor)) break;
      rc = ::WaitForSingleObject(mutex, 100);
    }
    if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) {
      folders_.push_back(reinterpret_cast<FileHandle>(mutex));
      continue;
    }
    outcome_ = rc == WAIT_TIMEOUT ? Outcome::Cancelled : Outcome::Failed;
    if (outcome_ == Outcome::Failed) {
      error_ = win32::ErrnoFrom(::GetLastError());
      failedFolder_ = folder;
    }
    if (mutex != nullptr) ::CloseHandle(mutex);
    Release();
    return;
  }
}

void FolderLock::Release() {
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    ::ReleaseMutex(reinterpret_cast<HANDLE>(*it));
    ::CloseHandle(reinterpret_cast<HANDLE>(*it));
  }
  folders_.clear();
}

FolderLock::~FolderLock() { Release(); }

}  // namespace quarvel
