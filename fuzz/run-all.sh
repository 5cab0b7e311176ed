#!/bin/sh
# Runs every fuzz target for a while, in parallel, each in its own scratch
# directory (new inputs and crash files stay there; the checked-in corpus is
# only read).
#   fuzz/run-all.sh [build-dir] [seconds] [scratch-dir]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-fuzz}
seconds=${2:-600}
scratch=${3:-fuzz-runs}
targets="fuzz_number fuzz_text fuzz_keys fuzz_amount fuzz_screen"

pids=""
for t in $targets; do
    mkdir -p "$scratch/$t/corpus"
    (cd "$scratch/$t" &&
     exec "$(cd "$build" && pwd)/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
         -print_final_stats=1 corpus "$here/corpus/$t" >log 2>&1) &
    pids="$pids $!"
done
status=0
for p in $pids; do wait "$p" || status=1; done
for t in $targets; do
    printf '%s: ' "$t"
    grep -E '^stat::number_of_executed_units' "$scratch/$t/log" | tr -d '\n'
    grep -E 'DONE|ERROR' "$scratch/$t/log" | tail -1
done
exit $status
