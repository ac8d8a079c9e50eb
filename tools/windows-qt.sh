#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the static Qt for Windows the window is cross-built with, from
# Debian's own qt6-base source, once per source version, into a cache outside
# the clone; prints the cache's prefix. A later run finds it there and builds
# nothing.
#   tools/windows-qt.sh [CACHE]   CACHE: /var/cache/quarvel unless given
#                                 (or QUARVEL_QT_CACHE)
# Needs the deb-src entries and packages tools/quarvel.sh windows sets up.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-${QUARVEL_QT_CACHE:-/var/cache/quarvel}}
jobs=${QUARVEL_QT_JOBS:-$(nproc)}

version=$(apt-cache showsrc qt6-base | sed -n 's/^Version: //p' | sort -V | tail -n 1)
[ -n "$version" ] || { echo "windows-qt: apt knows no source of qt6-base (deb-src entry missing?)" >&2; exit 1; }
# Only what the window and its tests use: Core, Gui, Widgets and Test, the
# Windows platform plugin and style. The +dfsg source has no
# src/3rdparty/wintab, hence no tablet events; the Windows platform plugin of
# 6.4 does not compile without OpenGL, which it loads at run time, and does
# not link without Direct2D, whose switch also builds the DirectWrite font
# database the plugin refers to. Left out as well, since nothing of Quarvel
# uses them and no other part of the toolkit it links needs them: Direct2D's
# own platform plugin, graphics views, MDI areas, the calendar, colour and
# font dialogs, wizards, undo views, PDF, ODF and Markdown text. The
# third-party libraries are Qt's bundled copies, never the build machine's.
options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_pkg_config=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
  -DFEATURE_androiddeployqt=OFF -DFEATURE_direct2d1_1=OFF
  -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF -DFEATURE_mdiarea=OFF
  -DFEATURE_calendarwidget=OFF -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF
  -DFEATURE_wizard=OFF -DFEATURE_undoview=OFF -DFEATURE_pdf=OFF
  -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF)
# The cache is keyed by the source version and by the options and compilers
# it was built with, so that a machine holding a Qt built otherwise builds
# this one.
key=$( { printf '%s\n' "${options[@]}"; cat "$here/cmake/mingw-w64.cmake"; } | sha256sum | cut -c 1-12)
prefix="$cache/qt-$version-mingw-$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
# Two runs on one machine build it once: the second waits for the first.
mkdir -p "$cache"
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$prefix.build"
rm -rf "$work" "$prefix"
mkdir -p "$work/src" "$prefix"
log="$work/build.log"
{
  cd "$work/src"
  apt-get source --download-only "qt6-base=$version"
  # Debian's patches (security fixes among them) applied as for its own build.
  dpkg-source -x qt6-base_*.dsc qtbase
  # The cross compilers' settings, kept with the Qt they built: Qt's installed
  # CMake files name the toolchain file they were configured with.
  cp "$here/cmake/mingw-w64.cmake" "$prefix/mingw-w64.cmake"
  cmake -S "$work/src/qtbase" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${options[@]}"
  cmake --build "$work/build" --parallel "$jobs"
  cmake --install "$work/build"
  # The licence texts go into the zip beside the programs: Qt's own, and
  # those of the libraries Qt bundles that the programs link in (the Linux,
  # Android, WebAssembly, Vulkan, JPEG and Markdown parts are not built).
  mkdir -p "$prefix/licenses/3rdparty"
  cp "$work/src/qtbase/LICENSES/"{LGPL-3.0-only,GPL-2.0-only,GPL-3.0-only,Qt-GPL-exception-1.0}.txt \
     "$prefix/licenses/"
  (
    cd "$work/src/qtbase/src/3rdparty"
    for lib in blake2 double-conversion easing freetype harfbuzz-ng icc libpng pcre2 \
               pixman rfc6234 sha3 tinycbor zlib; do
      for text in "$lib"/*; do
        case "${text##*/}" in
          *LICEN[CS]E*|COPYING*) cp "$text" "$prefix/licenses/3rdparty/$lib-${text##*/}" ;;
        esac
      done
    done
  )
  echo "$version" >"$prefix/.complete"
} >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "windows-qt: failed, see $log" >&2; exit 1; }
rm -rf "$work"
echo "$prefix"
