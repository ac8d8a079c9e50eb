#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user gets it: packed by cpack from this build tree,
# checked by lintian, installed from the file with apt-get, run from /usr/bin,
# then removed, which happens too when a step fails.
#   package_test.sh BUILD-DIR CPACK BUILT-CLI CLOSE-WINDOW-TOOL
# Exit status 77 (skipped) when not root, a tool is missing or a quarvel
# package was installed before (it is left alone).
set -euo pipefail
build=$1
cpack=$2
built_cli=$3
close_window=$4

[ "$(id -u)" -eq 0 ] || { echo "needs root to install a package"; exit 77; }
for tool in apt-get dpkg dpkg-deb dpkg-query "$cpack" Xvfb; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
done
# Set up by tools/quarvel.sh: a package test without them would pass unchecked.
for tool in lintian man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/quarvel.sh test installs it)"; exit 1; }
done
source "$(dirname "$0")/../app/installed/window_session.sh"

# Anything but not-installed or left-over configuration files.
package_state() {
  local state
  state=$(dpkg-query -W -f='${db:Status-Status}' quarvel 2>/dev/null) || state=not-installed
  echo "${state:-not-installed}"
}
case $(package_state) in
  not-installed | config-files) ;;
  *) echo "a quarvel package is installed on this machine; remove it to run this test"; exit 77 ;;
esac

