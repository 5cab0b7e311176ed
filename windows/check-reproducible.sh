#!/bin/sh
# Checks that the Windows release is reproducible: builds tax90.exe and the
# zip again from nothing, in another directory, with another umask and
# another time zone, and compares both byte for byte with the build given.
# Arguments: the Windows build directory (built already), then the options
# it was configured with.
set -eu
dir=$1
shift
again="$dir/reproduce"
rm -rf "$again"
echo "check-reproducible: building tax90.exe and the zip again in $again"
(
    umask 077
    export TZ=Pacific/Kiritimati
    cmake -S . -B "$again" "$@" >/dev/null
    cmake --build "$again" -j"$(nproc 2>/dev/null || echo 2)" --target zip >/dev/null
)
status=0
for file in tax90.exe "$(cd "$dir" && echo tax90-*-windows-x86_64.zip)"; do
    if cmp "$dir/$file" "$again/$file"; then
        echo "check-reproducible: $file the same, $(wc -c < "$dir/$file") bytes"
    else
        echo "check-reproducible: $file differs between two builds" >&2
        status=1
    fi
done
[ "$status" -ne 0 ] || rm -rf "$again"
exit "$status"
