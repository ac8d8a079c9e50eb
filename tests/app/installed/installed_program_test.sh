#!/usr/bin/env bash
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

work=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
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

# An X server that lets any local user in and does not reset when its last
# client leaves (a start racing that reset fails); it writes its display number.
Xvfb -displayfd 4 -ac -noreset -nolisten tcp -screen 0 1280x1024x24 4>"$work/display" >/dev/null 2>&1 &
xpid=$!
for i in $(seq 200); do
  grep -q '^[0-9]' "$work/display" 2>/dev/null && break
  sleep 0.1
done
grep -q '^[0-9]' "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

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
  local pid=$!
  local i
  for i in $(seq 200); do
    "$close_window" "$pid" "Quarvel" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  for i in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    echo "FAIL: the window did not close (a box left open?)"
    cat "$work/stderr"
    exit 1
  fi
  local status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL: quarvel ended with status $status"
    cat "$work/stderr"
    exit 1
  fi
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
