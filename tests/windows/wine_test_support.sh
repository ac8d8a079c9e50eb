# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run quarvel-cli.exe under Wine: the Wine
# command, a UTF-8 locale, a fresh work folder removed at the end (after
# `on_exit`, which a script may set), and `fail`.
wine=${QUARVEL_WINE:-wine}
# Wine names Unix files through the locale's character set.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all

work=$(mktemp -d)
on_exit=:
trap 'eval "$on_exit"; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "FAIL: $*"; exit 1; }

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
