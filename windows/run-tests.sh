#!/bin/sh
# make windows-test: the unit suite cross-built as unit_tests.exe, then the
# Windows end-to-end tests, which drive tax90.exe on a pseudo-terminal and
# in Wine's own console window on a virtual X server of their own, all
# under Wine. Wine's prefixes live in the tests' build directory, made once:
# one for the pseudo-terminal, served by one Wine server for the whole run
# (a start then takes about a second, not the first start's eight) and
# ended with it; one for the console windows, whose server the window tests
# start and end with their X server (Wine's desktop belongs to the display
# it first met).
# Arguments: the Windows build (tax90.exe, the zip), the cross-built tests'
# build (unit_tests.exe, the prefix), the Linux build of the end-to-end
# tests, then any arguments for the end-to-end tests. With --bench first,
# the figures of windows/bench/wine_idle_cpu.cpp instead of the tests.
set -eu
# Wine 8's loader keeps a fixed page (Windows' shared user data, at
# 0x7ffe0000) and the area under it, and the Linux kernel places a
# process's heap at a random address that now and then falls there: Wine
# then fails before the program runs, "failed to map the shared user
# data", with exit status 1 (about one start of tax90.exe's probe in 400
# here). Run with the address space laid out the same every time (setarch
# -R, inherited by every program started from here), the heap always lies
# below it and no start fails on its own.
if [ "${TAX90_FIXED_LAYOUT:-}" != 1 ]; then
    TAX90_FIXED_LAYOUT=1 exec setarch -R sh "$0" "$@"
fi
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
# The console windows' prefix: windows of 120 columns by 30 rows on a buffer
# of 9001 rows, as Windows 10 and 11 open them.
window_prefix="$tests_dir/wineprefix-window"
if [ ! -f "$window_prefix/system.reg" ]; then
    echo "windows-test: making Wine's prefix for console windows in $window_prefix"
    WINEPREFIX="$window_prefix" "$WINE" wineboot --init </dev/null >/dev/null 2>&1
    WINEPREFIX="$window_prefix" "$WINE" reg add 'HKCU\Console' /v WindowSize /t REG_DWORD /d 0x001e0078 /f </dev/null >/dev/null 2>&1
    WINEPREFIX="$window_prefix" "$WINE" reg add 'HKCU\Console' /v ScreenBufferSize /t REG_DWORD /d 0x23290078 /f \
        </dev/null >/dev/null 2>&1
    WINEPREFIX="$window_prefix" "$WINESERVER" -w
fi
# Started here with no terminal, the server and Wine's helpers never hold
# a test's pseudo-terminal open after its program has ended.
# (It fails when a server for the prefix is running already: that one
# serves.)
"$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
trap '"$WINESERVER" -k 2>/dev/null || true; WINEPREFIX="$window_prefix" "$WINESERVER" -k 2>/dev/null || true' EXIT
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
# The same probe around a program that takes the console as tax90.exe does
# and then fails on purpose (tests/probe/faulty_program.cpp).
faulty_probe="$tests_dir/faulty-probe-wine"
cat >"$faulty_probe" <<EOF_FAULTY
#!/bin/sh
report=\$1
shift
exec "$WINE" "$tests_dir/console_probe.exe" "\$report" "Z:$tests_dir/faulty_program.exe" "\$@"
EOF_FAULTY
chmod 0755 "$faulty_probe"
# Wine's console windows, on the display the window tests name in DISPLAY:
#   window tax90 [ARGUMENT...]  tax90.exe as a double click starts it, in a
#                               console window of its own, waited for
#   window cmd [ARGUMENT...]    cmd in a console window of its own
#   window read FILE PROGRAM [ROW COLUMN TEXT]  what the window of PROGRAM
#                               (tax90.exe, cmd.exe) shows
#                               (tests/probe/console_reader.cpp)
# The last three hand no output to the programs Wine starts for them,
# which may outlive them.
#   window server | boot | stop the prefix's Wine server started, its
#                               services started, or the server ended
window="$tests_dir/window-wine"
cat >"$window" <<EOF_WINDOW
#!/bin/sh
export WINEPREFIX="$window_prefix"
what=\$1
shift
case \$what in
tax90) exec "$WINE" start /wait /unix "$windows_dir/tax90.exe" "\$@" ;;
cmd) exec "$WINE" start /wait cmd "\$@" ;;
read) exec "$WINE" "$tests_dir/console_reader.exe" "\$@" </dev/null >/dev/null 2>&1 ;;
server) exec "$WINESERVER" -p </dev/null >/dev/null 2>&1 ;;
boot) exec "$WINE" wineboot </dev/null >/dev/null 2>&1 ;;
stop) exec "$WINESERVER" -k </dev/null >/dev/null 2>&1 ;;
esac
echo "window-wine: no \$what" >&2
exit 2
EOF_WINDOW
chmod 0755 "$window"
if [ "$mode" = bench ]; then
    TAX90_E2E_PROGRAM="$program" "$e2e_dir/tests/wine_idle_cpu"
    exit
fi

failed=0
echo "windows-test: the unit suite under Wine"
"$WINE" "$tests_dir/unit_tests.exe" </dev/null || failed=1
echo "windows-test: the end-to-end tests under Wine"
TAX90_E2E_PROGRAM="$program" TAX90_WINE_PROBE="$probe" TAX90_WINE_FAULTY_PROBE="$faulty_probe" TAX90_WINE_WINDOW="$window" \
    TAX90_WINDOWS_EXE="Z:$windows_dir/tax90.exe" "$e2e_dir/tests/wine_e2e_tests" "$@" || failed=1

exit "$failed"
