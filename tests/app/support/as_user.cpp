// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/as_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <QDirIterator>
#include <QFile>

namespace quarvel::test {

uid_t NobodyUid() {
  const passwd* entry = getpwnam("nobody");
  return entry ? entry->pw_uid : static_cast<uid_t>(-1);
}

gid_t NobodyGid() {
  const passwd* entry = getpwnam("nobody");
  return entry ? entry->pw_gid : static_cast<gid_t>(-1);
}

bool GiveToNobody(const QString& path) {
  const auto give = [](const QString& p) {
    return lchown(QFile::encodeName(p).constData(), NobodyUid(), NobodyGid()) == 0;
  };
  if (NobodyUid() == static_cast<uid_t>(-1) || !give(path)) return false;
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    if (!give(it.next())) return false;
  }
  return true;
}

AsNobody::AsNobody() {
  if (geteuid() != 0 || NobodyUid() == static_cast<uid_t>(-1)) return;
  const int count = getgroups(0, nullptr);
  if (count < 0) return;
  groups_.resize(static_cast<size_t>(count));
  if (getgroups(count, groups_.data()) != count) return;
  gid_ = getegid();
  if (setgroups(0, nullptr) != 0) return;
  if (setegid(NobodyGid()) != 0) {
    setgroups(groups_.size(), groups_.data());
    return;
  }
  if (seteuid(NobodyUid()) != 0) {
    // Back to our own group; if even that fails, the test runs as it is.
    (void)!setegid(gid_);
    setgroups(groups_.size(), groups_.data());
    return;
  }
  active_ = true;
}

AsNobody::~AsNobody() {
  if (!active_) return;
  // Back in the order that keeps the right to change: user first.
  if (seteuid(0) != 0 || setegid(gid_) != 0 || setgroups(groups_.size(), groups_.data()) != 0) {
    // A test process left without root would fail later in puzzling ways.
    std::abort();
  }
}

}  // namespace quarvel::test
