#!/usr/bin/env bash
# The Debian package as a user gets it: packed by cpack from this build tree,
# installed from the file with apt-get, run from /usr/bin, then removed, which
# happens too when a step fails.
#   package_test.sh BUILD-DIR CPACK BUILT-CLI
# Exit status 77 (skipped) when not root, a tool is missing or a quarvel
# package was installed before (it is left alone).
set -euo pipefail
build=$1
cpack=$2
built_cli=$3

[ "$(id -u)" -eq 0 ] || { echo "needs root to install a package"; exit 77; }
for tool in apt-get dpkg dpkg-deb dpkg-query "$cpack"; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
done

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

# The fields, and the dependencies dpkg-shlibdeps found next to those listed by
# hand: without them apt would install a window that cannot start.
[ "$(dpkg-deb -f "$deb" Package)" = quarvel ] || fail "package name"
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' >"$work/depends"
for name in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 libssl3 zlib1g libstdc++6 libc6 \
            fonts-wqy-microhei fonts-noto-cjk fonts-liberation2 fonts-wine qt6-translations-l10n; do
  grep -Fqx "$name" "$work/depends" || fail "Depends lacks $name: $depends"
done
for field in Maintainer Description Section Priority Architecture; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done

files=(/usr/bin/quarvel /usr/bin/quarvel-cli /usr/share/applications/quarvel.desktop
       /usr/share/icons/hicolor/scalable/apps/quarvel.svg)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort >"$work/contents"
printf '%s\n' "${files[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/contents" || fail "the package holds other files than the four"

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

# The installed window starts (libraries and plugins resolve) and stays up.
mkdir "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen \
  /usr/bin/quarvel >"$work/window.log" 2>&1 &
window=$!
sleep 2
kill -0 "$window" 2>/dev/null || { wait "$window" || true; cat "$work/window.log"; fail "/usr/bin/quarvel ended at start"; }
kill "$window"
wait "$window" 2>/dev/null || true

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
