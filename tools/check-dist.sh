#!/bin/sh
# Checks the newest release tarball in a build directory: it holds one
# directory NAME/ with exactly the executable, the man page, the guide as
# guide.html, README.md and LICENSE; the executable is static (ldd and file
# say so) and stripped, its --version names the tarball's version, and the
# files its --help names as in the tarball are there; the guide reads whole
# on its own; every entry is owned by root and readable by all, the
# directory and the executable runnable by all; then the end-to-end suite
# of the test build runs on it. Beside the tarball, the Windows zip.
# Arguments: the dist build directory, the test build directory, then
# options for ctest.
set -eu
dist=$1
build=$2
shift 2
fail() {
    echo "check-dist: $*" >&2
    exit 1
}
tarball=$(ls -t "$dist"/tax90-*-linux.tar.gz | head -n 1)
name=$(basename "$tarball" | sed 's/-[^-]*-linux\.tar\.gz$//')
echo "check-dist: $tarball"

listing=$(tar -tzf "$tarball" | sort)
expected=$(printf '%s\n' "$name/" "$name/LICENSE" "$name/README.md" "$name/guide.html" "$name/tax90" "$name/tax90.1")
[ "$listing" = "$expected" ] || fail "the tarball holds
$listing
instead of
$expected"

# Modes as an unpacking root gives them to everyone: the directory and the
# executable readable and runnable by all, the documents readable by all.
modes=$(tar -tvzf "$tarball" | awk '{ print $1, $2, $NF }' | sort -k3)
expected_modes=$(printf '%s\n' "drwxr-xr-x 0/0 $name/" "-rw-r--r-- 0/0 $name/LICENSE" "-rw-r--r-- 0/0 $name/README.md" \
    "-rw-r--r-- 0/0 $name/guide.html" "-rwxr-xr-x 0/0 $name/tax90" "-rw-r--r-- 0/0 $name/tax90.1" | sort -k3)
[ "$modes" = "$expected_modes" ] || fail "the tarball's modes and owners are
$modes
instead of
$expected_modes"

# make dist leaves the Windows zip of the same version beside the tarball,
# and no other.
zips=$(cd "$dist" && ls tax90-*-windows-x86_64.zip 2>/dev/null || true)
[ "$zips" = "$name-windows-x86_64.zip" ] || fail "$dist holds the Windows zips '$zips', not $name-windows-x86_64.zip alone"
echo "check-dist: $dist/$zips beside it"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$tarball" -C "$work"
exe=$work/$name/tax90

ldd_says=$(ldd "$exe" 2>&1 || true)
echo "ldd: $ldd_says"
case $ldd_says in
*"not a dynamic executable"*) ;;
*) fail "ldd finds libraries the executable needs" ;;
esac
file_says=$(file -b "$exe")
echo "file: $file_says"
case $file_says in
*"statically linked"*", stripped"*) ;;
*) fail "file does not call the executable statically linked and stripped" ;;
esac

version=$("$exe" --version | head -n 1)
echo "--version: $version"
[ "$version" = "tax90 ${name#tax90-}" ] || fail "--version does not say tax90 ${name#tax90-}"

# --help tells where the documents are in the tarball: each file it names
# so is there.
in_tarball=$("$exe" --help | tr '\n' ' ' | grep -o '[^ ]* in the release tarball' | sed 's/ .*//; s|^\./||')
[ -n "$in_tarball" ] || fail "--help names no file of the release tarball"
for file in $in_tarball; do
    [ -f "$work/$name/$file" ] || fail "--help names $file in the release tarball, which it does not hold"
done
echo "--help: names $(echo $in_tarball) in the release tarball, each there"
sh "$(dirname "$0")/check-guide-html.sh" "$work/$name/guide.html"

echo "check-dist: the end-to-end suite on $name/tax90"
TAX90_E2E_PROGRAM=$exe ctest --test-dir "$build" -L e2e --output-on-failure "$@"
