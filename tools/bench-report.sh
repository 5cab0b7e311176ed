#!/bin/sh
# make bench-report: builds and runs every benchmark of the tree (the
# terminal edition's, the browser edition's and the Windows edition's),
# measures what the releases weigh, and writes all of it, as each command
# printed it, to doc/benchmarks.md, under the date, the commit and the
# machine it ran on. CONTRIBUTING.md gives the targets and says how each
# figure is measured; the figures themselves are only ever the ones this
# file holds, so they are as old as its date says and no older.
# Building goes to build-bench/bench-report.log; a part that could not be
# built or run is reported in its section and makes the exit status 1.
set -u
cd "$(dirname "$0")/.."
make="${MAKE:-make} --no-print-directory"
jobs=$(nproc 2>/dev/null || echo 2)
report=doc/benchmarks.md
bench_dir=build-bench
mkdir -p "$bench_dir"
log="$bench_dir/bench-report.log"
: >"$log"
body="$bench_dir/bench-report.body"
: >"$body"
status=0

# One section: a heading, the command a reader runs to see the same, and
# what the figure commands printed, verbatim. $3 builds (its output goes to
# the log), $4 prints the figures.
section() {
    heading=$1 shown=$2 build=$3 figures=$4
    echo "bench-report: $heading" >&2
    {
        printf '\n## %s\n\n`%s`\n\n```text\n' "$heading" "$shown"
        if sh -c "$build" >>"$log" 2>&1; then
            sh -c "$figures" 2>&1 || { echo "(exit status $?)"; status=1; }
        else
            echo "(could not be built: see $log)"
            status=1
        fi
        printf '```\n'
    } >>"$body"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)

section "The terminal edition" "make bench" \
    "$make bench-build" \
    "cmake --build $bench_dir --target bench 2>&1 | sed -e '/^g\{0,1\}make\[[0-9]*\]: /d' -e '/^\[ *[0-9]*%\] /d' -e '/^-- /d'"

section "The browser edition" "make web-bench" \
    "$make web-test-deps web" \
    "node web/bench/figures.mjs"

section "The Windows edition" "make windows-bench" \
    "$make windows-bench-build" \
    "$make windows-bench-run"

section "What the releases weigh" "make bench-sizes" \
    "$make dist" \
    "$make bench-sizes"

load_after=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
commit=$(git describe --always --dirty 2>/dev/null || echo unknown)

{
    printf '# Benchmark figures\n\n'
    printf 'Written by `make bench-report` (tools/bench-report.sh) on %s UTC\n' "$(date -u '+%Y-%m-%d %H:%M')"
    printf 'at commit `%s`, on a machine with %s cores (%s), %s.\n' \
        "$commit" "$jobs" "${cpu:-processor unknown}" "$(uname -sr)"
    printf 'Load average (1, 5 and 15 minutes) %s before the run and %s after it.\n' "$load_before" "$load_after"
    printf 'Every figure below is printed by the command over its section; CONTRIBUTING.md\n'
    printf 'says what each measures and what its target is. Run `make bench-report` again\n'
    printf 'to bring them up to date.\n'
    cat "$body"
} >"$report"
rm -f "$body"
echo "bench-report: wrote $report" >&2
exit "$status"
