#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quarvel-cli.exe under Wine against the Linux quarvel-cli: the same commands
# on the same files (relative paths) give the same configuration, image,
# report and map bytes, the same exit status and the same printed text (the
# Windows program ends its lines with CR LF, as Windows programs do).
#   cli_parity_test.sh LINUX-CLI WINDOWS-CLI
set -euo pipefail
linux_cli=$1
windows_cli=$2
. "$(dirname "$0")/wine_test_support.sh"

make_parity_sources

run() {  # run SIDE ARGS...: one command, its status and output kept per step
  local side=$1; shift
  local out=$work/$side.out
  local status=0
  if [ "$side" = linux ]; then
    (cd "$work/linux" && "$linux_cli" "$@") >"$out" 2>"$work/$side.err" || status=$?
  else
    (cd "$work/windows" && "$wine" "$windows_cli" "$@") >"$out" 2>"$work/$side.err" ||
      status=$?
    sed -i 's/\r$//' "$out" "$work/$side.err"
    # Wine's own notes on its start-up are not the program's output, but
    # they say why a program did not start.
    sed -i.wine '/^wine: \|^[0-9a-f]*:err:\|^[0-9a-f]*:fixme:/d' "$work/$side.err"
  fi
  echo "$status" >"$work/$side.status"
}

step=0
both() {  # both ARGS...: the command on each side; everything must agree
  step=$((step + 1))
  run linux "$@"
  run windows "$@"
  local what="step $step: quarvel-cli $*"
  cmp -s "$work/linux.status" "$work/windows.status" || {
    echo "--- Linux:"; cat "$work/linux.out" "$work/linux.err" | head -c 4000
    echo "--- Windows, with Wine's own lines:"; cat "$work/windows.out" "$work/windows.err.wine" | head -c 4000
    fail "$what: exit status $(cat "$work/linux.status") on Linux, $(cat "$work/windows.status") on Windows"
  }
  cmp -s "$work/linux.out" "$work/windows.out" ||
    { diff "$work/linux.out" "$work/windows.out" | head -20; fail "$what: printed text differs"; }
  cmp -s "$work/linux.err" "$work/windows.err" ||
    { diff "$work/linux.err" "$work/windows.err" | head -20; fail "$what: messages differ"; }
  # Every file either side has, byte for byte.
  diff -r "$work/linux" "$work/windows" >"$work/diff" ||
    { head -20 "$work/diff"; fail "$what: the folders differ"; }
}

