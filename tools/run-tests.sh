#!/bin/sh
# make test: runs the stages below in order, each under a one-line
# heading, and ends with one line naming every stage and how it went. A
# stage marked "stop" ends the run when it fails (nothing after it can
# work); after any other failure the run goes on, and the exit status is
# 1 when any stage failed. The suite itself stays last, so that the run's
# last lines before the verdict are CTest's own summary.
# A stage is one line: name | stop or go | heading | command.
set -u
cd "$(dirname "$0")/.."
make="${MAKE:-make} --no-print-directory"
stages=$(cat <<EOF_STAGES
deps     | stop | Debian packages the tests need                        | $make test-deps
build    | stop | build with warnings as errors                         | $make build
lint     | go   | formatting and clang-tidy                             | $make lint
asan     | go   | sanitizer suite (AddressSanitizer + UBSan)            | $make asan
fuzz     | go   | a short run of every fuzz target                      | $make fuzz
memcheck | go   | the suite under valgrind's memcheck                   | $make memcheck
package  | go   | Debian package checked by lintian --pedantic          | $make check-package
dist     | go   | static release tarball: ldd, file, the e2e suite on it | $make check-dist
web      | go   | browser edition: web build, tests in Chromium and Firefox | $make web-test
windows  | go   | Windows edition: tax90.exe and its tests under Wine   | $make windows-test
suite    | go   | the whole suite                                       | $make unit
EOF_STAGES
)

trim() { printf '%s' "$1" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//'; }

count=$(printf '%s\n' "$stages" | wc -l)
summary=""
failed=0
stopped=0
number=0
while IFS='|' read -r name on_failure heading command <&3; do
    number=$((number + 1))
    name=$(trim "$name")
    if [ "$stopped" -eq 1 ]; then
        summary="$summary, $name not run"
        continue
    fi
    echo "==> [$number/$count] $(trim "$heading")"
    start=$(date +%s)
    if sh -c "$(trim "$command")"; then
        result=ok
    else
        result=FAILED
        failed=1
        [ "$(trim "$on_failure")" = stop ] && stopped=1
    fi
    echo "<== [$number/$count] $name: $result ($(($(date +%s) - start)) s)"
    summary="$summary, $name $result"
done 3<<EOF_LIST
$stages
EOF_LIST

echo "make test: ${summary#, }"
exit "$failed"
