#pragma once
// Whether two path names lead to the same file.

#include <string>

namespace quarvel {

// Two existing files are the same when the system calls them one file
// (device and inode, or volume and file index, agree: hard links
// and symbolic links included). Otherwise the names are compared as
// absolute paths with ".", ".." and the links of their existing folders
// resolved; a symbolic link to a file not there yet names that file.
bool NamesSameFile(const std::string& a, const std::string& b);

}  // namespace quarvel