both --version
both add project.Cfg boot.bin "固件/应用程序.bin" "cal data.bin"
both add project.Cfg --offset 0x8000 --lock big.bin
both add project.Cfg empty.bin
both list project.Cfg
both list project.Cfg --json
both rebuild project.Cfg
both merge project.Cfg -o flash.bin
both merge project.Cfg -o flash.bin --fill 0x00 --insert
both merge project.Cfg -o "输出/镜像.bin" --json
mkdir -p "$work/linux/输出" "$work/windows/输出"
both merge project.Cfg -o "输出/镜像.bin" --json
both merge project.Cfg -o flash.hex --format ihex --base 0x08000000 --json
both merge project.Cfg -o flash.srec --format srec --base 0x08000000 --sparse --pad-to 0x08020000
both merge project.Cfg -o flash.s19 --base 128M --pad-to 128M+1 --json
both merge project.Cfg -o flash.s19 --base 128M --pad-to 131200k --json
# Names relative to a configuration in a folder below; files merged without
# a configuration; a list of files with one refused; overlapping and
# out-of-range values.
both add "固件/sub.Cfg" "固件/应用程序.bin" boot.bin
both list "固件/sub.Cfg" --json
both merge "固件/sub.Cfg" -o sub.hex --json
both merge -o pairs.bin 0x1000 boot.bin 8k "cal data.bin" empty.bin --save-config "固件/pairs.Cfg" --json
both merge "固件/pairs.Cfg" -o pairs-again.bin
both add project.Cfg --offset 64k big.bin gone.bin "固件"
both merge -o overlap.bin 0 boot.bin 0x100 "cal data.bin"
both merge -o overlap.bin --allow-overlap 0 boot.bin 0x100 "cal data.bin"
both merge project.Cfg -o fill.bin --fill 256
both map project.Cfg -o map.svg
both map project.Cfg -o map-insert.svg --insert
# Names as a Windows user types them. A relative path with "\" is stored
# with "/": the Linux program merges the .Cfg the Windows one wrote.
run windows add typed.Cfg '固件\应用程序.bin' '.\cal data.bin'
[ "$(cat "$work/windows.status")" -eq 0 ] || fail "add with \\ in the paths: $(cat "$work/windows.err")"
cp "$work/windows/typed.Cfg" "$work/linux/typed.Cfg"
both list typed.Cfg --json
grep -Fq '"path": "固件/应用程序.bin"' "$work/linux.out" || fail "typed \\ stored as it was: $(cat "$work/linux.out")"
grep -Fq '"path": "./cal data.bin"' "$work/linux.out" || fail "typed .\\ stored as it was: $(cat "$work/linux.out")"
both merge typed.Cfg -o typed.bin --json
# A drive-relative name is stored as the full path it names.
run windows add drive.Cfg 'Z:boot.bin'
run windows list drive.Cfg --json
grep -Fq '"path": "Z:\\' "$work/windows.out" || fail "Z:boot.bin not stored whole: $(cat "$work/windows.out")"
rm "$work/windows/drive.Cfg"
# A target ending in a dot or blank: Windows drops it, and so the image and
# its report are one pair under the name Windows gives them.
run windows merge project.Cfg -o 'dotted.bin. '
[ "$(cat "$work/windows.status")" -eq 0 ] || fail "merge -o 'dotted.bin. ': $(cat "$work/windows.err")"
[ -f "$work/windows/dotted.bin" ] && [ -f "$work/windows/dotted.txt" ] ||
  fail "merge -o 'dotted.bin. ' wrote $(cd "$work/windows" && ls dotted*)"
rm "$work/windows/dotted.bin" "$work/windows/dotted.txt"
# Every name Windows keeps for a device, the superscript digits' too.
for device in 'COM¹' 'lpt³.bin' 'sub\COM².hex'; do
  run windows add project.Cfg "$device"
  [ "$(cat "$work/windows.status")" -eq 1 ] && grep -q '是设备，不是普通文件' "$work/windows.err" ||
    fail "add $device: status $(cat "$work/windows.status"), $(cat "$work/windows.err")"
done
diff -r "$work/linux" "$work/windows" >"$work/diff" || { head -20 "$work/diff"; fail "the folders differ"; }

# Refusals: the configuration as the target, a report that is the
# configuration, a source gone, an image over its padding.
both merge project.Cfg -o project.Cfg
cp "$work/linux/project.Cfg" "$work/linux/notes.txt"
cp "$work/windows/project.Cfg" "$work/windows/notes.txt"
both merge notes.txt -o notes.bin
both merge project.Cfg -o small.bin --pad-to 0x100
rm "$work/linux/cal data.bin" "$work/windows/cal data.bin"
both merge project.Cfg -o gone.bin
both merge project.Cfg -o gone.bin --allow-missing
both merge project.Cfg -o bad.hex --format ihex --base 0xFFFFFF00
both rebuild missing.Cfg
both frobnicate

# Beyond the messages: nothing half-written was left on either side, and
# the outputs are there.
for f in project.Cfg flash.bin flash.txt "输出/镜像.bin" "输出/镜像.txt" flash.hex flash.srec map.svg gone.bin; do
  [ -s "$work/windows/$f" ] || fail "no $f"
done
leftovers=$(find "$work/windows" -name '.*' -type f | wc -l)
[ "$leftovers" -eq 0 ] || fail "hidden files left: $(find "$work/windows" -name '.*' -type f)"
echo "quarvel-cli.exe and quarvel-cli agree on $step commands"
