#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quarvel-cli.exe started many times at once, as a build that runs jobs in
# parallel does: adds to one configuration keep every row, and merges into one
# target leave an image and a report of the same merge and nothing else.
#   cli_parallel_test.sh WINDOWS-CLI
set -euo pipefail
windows_cli=$1
. "$(dirname "$0")/wine_test_support.sh"
cd "$work"

runs=16
for i in $(seq 1 $runs); do head -c $((100 + i)) /dev/zero >"f$i.bin"; done
pids=()
for i in $(seq 1 $runs); do "$wine" "$windows_cli" add p.Cfg "f$i.bin" & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid" || fail "an add failed"; done
"$wine" "$windows_cli" list p.Cfg --json | tr -d '\r' >list.json
[ "$(grep -o '"row": ' list.json | wc -l)" -eq $runs ] || { cat list.json; fail "rows were lost"; }
for i in $(seq 1 $runs); do grep -q "\"path\": \"f$i.bin\"" list.json || fail "f$i.bin is missing"; done

# Each merge's image is one letter throughout and its own length; its report
# names its own source only.
mkdir out
for k in 0 1 2 3 4 5; do
  letter=$(printf "\\$(printf '%03o' $((97 + k)))")
  head -c $((65536 + k * 256)) /dev/zero | tr '\0' "$letter" >"s$k.bin"
  "$wine" "$windows_cli" add "c$k.Cfg" "s$k.bin" >/dev/null
done
for round in 1 2 3; do
  pids=()
  for k in 0 1 2 3 4 5; do "$wine" "$windows_cli" merge "c$k.Cfg" -o out/t.bin & pids+=($!); done
  for pid in "${pids[@]}"; do wait "$pid" || fail "a merge failed (round $round)"; done
  first=$(head -c 1 out/t.bin)
  k=$(( $(printf '%d' "'$first") - 97 ))
  cmp -s out/t.bin "s$k.bin" || fail "round $round: the image is no single merge's"
  for other in 0 1 2 3 4 5; do
    if grep -q "s$other.bin" out/t.txt; then named=yes; else named=no; fi
    [ "$named" = "$([ "$other" -eq "$k" ] && echo yes || echo no)" ] ||
      fail "round $round: image of s$k.bin, report naming s$other.bin: $named"
  done
  [ "$(ls -A out | tr '\n' ' ')" = "t.bin t.txt " ] || fail "round $round: out holds $(ls -A out)"
done
echo "$runs parallel adds kept every row; parallel merges left matching pairs"
