#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# window_windows_test.exe from its build folder, then from a folder it cannot
# write to (a read-only tmpfs; as root only, skipped otherwise), where the
# automatic configuration goes to %LOCALAPPDATA%\quarvel.
#   window_windows_test.sh TEST-EXE
set -euo pipefail
test_exe=$1
. "$(dirname "$0")/wine_test_support.sh"

bash "$(dirname "$0")/qt_test.sh" "$test_exe" || fail "from its build folder"

[ "$(id -u)" -eq 0 ] || { echo "not root: no read-only mount"; exit 77; }
mkdir "$work/ro"
mount -t tmpfs -o size=64m tmpfs "$work/ro" || { echo "no tmpfs mount here"; exit 77; }
on_exit='umount "$work/ro" 2>/dev/null || true'
# Without its debug information: the copy needs no more room than that.
x86_64-w64-mingw32-strip -o "$work/ro/$(basename "$test_exe")" "$test_exe"
mount -o remount,ro "$work/ro"
QUARVEL_TEST_FOLDER_READ_ONLY=1 bash "$(dirname "$0")/qt_test.sh" "$work/ro/$(basename "$test_exe")" ||
  fail "from a read-only folder"
