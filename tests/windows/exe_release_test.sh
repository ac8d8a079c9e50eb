#!/usr/bin/env bash
# quarvel-cli.exe as handed out: its manifest and version information read
# back from the file, and the zip with the stripped .exe, a read-me and the
# licence.
#   exe_release_test.sh WINDOWS-CLI ZIP VERSION
set -euo pipefail
windows_cli=$1
zip=$2
version=$3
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

# The zip: the .exe without debug sections, and the read-me with Windows
# line ends; the .exe from it runs.
[ -f "$zip" ] || fail "no $zip"
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
[ "$(cd "$work/unzipped" && ls | sort | tr '\n' ' ')" = "LICENSE.txt README.txt quarvel-cli.exe " ] ||
  fail "the zip holds: $(ls "$work/unzipped")"
exe=$work/unzipped/quarvel-cli.exe
! "$objdump" -h "$exe" | grep -q '\.debug' || fail "the zipped .exe keeps debug sections"
[ "$(stat -c %s "$exe")" -lt $((4 * 1024 * 1024)) ] || fail "the zipped .exe is $(stat -c %s "$exe") bytes"
wrestool -x --raw --type=24 "$exe" | grep -q longPathAware || fail "the zipped .exe lost its manifest"
grep -q $'\r$' "$work/unzipped/README.txt" || fail "README.txt has no CR LF line ends"
grep -q "quarvel-cli.exe --help" "$work/unzipped/README.txt" || fail "README.txt says nothing of --help"
grep -q "GPL-3.0-or-later" "$work/unzipped/README.txt" || fail "README.txt does not name the licence"
! grep -q -- "--strict" "$work/unzipped/README.txt" || fail "README.txt shows --strict, the default's old name"
grep -q "GNU GENERAL PUBLIC LICENSE" "$work/unzipped/LICENSE.txt" && grep -q $'\r$' "$work/unzipped/LICENSE.txt" ||
  fail "LICENSE.txt is not the licence's text with CR LF line ends"
[ "$("$wine" "$exe" --version | tr -d '\r')" = "Quarvel V$version" ] || fail "the zipped .exe does not run"
echo "manifest, version information and $(basename "$zip") as handed out"
