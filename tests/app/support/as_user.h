// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Acting as an ordinary user inside a test that runs as root: root may write
// into any folder, so whether a folder is writable for the program's users is
// only seen with another effective user and group.

#include <sys/types.h>

#include <QString>
#include <vector>

namespace quarvel::test {

// User and group of the unprivileged account "nobody" (-1 when missing).
uid_t NobodyUid();
gid_t NobodyGid();

// Gives a folder (and everything below it) to "nobody"; false on failure.
bool GiveToNobody(const QString& path);

// While alive, the process acts as "nobody" (effective user and group, no
// supplementary groups); the destructor goes back to root. `active()` is
// false when the switch failed (then nothing changed).
class AsNobody {
 public:
  AsNobody();
  ~AsNobody();
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
  gid_t gid_ = 0;
  std::vector<gid_t> groups_;
};

}  // namespace quarvel::test
