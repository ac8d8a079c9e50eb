// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether two path names lead to the same file.

#include <optional>
#include <string>

#include "platform/file_access.h"

namespace quarvel {

// The file a name leads to now, links followed; nullopt when there is none
// (or it cannot be looked at).
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Two existing files are the same when the system calls them one file
// (device and inode, or volume and file index, agree: hard links
// and symbolic links included). Otherwise the names are compared as
// absolute paths with ".", ".." and the links of their existing folders
// resolved; a symbolic link to a file not there yet names that file.
bool NamesSameFile(const std::string& a, const std::string& b);

// The same test with what each name led to already known (IdentityOf, or
// the identity of the file opened under it): a list of sources is looked at
// once and compared with any number of outputs.
bool NamesSameFile(const std::string& a, const std::optional<FileIdentity>& aFile, const std::string& b,
                   const std::optional<FileIdentity>& bFile);

// Whether two names of files not there (yet) name one file, as the system
// compares such names.
bool NamesOfAbsentFilesAgree(const std::string& a, const std::string& b);

}  // namespace quarvel
