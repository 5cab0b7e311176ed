#!/bin/sh
# Checks the user's guide as one HTML page, as it ships beside the program:
# it reads whole on its own, so every link leads to a place in the page
# (an id it has) or to the web, and every picture is inside it. A link into
# the sources (README.md, CONTRIBUTING.md) or a picture beside it would
# lead nowhere where the page is read.
# Argument: the page.
set -eu
page=$1
fail() {
    echo "check-guide-html: $page: $*" >&2
    exit 1
}
[ -s "$page" ] || fail "missing or empty"
grep -q '<h2 id="keys">' "$page" || fail "is not the guide (no Keys section)"
# An attribute follows a space or starts a line (pandoc wraps long tags).
attribute() { grep -o "\(^\|[[:space:]]\)$1=\"[^\"]*" "$page" | sed "s/^.*$1=\"//" | sort -u; }
ids=$(attribute id)
links=$(attribute href)
[ -n "$links" ] || fail "has no links at all"
for link in $links; do
    case $link in
    http://* | https://* | mailto:*) ;;
    \#*) printf '%s\n' "$ids" | grep -qxF "${link#\#}" || fail "links to $link, which the page does not have" ;;
    *) fail "links to $link, outside the page" ;;
    esac
done
for source in $(attribute src | cut -c1-40); do
    case $source in
    data:*) ;;
    *) fail "shows $source, a file outside the page" ;;
    esac
done
echo "check-guide-html: $page: $(printf '%s\n' "$links" | wc -l) links, each to the page itself or the web"
