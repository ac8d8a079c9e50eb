# SPDX-License-Identifier: GPL-3.0-or-later
# Shell helpers for tests that run an installed window on an X server of
# their own and close it as a window manager's close button does. Sourced;
# the caller's EXIT trap calls stop_x_server.

# Starts an X server that lets any local user in and does not reset when its
# last client leaves (a start racing that reset fails); exports DISPLAY.
#   start_x_server WORK-DIR
start_x_server() {
  Xvfb -displayfd 4 -ac -noreset -nolisten tcp -screen 0 1280x1024x24 4>"$1/display" >/dev/null 2>&1 &
  xserver_pid=$!
  local i
  for i in $(seq 200); do
    grep -q '^[0-9]' "$1/display" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^[0-9]' "$1/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=:$(head -n1 "$1/display")
}

stop_x_server() {
  if [ -n "${xserver_pid:-}" ]; then
    kill "$xserver_pid" 2>/dev/null && wait "$xserver_pid" 2>/dev/null
  fi
  return 0
}

# Closes the window of process PID once it is on the screen, waits for the
# program to end and fails unless it ended by itself with status 0.
#   close_window_of PID CLOSE-WINDOW-TOOL STDERR-FILE
close_window_of() {
  local pid=$1 close_window=$2 stderr=$3 i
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
    cat "$stderr"
    exit 1
  fi
  local status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL: quarvel ended with status $status"
    cat "$stderr"
    exit 1
  fi
}
