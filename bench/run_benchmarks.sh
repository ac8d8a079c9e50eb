#!/usr/bin/env bash
# Runs every benchmark of the build tree this copy sits in.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/merge_bench" "$@"
"$here/rebuild_bench" "$@"
"$here/cli_bench" "$@"
"$here/cfg_load_bench" "$@"
"$here/kill_pair" "$@"
