# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run the Windows programs under Wine: the Wine
# command, a UTF-8 locale, a fresh work folder removed at the end (after
# `on_exit`, which a script may set), `fail`, and the source files the
# parity tests give both systems.
wine=${QUARVEL_WINE:-wine}
# Wine names Unix files through the locale's character set.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all

work=$(mktemp -d)
on_exit=:
trap 'eval "$on_exit"; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "FAIL: $*"; exit 1; }

# The same source files in $work/linux and $work/windows: a boot loader, a
# Chinese name in a folder, a name with a space, a file that runs into the
# locked one, an empty one.
make_parity_sources() {
  local side
  for side in linux windows; do
    mkdir -p "$work/$side/固件"
    (
      cd "$work/$side"
      head -c 3000 /dev/zero | tr '\0' '\132' >boot.bin
      printf 'app-%.0s' $(seq 1 900) >"固件/应用程序.bin"
      printf 'calibration data\n' >"cal data.bin"
      head -c 70000 /dev/zero | tr '\0' '\245' >big.bin
      : >empty.bin
    )
  done
}

# Wine starts the program before any step of a test counts. A start Wine
# fails says why, with Wine's own messages, and is tried again after a pause:
# what a step then finds is the program's doing, not the emulator's.
wine_starts() {  # wine_starts EXE
  local try
  for try in 1 2 3; do
    local status=0
    "$wine" "$1" --version >"$work/start.out" 2>"$work/start.err" </dev/null || status=$?
    [ "$status" -ne 0 ] || { rm -f "$work/start.out" "$work/start.err"; return 0; }
    echo "Wine did not start $1 (try $try, status $status). It printed:"
    cat "$work/start.out" "$work/start.err"
    echo "Once more with Wine's errors and module loading shown:"
    WINEDEBUG=err+all,warn+module "$wine" "$1" --version </dev/null 2>&1 | head -c 4000 || true
    sleep 2
  done
  fail "Wine does not start $1"
}
[ -z "${windows_cli:-}" ] || wine_starts "$windows_cli"
