#!/bin/sh
# Makes the Windows release zip: one folder NAME/ holding tax90.exe
# (stripped), README.txt, the user's guide as one HTML page, guide.html,
# and the licence, LICENSE.txt, the texts with the line ends Windows' own
# editors expect. The files go in in a fixed order, with fixed modes and
# with the time of the last commit (SOURCE_DATE_EPOCH when set), so that
# the same build gives the same bytes.
# Arguments: tax90.exe, the source directory, NAME, the zip, the strip tool,
# the guide's HTML page.
set -eu
exe=$1
src=$2
name=$3
zipfile=$4
strip=$5
guide=$6

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/$name
mkdir "$dir"
# strip writes a new time stamp into the PE header, the time of its run
# unless SOURCE_DATE_EPOCH says otherwise: none (0), as the linker wrote.
SOURCE_DATE_EPOCH=0 "$strip" -o "$dir/tax90.exe" "$exe"
crlf() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }
sed "s/@NAME@/$name/g" "$src/windows/README.txt" > "$work/README.txt"
crlf "$work/README.txt" "$dir/README.txt"
crlf "$src/LICENSE" "$dir/LICENSE.txt"
crlf "$guide" "$dir/guide.html"
chmod 0755 "$dir/tax90.exe"
chmod 0644 "$dir/README.txt" "$dir/LICENSE.txt" "$dir/guide.html"
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 315532800)}
touch -d "@$epoch" "$dir"/*
# A zip of an earlier version goes, so that only this one is copied on.
rm -f "$(dirname "$zipfile")"/tax90-*-windows-x86_64.zip "$zipfile.tmp"
# -X: no extra fields (owners, exact times), -D: no folder entries; the
# times are stored in UTC.
(cd "$work" && TZ=UTC zip -X -q -D "$zipfile.tmp" "$name/tax90.exe" "$name/README.txt" "$name/guide.html" "$name/LICENSE.txt")
mv "$zipfile.tmp" "$zipfile"
echo "make-zip: $zipfile"
