#!/usr/bin/env bash
# Ctrl+C pressed during a merge of quarvel-cli.exe: the program ends with a
# failure status (a pipeline must not go on as if the image were made), the
# older image and report stay, and no new file is left.
#   cli_interrupt_test.sh WINDOWS-CLI
set -euo pipefail
windows_cli=$1
. "$(dirname "$0")/wine_test_support.sh"
# Job control: a background job keeps the interrupt a terminal would send.
set -m
pid=
on_exit='[ -z "$pid" ] || kill -9 "$pid" 2>/dev/null'

cd "$work"
truncate -s 768M big.bin
"$wine" "$windows_cli" add project.Cfg big.bin >/dev/null
printf 'old image' >flash.bin
printf 'old report' >flash.txt

"$wine" "$windows_cli" merge project.Cfg -o flash.bin >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  [ -n "$(find . -maxdepth 1 -name '.flash.bin.*' -size +1M)" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null || fail "the merge ended before Ctrl+C"
# Wine turns SIGINT into the console's Ctrl+C event.
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -ne 0 ] || fail "Ctrl+C ended the merge with status 0"
for _ in $(seq 1 100); do
  [ -z "$(find . -maxdepth 1 -name '.*' -type f)" ] && break
  sleep 0.1
done
[ "$(cat flash.bin)" = "old image" ] || fail "the old image changed"
[ "$(cat flash.txt)" = "old report" ] || fail "the old report changed"
left=$(find . -maxdepth 1 -name '.*' -type f)
[ -z "$left" ] || fail "left behind after Ctrl+C: $left"
echo "Ctrl+C ended the merge with status $status and left the older outputs"
