#!/bin/sh
# Runs the suite under valgrind's memcheck (ctest -T memcheck) and says
# what came of it: how many tests ran, the tests valgrind found defects in
# or that failed under it, and the tests skipped under valgrind with the
# reason each gives. Arguments: the build directory, then options for
# ctest.
set -u
build=$1
shift
out=$(mktemp)
trap 'rm -f "$out" "$out.rc"' EXIT
{ ctest --test-dir "$build" -T memcheck --output-on-failure "$@"; echo $? > "$out.rc"; } 2>&1 | tee "$out"
status=$(cat "$out.rc")

tag=$(head -n 1 "$build/Testing/TAG")
xml="$build/Testing/$tag/DynamicAnalysis.xml"
log="$build/Testing/Temporary/LastDynamicAnalysis_$tag.log"
total=$(sed -n 's/^.*tests\{0,1\} failed out of \([0-9]*\)$/\1/p' "$out" | tail -n 1)
[ -n "$total" ] || total=0

# Tests skipped: the line after gtest's "file:line: Skipped" is the reason.
skipped=$(awk '/^[0-9]+\/[0-9]+ Test: /{ sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0 }
               /: Skipped$/ { getline reason; sub(/  # GetParam.*/, "", name); print "  " name ": " reason }' "$log")
skipped_count=0
[ -n "$skipped" ] && skipped_count=$(printf '%s\n' "$skipped" | wc -l)
run=$((total - skipped_count))

# Tests with defects valgrind reported, and tests that failed (an error or
# a definite leak makes valgrind end the test with status 97).
defects=$(awk '/<Name>/ { gsub(/.*<Name>|<\/Name>.*/, ""); sub(/  # GetParam.*/, ""); name = $0 }
               /<Defect type="/ { n = $0; gsub(/<[^>]*>|[ \t]/, "", n); t = $0; sub(/.*type="/, "", t); sub(/".*/, "", t)
                                  print "  " name ": " t " (" n ")" }' "$xml")
failed=$(awk '/<Test Status="failed">/ { getline; gsub(/.*<Name>|<\/Name>.*/, ""); sub(/  # GetParam.*/, ""); print "  " $0 }' "$xml")

echo
if [ "$status" -eq 0 ] && [ -z "$defects" ] && [ -z "$failed" ]; then
    echo "memcheck: no errors, no leaks in $run tests"
else
    [ -n "$defects" ] && printf 'memcheck: defects found by valgrind:\n%s\n' "$defects"
    [ -n "$failed" ] && printf 'memcheck: failed under valgrind (see each MemoryChecker.<#>.log):\n%s\n' "$failed"
    echo "memcheck: failed in $run tests (ctest status $status)"
fi
[ -n "$skipped" ] && printf 'memcheck: skipped under valgrind (%s):\n%s\n' "$skipped_count" "$skipped"
[ "$status" -eq 0 ] && [ -z "$defects" ]
