#!/bin/sh
# Checks the newest Debian package in a build directory with lintian
# --pedantic: any error or warning fails (information tags are shown, and
# pass). lintian refuses to run as root without --allow-root.
set -eu
deb=$(ls -t "$1"/tax90_*.deb | head -n 1)
echo "lintian --pedantic: $deb"
lintian --pedantic --info --fail-on error,warning --allow-root "$deb"
echo "lintian: no errors, no warnings"