work=$(mktemp -d)
# apt's download user reads the .deb from here.
chmod 755 "$work"
cleanup() {
  if [ "$(package_state)" != not-installed ]; then
    dpkg --purge quarvel >/dev/null || echo "could not remove the package: dpkg --purge quarvel"
  fi
  stop_x_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() { echo "FAIL: $*"; exit 1; }

(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
debs=("$work"/pkg/quarvel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -l "$work/pkg"; fail "cpack made no single quarvel_*.deb"; }
deb=${debs[0]}

# Debian's own checks of the package: no error, no warning.
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian finds errors or warnings"; }

# The fields, and the dependencies dpkg-shlibdeps found next to those listed by
# hand: without them apt would install a window that cannot start. The fonts
# that keep texts in their boxes are needed; the large Chinese face and the
# toolkit's translations only recommended.
[ "$(dpkg-deb -f "$deb" Package)" = quarvel ] || fail "package name"
version=$(dpkg-deb -f "$deb" Version)
names_of() { dpkg-deb -f "$deb" "$1" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//'; }
names_of Depends >"$work/depends"
names_of Recommends >"$work/recommends"
for name in libqt6widgets6 libqt6gui6 libqt6core6 zlib1g libssl3 libstdc++6 libgcc-s1 libc6 \
            fonts-wqy-microhei fonts-liberation2 fonts-wine; do
  grep -Fqx "$name" "$work/depends" || fail "Depends lacks $name: $(dpkg-deb -f "$deb" Depends)"
done
# The window paints its map and images itself: no SVG renderer.
! grep -Fqx libqt6svg6 "$work/depends" || fail "Depends still lists libqt6svg6"
for name in fonts-noto-cjk qt6-translations-l10n; do
  grep -Fqx "$name" "$work/recommends" || fail "Recommends lacks $name"
  ! grep -Fqx "$name" "$work/depends" || fail "$name is a hard dependency"
done
for field in Maintainer Description Section Priority Architecture; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done

files=(/usr/bin/quarvel /usr/bin/quarvel-cli /usr/share/applications/quarvel.desktop
       /usr/share/icons/hicolor/scalable/apps/quarvel.svg
       /usr/share/doc/quarvel/copyright /usr/share/doc/quarvel/changelog.gz
       /usr/share/man/man1/quarvel.1.gz /usr/share/man/man1/quarvel-cli.1.gz)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$work/contents"
printf '%s\n' "${files[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/contents" || fail "the package holds other files than the expected ones"

# The set-up installs every dependency, so apt installs the package alone: no
# download, and nothing else stays behind when it is removed.
apt-get install -s --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install -s $deb"; }
others=$(awk '$1 == "Inst" && $2 != "quarvel" { print $2 }' "$work/apt.log" | tr '\n' ' ')
[ -z "$others" ] || fail "installing the package would also install: $others(run the set-up first)"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install $deb"; }
[ "$(package_state)" = installed ] || fail "quarvel is $(package_state) after apt-get install"

dpkg -L quarvel >"$work/listed"
for f in "${files[@]}"; do
  grep -qx "$f" "$work/listed" || fail "dpkg -L quarvel does not list $f"
  [ -f "$f" ] || fail "$f is not installed"
done
[ -x /usr/bin/quarvel ] && [ -x /usr/bin/quarvel-cli ] || fail "the programs are not executable"
# Both load the system's libcrypto and C++ runtime, which its security
# updates reach, rather than carrying copies of their own.
for program in /usr/bin/quarvel /usr/bin/quarvel-cli; do
  for library in libcrypto.so.3 libstdc++.so.6 libgcc_s.so.1; do
    readelf -d "$program" | grep -Fq "Shared library: [$library]" || fail "$program does not load $library"
  done
done

[ "$(/usr/bin/quarvel-cli --version)" = "Quarvel V$version" ] ||
  fail "installed quarvel-cli --version prints '$(/usr/bin/quarvel-cli --version)', package is $version"

# The same small list merged by the installed and by the built program, each in
# a folder of its own with the same relative names: every file they write
# must be equal byte for byte.
head -c 300 /dev/urandom >"$work/a.bin"
head -c 77 /dev/urandom >"$work/b.bin"
merge_in() {
  local dir=$1 cli=$2
  mkdir "$dir"
  cp "$work/a.bin" "$work/b.bin" "$dir/"
  (cd "$dir" &&
   "$cli" add flash.Cfg --lock --offset 0x40 a.bin >/dev/null &&
   "$cli" add flash.Cfg b.bin >/dev/null &&
   "$cli" merge flash.Cfg -o flash.bin --fill 0xA5 --strict) || fail "$cli: merge in $dir"
}
merge_in "$work/installed" /usr/bin/quarvel-cli
merge_in "$work/built" "$built_cli"
[ "$(stat -c %s "$work/installed/flash.bin")" -eq 441 ] || fail "installed merge: image size"
for f in flash.Cfg flash.bin flash.txt; do
  cmp "$work/installed/$f" "$work/built/$f" || fail "$f differs between installed and built quarvel-cli"
done

# The manual page of quarvel-cli names every command and option its --help
# texts name.
man -P cat quarvel-cli >"$work/man.txt" 2>"$work/man.err" || { cat "$work/man.err"; fail "man quarvel-cli"; }
man -P cat quarvel >/dev/null 2>&1 || fail "man quarvel"
commands=$(/usr/bin/quarvel-cli --help | awk '/^commands:/ { on = 1; next } on && /^$/ { exit }
                                               on && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || fail "quarvel-cli --help lists no commands"
{
  /usr/bin/quarvel-cli --help
  for command in $commands; do /usr/bin/quarvel-cli "$command" --help; done
} | grep -o -- '--[a-z][a-z-]*' | sort -u >"$work/options"
while read -r option; do
  grep -Fq -- "$option" "$work/man.txt" || fail "man quarvel-cli does not show $option"
done <"$work/options"
for command in $commands; do
  grep -Fq "quarvel-cli $command" "$work/man.txt" || fail "man quarvel-cli does not show $command"
done

# The installed window started by root, with the automatic configuration on
# (its file exists): the list is written back to root's configuration folder,
# never beside the program in /usr/bin, which root could write to.
mkdir -p "$work/root/.config/quarvel"
cfg=$work/root/.config/quarvel/quarvel.Cfg
/usr/bin/quarvel-cli add "$cfg" "$work/a.bin" >/dev/null
before_inode=$(stat -c %i "$cfg")
start_x_server "$work"
(exec env -u XDG_CONFIG_HOME HOME="$work/root" QT_QPA_PLATFORM=xcb /usr/bin/quarvel) 2>"$work/window.log" &
close_window_of $! "$close_window" "$work/window.log"
[ "$(stat -c %i "$cfg")" != "$before_inode" ] || fail "root's window did not write $cfg at close"
[ ! -e /usr/bin/quarvel.Cfg ] || { rm -f /usr/bin/quarvel.Cfg; fail "root's window wrote /usr/bin/quarvel.Cfg"; }

DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=120 quarvel \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove quarvel"; }
case $(package_state) in
  not-installed | config-files) ;;
  *) fail "quarvel is $(package_state) after apt-get remove" ;;
esac
for f in "${files[@]}"; do
  [ ! -e "$f" ] || fail "$f is left after apt-get remove"
done
echo "PASS: quarvel $version installs from its .deb, merges as the built quarvel-cli and is removed"
