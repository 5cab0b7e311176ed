#!/bin/sh
# make repeat: runs one make target several times in a row and prints each
# run's result and time, then how many passed: the way to show that a
# stage passes every time, not just once. Arguments: the number of runs,
# the make command, the target. A run's own output goes to
# build-repeat/<target>.<run>.log.
set -u
times=$1
make=$2
target=$3
mkdir -p build-repeat
passed=0
run=1
while [ "$run" -le "$times" ]; do
    log="build-repeat/$target.$run.log"
    start=$(date +%s)
    if $make --no-print-directory "$target" >"$log" 2>&1; then
        result=ok
        passed=$((passed + 1))
    else
        result="FAILED (see $log)"
    fi
    echo "repeat: $target run $run of $times: $result ($(($(date +%s) - start)) s)"
    run=$((run + 1))
done
echo "repeat: $target passed $passed of $times runs"
[ "$passed" -eq "$times" ]
