#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints deb-src entries for the Debian archives this machine installs its
# packages from (main and security, as its deb entries name them), so that
# `apt-get source` fetches sources of exactly the versions installed here.
# Other archives (vendors' own) are left out: they serve no Qt source.
set -euo pipefail
shopt -s nullglob
# deb822 files: every stanza with "Types: deb" and a Debian archive's URI.
for f in /etc/apt/sources.list.d/*.sources; do
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*\/debian(-security)?\/?([ \t]|\n|$)/ {
         gsub(/(^|\n)#[^\n]*/, "")
         sub(/Types:[^\n]*/, "Types: deb-src")
         sub(/^\n/, "")
         print }' "$f"
done
# One-line entries of the older list format, written as deb822 stanzas.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  awk '$1 == "deb" && $2 !~ /^\[/ && $2 ~ /\/debian(-security)?\/?$/ {
         printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $2, $3
         for (i = 4; i <= NF; i++) printf " %s", $i
         printf "\n\n" }' "$f"
done
