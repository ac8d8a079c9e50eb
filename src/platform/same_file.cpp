// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/same_file.h"

namespace quarvel {

// Compares two names by looking each one up once, then settles on identities when both files exist
// and on the names themselves when neither does. An empty name matches nothing, not even another
// empty one.
bool NamesSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return NamesSameFile(a, IdentityOf(a), b, IdentityOf(b));
}

bool NamesSameFile(const std::string& a, const std::optional<FileIdentity>& aFile, const std::string& b,
                   const std::optional<FileIdentity>& bFile) {
  if (a.empty() || b.empty()) return false;
  if (aFile && bFile) return *aFile == *bFile;
  // Only one of the two exists, so they cannot be the same file.
  if (aFile.has_value() != bFile.has_value()) return false;
  return NamesOfAbsentFilesAgree(a, b);
}

}  // namespace quarvel
