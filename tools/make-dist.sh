#!/bin/sh
# Makes the release tarball: one directory NAME/ holding the static
# executable (stripped), the man page, the user's guide as one HTML page,
# guide.html, README.md and LICENSE, packed in a
# fixed order with fixed owners and times so that the same build gives the
# same bytes.
# Arguments: the executable, the source directory, NAME, the tarball, the
# guide's HTML page, then the program's own object files and libraries.
set -eu
exe=$1
src=$2
name=$3
tarball=$4
guide=$5
shift 5

# The calls that static glibc cannot honour: name-service look-ups need
# the shared NSS modules, dlopen the shared loader, iconv its loadable
# converters. The program's own code must call none of them (glibc links
# its own loader in all the same, for its internal use).
if nm -u "$@" | grep -E ' U (dlopen|dlmopen|dlsym|iconv_open|getpw[a-z_]*|getgr[a-z_]*|getspnam|getlogin[a-z_]*|initgroups|getaddrinfo|getnameinfo|gethostby[a-z_]*|getservby[a-z_]*|getnetby[a-z_]*|getproto[a-z_]*)$'; then
    echo "make-dist: the calls above do not work in a static executable" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/$name"
cp "$exe" "$work/$name/tax90"
strip "$work/$name/tax90"
cp "$src/doc/tax90.1" "$src/README.md" "$src/LICENSE" "$guide" "$work/$name/"
chmod 0755 "$work/$name" "$work/$name/tax90"
chmod 0644 "$work/$name/tax90.1" "$work/$name/guide.html" "$work/$name/README.md" "$work/$name/LICENSE"
epoch=$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 0)
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$name" | gzip -9n > "$tarball.tmp"
mv "$tarball.tmp" "$tarball"
echo "make-dist: $tarball"
