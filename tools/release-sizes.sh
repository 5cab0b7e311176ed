#!/bin/sh
# make bench-sizes: the bytes of what make dist leaves in the dist
# directory (the Linux tarball and the Windows zip), of the executables
# inside them, and of tax90.exe as built with its symbols. Run after make
# dist; a file that is not there is reported as missing.
# Arguments: the dist directory, the Windows build directory.
set -u
dist=$1
windows=$2

bytes() { stat -c %s "$1" 2>/dev/null; }

line() { printf '  %-44s %s\n' "$1" "$2"; }

found=0
for tarball in "$dist"/tax90-*-linux.tar.gz; do
    [ -f "$tarball" ] || continue
    found=1
    line "$(basename "$tarball")" "$(bytes "$tarball") bytes"
    # The listing's size column for the executable inside.
    exe=$(tar -tvzf "$tarball" | awk '$NF ~ /\/tax90$/ { print $3 }')
    line "  tax90 in it (static, stripped)" "${exe:-missing} bytes"
done
[ "$found" -eq 1 ] || line "the Linux tarball" "missing (run make dist)"

found=0
for zip in "$dist"/tax90-*-windows-x86_64.zip; do
    [ -f "$zip" ] || continue
    found=1
    line "$(basename "$zip")" "$(bytes "$zip") bytes"
    exe=$(unzip -l "$zip" | awk '$NF ~ /\/tax90\.exe$/ { print $1 }')
    line "  tax90.exe in it (stripped)" "${exe:-missing} bytes"
done
[ "$found" -eq 1 ] || line "the Windows zip" "missing (run make dist)"

if [ -f "$windows/tax90.exe" ]; then
    line "tax90.exe as built (Release, with symbols)" "$(bytes "$windows/tax90.exe") bytes"
else
    line "tax90.exe as built" "missing (run make windows)"
fi
