#!/bin/sh
# Makes the Windows release zip: one directory NAME/ holding tax90.exe
# (stripped), README.md, LICENSE and the man page as plain text, tax90.txt,
# with fixed times and in a fixed order, so that the same build gives the
# same bytes.
# Arguments: tax90.exe, the source directory, NAME, the zip, the strip tool.
set -eu
exe=$1
src=$2
name=$3
zipfile=$4
strip=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/$name"
"$strip" -o "$work/$name/tax90.exe" "$exe"
cp "$src/README.md" "$src/LICENSE" "$work/$name/"
# The man page as text a Windows user can open: ASCII without formatting
# codes, and the line ends Windows' own editors expect.
MANWIDTH=80 LC_ALL=C man -l "$src/doc/tax90.1" 2>/dev/null | col -bx | sed 's/$/\r/' > "$work/$name/tax90.txt"
[ -s "$work/$name/tax90.txt" ] || { echo "make-zip: the man page gave no text" >&2; exit 1; }
epoch=$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$work/$name" -exec touch -d "@$epoch" {} +
# A zip of an earlier version goes, so that only this one is copied on.
rm -f "$(dirname "$zipfile")"/tax90-*-windows-x86_64.zip "$zipfile.tmp"
(cd "$work" && TZ=UTC zip -X -q -D "$zipfile.tmp" "$name/tax90.exe" "$name/README.md" "$name/LICENSE" "$name/tax90.txt")
mv "$zipfile.tmp" "$zipfile"
echo "make-zip: $zipfile"
