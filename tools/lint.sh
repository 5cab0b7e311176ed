#!/bin/sh
# Checks that the tree is formatted and that clang-tidy is clean on the
# sources. Argument: a build directory with compile_commands.json.
set -eu
build=${1:-build}
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.hpp' 2>/dev/null || find src tests bench fuzz tools -name '*.cpp' -o -name '*.hpp')
echo "clang-format: checking $(echo "$files" | wc -l) files"
clang-format --dry-run --Werror $files
echo "clang-tidy: checking the sources"
ls src/*/*.cpp | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>&1 \
    | grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing' > /tmp/tax90-tidy.$$ || true
if grep -q -E 'warning:|error:' /tmp/tax90-tidy.$$; then
    cat /tmp/tax90-tidy.$$
    rm -f /tmp/tax90-tidy.$$
    echo "clang-tidy found problems" >&2
    exit 1
fi
rm -f /tmp/tax90-tidy.$$
echo "lint: clean"
