#!/bin/sh
# make windows-test: the unit suite cross-built as unit_tests.exe, then the
# Windows end-to-end tests, which drive tax90.exe on a pseudo-terminal,
# both under Wine, then the release zip's listing. Wine's prefix lives in
# the tests' build directory, made once; one Wine server serves the whole
# run (a start then takes about a second, not the first start's eight) and
# is ended with it.
# Arguments: the Windows build (tax90.exe, the zip), the cross-built tests'
# build (unit_tests.exe, the prefix), the Linux build of the end-to-end
# tests, then any arguments for the end-to-end tests. With --bench first,
# the figures of windows/bench/wine_idle_cpu.cpp instead of the tests.
set -eu
mode=test
if [ "${1:-}" = --bench ]; then
    mode=bench
    shift
fi
windows_dir=$(cd "$1" && pwd)
tests_dir=$(cd "$2" && pwd)
e2e_dir=$(cd "$3" && pwd)
shift 3

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEPREFIX="$tests_dir/wineprefix"
export WINEDEBUG=-all
# No .NET or HTML engine: Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "windows-test: making Wine's prefix in $WINEPREFIX"
    "$WINE" wineboot --init </dev/null >/dev/null 2>&1
fi
# Started here with no terminal, the server and Wine's helpers never hold
# a test's pseudo-terminal open after its program has ended.
# (It fails when a server for the prefix is running already: that one
# serves.)
"$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
"$WINE" wineboot </dev/null >/dev/null 2>&1

program="$tests_dir/tax90-wine"
cat >"$program" <<EOF_PROGRAM
#!/bin/sh
exec "$WINE" "$windows_dir/tax90.exe" "\$@"
EOF_PROGRAM
chmod 0755 "$program"
# The probe runs tax90.exe in a console of its own and reports the
# console's state before and after; it takes the report's file as its first
# argument, the rest for tax90.exe.
probe="$tests_dir/console-probe-wine"
cat >"$probe" <<EOF_PROBE
#!/bin/sh
report=\$1
shift
exec "$WINE" "$tests_dir/console_probe.exe" "\$report" "Z:$windows_dir/tax90.exe" "\$@"
EOF_PROBE
chmod 0755 "$probe"
if [ "$mode" = bench ]; then
    TAX90_E2E_PROGRAM="$program" "$e2e_dir/tests/wine_idle_cpu"
    exit
fi

failed=0
echo "windows-test: the unit suite under Wine"
"$WINE" "$tests_dir/unit_tests.exe" </dev/null || failed=1
echo "windows-test: the end-to-end tests under Wine"
TAX90_E2E_PROGRAM="$program" TAX90_WINE_PROBE="$probe" "$e2e_dir/tests/wine_e2e_tests" "$@" || failed=1

exit "$failed"
