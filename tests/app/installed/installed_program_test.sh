#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program as a Linux user gets it: installed by `cmake --install` into a
# folder only root may change, run by the ordinary user "nobody" on an X
# server of its own, closed as a window manager closes it. The automatic
# configuration then lives in the user's ~/.config/quarvel and the list
# survives from one run to the next.
#   installed_program_test.sh BUILD-DIR CLOSE-WINDOW-TOOL
# Exit status 77 (skipped) when not root or a tool is missing.
set -euo pipefail
build=$1
close_window=$2

[ "$(id -u)" -eq 0 ] || { echo "needs root to act as nobody"; exit 77; }
for tool in Xvfb setpriv; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
done
id nobody >/dev/null 2>&1 || { echo "no user nobody"; exit 77; }
nobody_group=$(id -gn nobody)

source "$(dirname "$0")/window_session.sh"
work=$(mktemp -d)
cleanup() {
  stop_x_server
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
bin=$work/prefix/bin
home=$work/home
mkdir -p "$home/fw"
head -c 100 /dev/urandom >"$home/fw/a.bin"
head -c 50 /dev/urandom >"$home/fw/b.bin"
chown -R nobody:"$nobody_group" "$home"

start_x_server "$work"

as_nobody() {
  setpriv --reuid=nobody --regid="$nobody_group" --clear-groups \
    env -i HOME="$home" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb PATH=/usr/bin:/bin "$@"
}

# Starts the installed window as nobody, closes it once it is on the screen
# and waits for the program to end.
run_window() {
  # exec keeps the process id: the window carries it as _NET_WM_PID.
  (exec setpriv --reuid=nobody --regid="$nobody_group" --clear-groups \
     env -i HOME="$home" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb PATH=/usr/bin:/bin \
     "$bin/quarvel") 2>"$work/stderr" &
  close_window_of $! "$close_window" "$work/stderr"
}

fail() { echo "FAIL: $*"; exit 1; }
cfg=$home/.config/quarvel/quarvel.Cfg
as_nobody test -w "$bin" && fail "the installed program's folder is writable for nobody"

# Without a configuration the toggle is off: closing writes nothing anywhere.
run_window
[ ! -e "$home/.config" ] || fail "a first run without the toggle wrote $home/.config"
[ ! -e "$bin/quarvel.Cfg" ] || fail "a file was written beside the installed program"

# A list kept in the user's configuration folder is loaded at start (the
# toggle is then on) and written back at close.
as_nobody mkdir -p "$(dirname "$cfg")"
as_nobody "$bin/quarvel-cli" add "$cfg" --lock --offset 0x100 "$home/fw/a.bin" >/dev/null
as_nobody "$bin/quarvel-cli" add "$cfg" "$home/fw/b.bin" >/dev/null
as_nobody "$bin/quarvel-cli" list "$cfg" >"$work/before"
before_inode=$(stat -c %i "$cfg")
run_window
[ "$(stat -c %i "$cfg")" != "$before_inode" ] || fail "the window did not write $cfg at close"
as_nobody "$bin/quarvel-cli" list "$cfg" >"$work/after"
diff -u "$work/before" "$work/after" || fail "the list changed across a run"
[ "$(stat -c %U "$cfg")" = nobody ] || fail "$cfg does not belong to the user"
[ ! -e "$bin/quarvel.Cfg" ] || fail "a file was written beside the installed program"

# And the next run finds what the window itself wrote.
window_bytes=$(sha256sum <"$cfg")
before_inode=$(stat -c %i "$cfg")
run_window
[ "$(stat -c %i "$cfg")" != "$before_inode" ] || fail "the second window run did not load $cfg"
[ "$(sha256sum <"$cfg")" = "$window_bytes" ] || fail "the window's own file changed across a run"
echo "PASS: the installed program keeps its list in $cfg"
