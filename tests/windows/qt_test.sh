#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Qt Test program under Wine with its log in a file, then shows the
# log: under Wine the program's own standard output reaches no pipe.
#   qt_test.sh TEST-EXE [ARGS...]
set -euo pipefail
test_exe=$1; shift
. "$(dirname "$0")/wine_test_support.sh"
status=0
"$wine" "$test_exe" -o "$work/log.txt,txt" "$@" || status=$?
grep -v '^QCRITICAL: .*\(EnableNonClientDpiScaling\|fromWinHICON\)' "$work/log.txt" 2>/dev/null ||
  echo "no log from $test_exe"
exit "$status"
