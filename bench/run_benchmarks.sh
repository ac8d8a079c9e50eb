#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark of the build tree this copy sits in.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/merge_bench" "$@"

# copy_bench measures XFS with reflink (aligned: shared blocks; unaligned:
# copied) on a loop-mounted image made for it here, and a tmpfs, both
# removed afterwards; it needs root, loop devices and xfsprogs.
xfs_image=$(mktemp "${TMPDIR:-/tmp}/quarvel_bench_xfs.XXXXXX")
xfs_point=$xfs_image.mnt
xfs_mounted=""
tmpfs_point=$xfs_image.tmpfs
tmpfs_mounted=""
cleanup_xfs() {
  if [ -n "$xfs_mounted" ]; then umount "$xfs_point" && echo "copy_bench: unmounted and removed $xfs_point"; fi
  if [ -n "$tmpfs_mounted" ]; then umount "$tmpfs_point"; fi
  rmdir "$xfs_point" "$tmpfs_point" 2>/dev/null || true
  rm -f "$xfs_image"
}
trap cleanup_xfs EXIT
mkdir -p "$xfs_point" "$tmpfs_point"
more=()
if mount -t tmpfs -o size=6g tmpfs "$tmpfs_point" 2>/dev/null; then
  tmpfs_mounted=1
  more+=("$tmpfs_point")
fi
if truncate -s 7G "$xfs_image" && mkfs.xfs -q -f "$xfs_image" >/dev/null 2>&1 &&
   mount -o loop "$xfs_image" "$xfs_point" 2>/dev/null; then
  xfs_mounted=1
  echo "copy_bench: mounted a 7 GiB XFS image (reflink) on $xfs_point for the run"
  "$here/copy_bench" "${1:-}" "$xfs_point" "${more[@]}" "$xfs_point"
else
  echo "copy_bench: this machine cannot mount XFS on a loop device (needs root, loop devices, xfsprogs)"
  "$here/copy_bench" "${1:-}"
fi
"$here/rebuild_bench" "$@"
"$here/cli_bench" "$@"
"$here/cfg_load_bench" "$@"
"$here/source_read_bench" "$@"
"$here/record_source_bench" "$@"
"$here/record_bench" "$@"
"$here/kill_pair" "$@"
if [ -x "$here/memory_map_bench" ]; then
  if [ -n "${DISPLAY:-}" ]; then
    "$here/memory_map_bench"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$here/memory_map_bench"
  fi
fi
