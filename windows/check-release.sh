#!/bin/sh
# Checks the Windows release: tax90.exe imports from KERNEL32 and the C
# runtime alone (every other library is linked in), and the zip holds
# exactly its four files in one directory.
# Argument: the Windows build directory.
set -eu
dir=$1
exe="$dir/tax90.exe"
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
if [ "$dlls" != "KERNEL32.dll msvcrt.dll " ]; then
    echo "check-release: tax90.exe needs $dlls; only KERNEL32.dll and msvcrt.dll may be" >&2
    exit 1
fi
echo "check-release: tax90.exe needs $dlls"

set -- "$dir"/tax90-*-windows-x86_64.zip
[ -f "$1" ] || { echo "check-release: no zip in $dir" >&2; exit 1; }
zip=$1
name=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip" | sort)
want=$(printf '%s\n' "$name/LICENSE" "$name/README.md" "$name/tax90.exe" "$name/tax90.txt" | sort)
if [ "$listing" != "$want" ]; then
    echo "check-release: $zip holds:" >&2
    echo "$listing" >&2
    echo "instead of:" >&2
    echo "$want" >&2
    exit 1
fi
unzip -l "$zip"
# The unpacked program is the one built, stripped; the manual is text.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
file "$work/$name/tax90.exe" | grep -q 'PE32+ executable (console) x86-64' ||
    { echo "check-release: tax90.exe is not a 64-bit Windows console program" >&2; exit 1; }
grep -q '^SYNOPSIS' "$work/$name/tax90.txt" && grep -q 'tax90 \[--help | --version\]' "$work/$name/tax90.txt" ||
    { echo "check-release: tax90.txt is not the manual as text" >&2; exit 1; }
if grep -q "$(printf '\b')" "$work/$name/tax90.txt"; then
    echo "check-release: tax90.txt still holds overstrikes" >&2
    exit 1
fi
echo "check-release: $zip is whole"
