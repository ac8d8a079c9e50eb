#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window under Wine against the Linux window: one scripted session
# (tests/app/window_actions.cpp) on the same files with relative names leaves
# the same configurations, image and report, byte for byte.
#   window_parity_test.sh LINUX-ACTIONS WINDOWS-ACTIONS
set -euo pipefail
linux_actions=$1
windows_actions=$2
. "$(dirname "$0")/wine_test_support.sh"

make_parity_sources

# The Linux window needs no display of its own; the Windows one draws on
# the check's virtual display.
(cd "$work/linux" && QT_QPA_PLATFORM=offscreen "$linux_actions") || fail "the Linux session failed"
(cd "$work/windows" && "$wine" "$windows_actions") || fail "the Windows session failed"
for file in project.Cfg sub/copy.Cfg flash.bin flash.txt; do
  [ -f "$work/linux/$file" ] || fail "the Linux window left no $file"
done
# The report names the image by its full path, which is each side's own
# folder (Wine's drive Z: is the Unix root); the rest must be equal.
without_folder() {  # without_folder FILE FOLDER...: the folders' names taken out
  local file=$1; shift
  for folder; do
    LC_ALL=C sed -i "s|$(printf '%s' "$folder" | LC_ALL=C sed 's/[][\\|.*^$]/\\&/g')||g" "$file"
  done
}
without_folder "$work/linux/flash.txt" "$work/linux/"
without_folder "$work/windows/flash.txt" "Z:$work/windows/" "Z:$(printf '%s' "$work/windows/" | tr / '\\')"
diff -r "$work/linux" "$work/windows" || fail "the windows left different files"
echo "the same configurations, image and report from both windows"
