#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quarvel-cli.exe printing to a console window, read back from the console's
# screen: Chinese names, list headers, 是/否 and error messages appear whole,
# as the same program writes them to a pipe (UTF-8). Stdout and stderr both,
# and the console's code pages are left as they were.
#   cli_console_test.sh WINDOWS-CLI CONSOLE-CAPTURE
set -euo pipefail
windows_cli=$1
capture=$2
. "$(dirname "$0")/wine_test_support.sh"

cd "$work"
printf 'boot' >引导程序.bin
printf 'application' >应用.bin
"$wine" "$windows_cli" add 工程.Cfg --lock 引导程序.bin 应用.bin >/dev/null

# Each command once into a pipe, once into a console: the same lines.
check() {  # check WHAT ARGS...
  local what=$1; shift
  local status=0 piped=0
  "$wine" "$windows_cli" "$@" >"$work/piped" 2>&1 || piped=$?
  sed -i 's/\r$//' "$work/piped"
  sed -i '/^wine: \|^[0-9a-f]*:err:\|^[0-9a-f]*:fixme:/d' "$work/piped"
  "$wine" "$capture" 'Z:'"$work/shown" "$windows_cli" "$@" >/dev/null 2>&1 || status=$?
  [ "$status" -ne 125 ] || fail "$what: the console could not be set up"
  [ "$status" -eq "$piped" ] || fail "$what: status $status in a console, $piped in a pipe"
  grep -qP '[\x{4e00}-\x{9fff}]' "$work/piped" || fail "$what: the test expects Chinese text; got: $(cat "$work/piped")"
  diff -u "$work/piped" "$work/shown" || fail "$what: the console shows other text than the pipe carries"
  # The console's code pages as the program found them: it writes with the
  # wide call and needs no code page of its own.
  printf 'before 936 936\nafter 936 936\n' | diff -u - "$work/shown.cp" ||
    fail "$what: the console's code pages (input, output) changed"
}
check "list (stdout)" list 工程.Cfg
check "error (stderr)" merge 没有这个文件.Cfg -o 映像.bin
echo "the console shows quarvel-cli.exe's Chinese text whole"
