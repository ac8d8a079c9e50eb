#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a Debian 12 machine, builds Quarvel and then runs it or its tests.
#   tools/quarvel.sh run     install what is missing, build, start the window
#   tools/quarvel.sh test    install what is missing, build, run every test
#   tools/quarvel.sh bench   install what is missing, build, run the benchmarks
#   tools/quarvel.sh windows install the mingw-w64 cross compiler and Wine,
#                            build Qt for Windows from Debian's source once
#                            (tools/windows-qt.sh), cross-build quarvel.exe,
#                            quarvel-cli.exe and the tests, run them under Wine
#                            on a virtual display, compare the .exe's files
#                            with the Linux programs' and leave the zip
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
packages=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev librsvg2-bin
          libgtest-dev qt6-translations-l10n xvfb xauth fonts-noto-cjk
          fonts-liberation2 fonts-wine fonts-wqy-microhei zlib1g-dev libssl-dev
          help2man lintian man-db bindfs exfat-fuse exfatprogs xfsprogs gettext
          qt6-l10n-tools qt6-tools-dev srecord xdotool)
# bindfs, exfat-fuse, exfatprogs and xfsprogs: merges tried on FUSE, exFAT and
# XFS (shared blocks) mounts the tests and the benchmarks make. gettext and Qt's
# translation tools build the English texts. srecord: the source readers' tests
# and the benchmarks compare with srec_cat. librsvg2-bin: the window's cell
# images and icon are drawn from their SVG sources while building. xdotool:
# real clicks on the window under test, queued by the X server as a user's are.
# Windows builds: the compiler, zlib for Windows, GoogleTest's sources, Wine
# (64-bit only) on a virtual display to run the programs, and Debian's Qt
# tools (moc, rcc, lrelease) for the Qt built from Debian's source
# (dpkg-dev unpacks it). The Linux window the Windows one is compared with
# needs the Linux Qt; the Qt texts and fonts are those the Linux window
# uses.
if [ "$mode" = windows ]; then
  packages=(g++ cmake ninja-build pkg-config zlib1g-dev libssl-dev googletest
            g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 icoutils gettext dpkg-dev
            qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-tools-dev libgl-dev
            libgtest-dev qt6-translations-l10n xvfb xauth x11-utils librsvg2-bin fonts-wine
            fonts-liberation2 fonts-wqy-microhei)
  # Qt's source comes from the archive this machine already installs from.
  if [ -z "$(apt-cache showsrc qt6-base 2>/dev/null | head -c 1)" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    tools/windows-sources.sh | $sudo tee /etc/apt/sources.list.d/quarvel-deb-src.sources >/dev/null
    $sudo apt-get update
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ "$mode" = windows ]; then
  # Qt for Windows, built once per Qt source version into a cache outside the
  # clone (QUARVEL_QT_CACHE; /var/cache/quarvel, or ~/.cache/quarvel where
  # that cannot be made) and found there by every later run.
  if [ -z "${QUARVEL_QT_CACHE:-}" ]; then
    QUARVEL_QT_CACHE=/var/cache/quarvel
    mkdir -p "$QUARVEL_QT_CACHE" 2>/dev/null && [ -w "$QUARVEL_QT_CACHE" ] ||
      QUARVEL_QT_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/quarvel
  fi
  qt=$(tools/windows-qt.sh "$QUARVEL_QT_CACHE")
  echo "Qt for Windows: $qt"
  # The Linux programs the Windows ones are compared with, quarvel-cli and
  # the window's scripted actions: those of the test command's build where it
  # has been made (brought up to date), else built alone.
  linux=${QUARVEL_BUILD_DIR:-build}
  if [ ! -f "$linux/build.ninja" ]; then
    linux=build-linux-cli
    cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_BUILD_APP=ON \
      -DQUARVEL_BUILD_TESTS=ON -DQUARVEL_BUILD_BENCH=OFF
  fi
  cmake --build "$linux" --target quarvel-cli window_actions
  linux=$(cd "$linux" && pwd)
  # Optimised as the Linux build, without debug information: the zip's
  # programs go without it anyway, and each test program linking the static
  # Qt links in seconds less.
  cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DQUARVEL_QT_PREFIX="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQUARVEL_BUILD_APP=ON -DQUARVEL_BUILD_BENCH=OFF \
    -DQUARVEL_LINUX_CLI="$linux/src/cli/quarvel-cli" \
    -DQUARVEL_LINUX_WINDOW_ACTIONS="$linux/tests/app/window_actions"
  cmake --build build-windows
  # A virtual display for the window and its tests under Wine, for the whole
  # run: Wine's services take the display they start with, and every window
  # of the prefix goes there.
  rm -f build-windows/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>build-windows/display >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 300); do [ -s build-windows/display ] && break; sleep 0.1; done
  [ -s build-windows/display ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 build-windows/display)"
  # A Wine prefix of the build's own, set up once; no .NET or browser engine
  # asked for, and quiet.
  export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A server an earlier, interrupted run left for this prefix goes first.
  wineserver -k 2>/dev/null || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot --init </dev/null >/dev/null 2>&1 || true; fi
  # One server for the whole run, ended with it: no test starts while the
  # previous one's server is shutting down, and each program starts in a
  # tenth of a second instead of three. The set-up's server goes first. The
  # services Wine starts for its first program outlive it: started here, they
  # hold no test's output open.
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  trap 'wineserver -k 2>/dev/null || true; wineserver -w || true; kill "$xvfb" 2>/dev/null || true' EXIT
  # The tests read the programs' Chinese texts whatever this machine's
  # language (the language tests set their own). One at a time: side by side
  # they save three minutes on two cores, and put the window's tests, whose
  # waits follow a user's pace, beside whatever else Wine is running.
  QUARVEL_LANG=zh ctest --test-dir build-windows --output-on-failure --timeout 900 </dev/null
  exit
fi

build=${QUARVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"

case "$mode" in
  run)
    exec "$build/src/app/quarvel"
    ;;
  test)
    # Window tests need a display: a virtual X server with the xcb platform.
    # They read the programs' Chinese texts whatever this machine's language
    # (the language tests set their own). One at a time, as under Wine; the
    # CMake files still say which tests share the display, for `ctest -j`.
    exec xvfb-run -a -s "-screen 0 1280x1024x24" \
      env QT_QPA_PLATFORM=xcb QUARVEL_LANG=zh ctest --test-dir "$build" --output-on-failure --timeout 600
    ;;
  bench)
    exec "$build/bench/run_benchmarks.sh"
    ;;
  *)
    echo "usage: $0 run|test|bench|windows" >&2
    exit 2
    ;;
esac
