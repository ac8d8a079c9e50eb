#!/usr/bin/env bash
# quarvel-cli.exe killed half-way through a merge, as Task Manager's "End
# task" does: the older image and report stay as they were and no half-written
# file is left, since the new files are marked to go when the process does.
#   cli_kill_test.sh WINDOWS-CLI
set -euo pipefail
windows_cli=$1
. "$(dirname "$0")/wine_test_support.sh"
pid=
on_exit='[ -z "$pid" ] || kill -9 "$pid" 2>/dev/null'

cd "$work"
truncate -s 768M big.bin
"$wine" "$windows_cli" add project.Cfg big.bin >/dev/null
printf 'old image' >flash.bin
printf 'old report' >flash.txt

for attempt in 1 2 3; do
  "$wine" "$windows_cli" merge project.Cfg -o flash.bin >/dev/null 2>&1 &
  pid=$!
  # Killed once the new image is being written.
  for _ in $(seq 1 600); do
    [ -n "$(find . -maxdepth 1 -name '.flash.bin.*' -size +1M)" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    fail "the merge ended before it could be killed (attempt $attempt)"
  fi
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  # The system removes the file once the process's handles are closed.
  for _ in $(seq 1 100); do
    [ -z "$(find . -maxdepth 1 -name '.*' -type f)" ] && break
    sleep 0.1
  done
  [ "$(cat flash.bin)" = "old image" ] || fail "the old image changed (attempt $attempt)"
  [ "$(cat flash.txt)" = "old report" ] || fail "the old report changed (attempt $attempt)"
  left=$(find . -maxdepth 1 -name '.*' -type f)
  [ -z "$left" ] || fail "left behind after a kill: $left"
done

# And the next merge completes.
"$wine" "$windows_cli" merge project.Cfg -o flash.bin >/dev/null
[ "$(stat -c %s flash.bin)" -eq $((768 * 1024 * 1024)) ] || fail "the merge after the kills"
echo "three killed merges left the older outputs and nothing else"
