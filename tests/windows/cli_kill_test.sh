#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quarvel-cli.exe ended half-way through a merge: killed, as Task Manager's
# "End task" does, and interrupted with Ctrl+C. The older image and report
# stay as they were and no half-written file is left, since the new files
# are marked to go when the process does; Ctrl+C ends it with a failure
# status, so that a pipeline does not go on as if the image were made.
#   cli_kill_test.sh WINDOWS-CLI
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

# Starts a merge and waits until the new image is being written.
start_merge() {  # start_merge WHAT
  "$wine" "$windows_cli" merge project.Cfg -o flash.bin >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    [ -n "$(find . -maxdepth 1 -name '.flash.bin.*' -size +1M)" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null || fail "the merge ended before it could be stopped ($1)"
}

expect_old_outputs_only() {  # expect_old_outputs_only WHAT
  # The system removes the file once the process's handles are closed.
  for _ in $(seq 1 100); do
    [ -z "$(find . -maxdepth 1 -name '.*' -type f)" ] && break
    sleep 0.1
  done
  [ "$(cat flash.bin)" = "old image" ] || fail "the old image changed ($1)"
  [ "$(cat flash.txt)" = "old report" ] || fail "the old report changed ($1)"
  left=$(find . -maxdepth 1 -name '.*' -type f)
  [ -z "$left" ] || fail "left behind ($1): $left"
}

for attempt in 1 2 3; do
  start_merge "kill $attempt"
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  expect_old_outputs_only "kill $attempt"
done

# Wine turns SIGINT into the console's Ctrl+C event.
start_merge "Ctrl+C"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -ne 0 ] || fail "Ctrl+C ended the merge with status 0"
expect_old_outputs_only "Ctrl+C"

# And the next merge completes.
"$wine" "$windows_cli" merge project.Cfg -o flash.bin >/dev/null
[ "$(stat -c %s flash.bin)" -eq $((768 * 1024 * 1024)) ] || fail "the merge after the kills"
echo "three killed merges and one ended by Ctrl+C (status $status) left the older outputs and nothing else"
