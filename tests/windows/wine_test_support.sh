# Sourced by the scripts that run quarvel-cli.exe under Wine: the Wine
# command, a UTF-8 locale, a fresh work folder removed at the end (after
# `on_exit`, which a script may set), and `fail`.
wine=${QUARVEL_WINE:-wine}
# Wine names Unix files through the locale's character set.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all

work=$(mktemp -d)
on_exit=:
trap 'eval "$on_exit"; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "FAIL: $*"; exit 1; }
