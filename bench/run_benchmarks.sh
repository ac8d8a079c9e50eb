#!/usr/bin/env bash
# Runs every benchmark of the build tree this copy sits in.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/merge_bench" "$@"
"$here/rebuild_bench" "$@"
"$here/cli_bench" "$@"
"$here/cfg_load_bench" "$@"
"$here/kill_pair" "$@"
if [ -x "$here/memory_map_bench" ]; then
  if [ -n "${DISPLAY:-}" ]; then
    "$here/memory_map_bench"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$here/memory_map_bench"
  fi
fi
