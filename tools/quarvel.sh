#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Quarvel and then runs it or its tests.
#   tools/quarvel.sh run     install what is missing, build, start the window
#   tools/quarvel.sh test    install what is missing, build, run every test
#   tools/quarvel.sh bench   install what is missing, build, run the benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libgl-dev
          libgtest-dev qt6-translations-l10n xvfb xauth fonts-noto-cjk
          fonts-liberation2 fonts-wine fonts-wqy-microhei zlib1g-dev libssl-dev)
# The command-line benchmark also compares with srec_cat.
if [ "$mode" = bench ]; then packages+=(srecord); fi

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

build=${QUARVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"

case "$mode" in
  run)
    exec "$build/src/app/quarvel"
    ;;
  test)
    # Window tests need a display: a virtual X server with the xcb platform.
    exec xvfb-run -a -s "-screen 0 1280x1024x24" \
      env QT_QPA_PLATFORM=xcb ctest --test-dir "$build" --output-on-failure --timeout 600
    ;;
  bench)
    exec "$build/bench/run_benchmarks.sh"
    ;;
  *)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
