#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The programs as handed out: their manifests, version information and the
# window's icon read back from the files, and the zip with the stripped
# .exe files, a read-me and the licence texts; the unpacked programs run, the
# window on the check's display.
#   exe_release_test.sh WINDOWS-CLI ZIP VERSION [WINDOW]
set -euo pipefail
windows_cli=$1
zip=$2
version=$3
window=${4:-}
. "$(dirname "$0")/wine_test_support.sh"
command -v wrestool >/dev/null || fail "wrestool is missing (tools/quarvel.sh windows installs icoutils)"
objdump=x86_64-w64-mingw32-objdump

# The manifest: no elevation, Windows 10 and 11, long paths, UTF-8 as the
# narrow code page.
wrestool -x --raw --type=24 "$windows_cli" >"$work/manifest.xml"
for wanted in 'requestedExecutionLevel level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
              '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
              '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>'; do
  grep -Fq "$wanted" "$work/manifest.xml" || fail "the manifest lacks $wanted"
done
# The version information: its strings are UTF-16, read here without the
# zero bytes.
wrestool -x --raw --type=16 "$windows_cli" | tr -d '\0' >"$work/version"
for wanted in "ProductNameQuarvel" "ProductVersion$version" "FileVersion$version" \
              "OriginalFilenamequarvel-cli.exe" "FileDescriptionQuarvel command-line merger"; do
  grep -aFq "$wanted" "$work/version" || fail "the version information lacks $wanted"
done

if [ -n "$window" ]; then
  # The window: the system's visual styles (common controls 6), no
  # elevation; its own version information; the icon at five sizes.
  wrestool -x --raw --type=24 "$window" >"$work/window-manifest.xml"
  for wanted in 'requestedExecutionLevel level="asInvoker" uiAccess="false"' \
                'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
    grep -Fq "$wanted" "$work/window-manifest.xml" || fail "the window's manifest lacks $wanted"
  done
  wrestool -x --raw --type=16 "$window" | tr -d '\0' >"$work/window-version"
  for wanted in "ProductNameQuarvel" "FileVersion$version" "OriginalFilenamequarvel.exe"; do
    grep -aFq "$wanted" "$work/window-version" || fail "the window's version information lacks $wanted"
  done
  wrestool -x --type=14 --name=MAINICON "$window" >"$work/quarvel.ico"
  sizes=$(icotool -l "$work/quarvel.ico" | sed -n 's/.*--width=\([0-9]*\).*--bit-depth=32.*/\1/p' |
          sort -n | tr '\n' ' ')
  [ "$sizes" = "32 48 64 96 128 " ] || fail "the window's icon has the 32-bit sizes $sizes"
fi

# The zip: the .exe files without debug sections and needing no DLL beside
# them, the read-me with Windows line ends, the licence texts; the programs
# from it run.
[ -f "$zip" ] || fail "no $zip"
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
expected="LICENSE.txt README.txt quarvel-cli.exe "
[ -z "$window" ] || expected="LICENSE.txt README.txt licenses quarvel-cli.exe quarvel.exe "
[ "$(cd "$work/unzipped" && ls | sort | tr '\n' ' ')" = "$expected" ] ||
  fail "the zip holds: $(ls "$work/unzipped")"
grep -q "GNU GENERAL PUBLIC LICENSE" "$work/unzipped/LICENSE.txt" && grep -q $'\r$' "$work/unzipped/LICENSE.txt" ||
  fail "LICENSE.txt is not the licence's text with CR LF line ends"
grep -q "GPL-3.0-or-later" "$work/unzipped/README.txt" || fail "README.txt does not name the licence"
! grep -q -- "--strict" "$work/unzipped/README.txt" || fail "README.txt shows --strict, the default's old name"
for exe in "$work"/unzipped/*.exe; do
  ! "$objdump" -h "$exe" | grep -q '\.debug' || fail "the zipped $(basename "$exe") keeps debug sections"
  # Only the system's own libraries.
  dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' |
         grep -v -E '^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|imm32|winmm|ws2_32|uxtheme|dwmapi|version|shlwapi|uuid|setupapi|netapi32|userenv|wtsapi32|mpr|bcrypt|d3d9|dxgi|d3d11|d2d1|dwrite|shcore|authz|msvcrt|rpcrt4|winspool\.drv|comctl32|api-ms-win-[a-z0-9-]*)\.dll$' || true)
  [ -z "$dlls" ] || fail "$(basename "$exe") needs $dlls beside it"
done
exe=$work/unzipped/quarvel-cli.exe
[ "$(stat -c %s "$exe")" -lt $((4 * 1024 * 1024)) ] || fail "the zipped .exe is $(stat -c %s "$exe") bytes"
wrestool -x --raw --type=24 "$exe" | grep -q longPathAware || fail "the zipped .exe lost its manifest"
grep -q $'\r$' "$work/unzipped/README.txt" || fail "README.txt has no CR LF line ends"
grep -q "quarvel-cli.exe --help" "$work/unzipped/README.txt" || fail "README.txt says nothing of --help"
[ "$("$wine" "$exe" --version | tr -d '\r')" = "Quarvel V$version" ] || fail "the zipped .exe does not run"

if [ -n "$window" ]; then
  for text in LGPL-3.0-only.txt GPL-3.0-only.txt GPL-2.0-only.txt; do
    [ -s "$work/unzipped/licenses/Qt/$text" ] || fail "the zip lacks Qt's $text"
  done
  grep -q "quarvel.exe" "$work/unzipped/README.txt" || fail "README.txt says nothing of quarvel.exe"
  # The unpacked window starts, shows its window and ends when asked to
  # close, as the title bar's close button asks.
  [ -n "${DISPLAY:-}" ] || fail "no display for the window"
  (cd "$work/unzipped" && "$wine" quarvel.exe) >"$work/window.out" 2>&1 &
  started=$!
  on_exit='kill $started 2>/dev/null || true'
  for _ in $(seq 200); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Quarvel V1.1": ("quarvel.exe"' && break
    sleep 0.1
  done
  xwininfo -root -tree | grep -q '"Quarvel V1.1": ("quarvel.exe"' ||
    { cat "$work/window.out"; fail "the unpacked quarvel.exe shows no window"; }
  "$wine" taskkill /im quarvel.exe >/dev/null 2>&1 || true
  status=0
  wait "$started" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/window.out"; fail "the unpacked quarvel.exe ended with $status"; }
  [ ! -e "$work/unzipped/quarvel.Cfg" ] || fail "the window wrote its automatic configuration unasked"
fi
echo "manifests, version information, icon and $(basename "$zip") as handed out"
