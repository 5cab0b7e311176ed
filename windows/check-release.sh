#!/bin/sh
# Checks the Windows release as a Windows user gets it. tax90.exe imports
# from KERNEL32 and the C runtime alone (every other library is linked in),
# and none of its imports is newer than the Windows version its header
# asks for, which is the one README.txt names. The zip holds exactly its
# four files in one folder: tax90.exe stripped, with its icon at every size
# and its version information; README.txt, guide.html and LICENSE.txt with
# Windows line ends on every line; the guide whole on its own; and the
# files that tax90.exe --help names, all there.
# Argument: the Windows build directory.
set -eu
dir=$1
fail() {
    echo "check-release: $*" >&2
    exit 1
}
objdump=x86_64-w64-mingw32-objdump
exe="$dir/tax90.exe"
dlls=$($objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "tax90.exe needs $dlls; only KERNEL32.dll and msvcrt.dll may be"
echo "check-release: tax90.exe needs $dlls"

set -- "$dir"/tax90-*-windows-x86_64.zip
[ -f "$1" ] || fail "no zip in $dir"
zip=$1
name=$(basename "$zip" .zip)
version=${name#tax90-}
version=${version%-windows-x86_64}
listing=$(unzip -Z1 "$zip" | sort)
want=$(printf '%s\n' "$name/LICENSE.txt" "$name/README.txt" "$name/guide.html" "$name/tax90.exe" | sort)
[ "$listing" = "$want" ] || fail "$zip holds:
$listing
instead of:
$want"
unzip -l "$zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
unpacked=$work/$name
exe=$unpacked/tax90.exe

# The program: a 64-bit console program, stripped of its symbols and
# debugging sections.
file "$exe" | grep -q 'PE32+ executable (console) x86-64' || fail "tax90.exe is not a 64-bit Windows console program"
flags=$($objdump -f "$exe" | sed -n '/^architecture/,$p')
case $flags in
*HAS_SYMS* | *HAS_DEBUG* | *HAS_LOCALS*) fail "tax90.exe in the zip is not stripped: $flags" ;;
esac
if $objdump -h "$exe" | grep -q '\.debug'; then
    fail "tax90.exe in the zip keeps debugging sections"
fi

# The Windows version asked for: no import may need a later one. The
# table holds the functions, of those a mingw-w64 program may come to
# import, that Windows gained after XP x64 (5.2), with the version that
# first has each.
header=$($objdump -p "$exe")
major=$(printf '%s\n' "$header" | sed -n 's/^MajorSubsystemVersion[[:space:]]*//p')
minor=$(printf '%s\n' "$header" | sed -n 's/^MinorSubsystemVersion[[:space:]]*//p')
asked=$((major * 100 + minor))
imports=$(printf '%s\n' "$header" | awk '/DLL Name:/ { dll = 1; next } dll && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }')
needed=502
newest=""
while read -r function since; do
    printf '%s\n' "$imports" | grep -qxF "$function" || continue
    need=$((${since%.*} * 100 + ${since#*.}))
    [ "$need" -le "$asked" ] || fail "tax90.exe imports $function, which Windows has from $since on, but asks only for $major.$minor"
    if [ "$need" -gt "$needed" ]; then
        needed=$need
        newest=$function
    fi
done <<'EOF_NEWER'
GetTickCount64 6.0
InitializeConditionVariable 6.0
SleepConditionVariableCS 6.0
SleepConditionVariableSRW 6.0
WakeConditionVariable 6.0
WakeAllConditionVariable 6.0
InitializeSRWLock 6.0
AcquireSRWLockExclusive 6.0
AcquireSRWLockShared 6.0
ReleaseSRWLockExclusive 6.0
ReleaseSRWLockShared 6.0
InitOnceExecuteOnce 6.0
InitOnceBeginInitialize 6.0
InitOnceComplete 6.0
InitializeCriticalSectionEx 6.0
CreateEventExA 6.0
CreateEventExW 6.0
CreateMutexExW 6.0
CreateSemaphoreExW 6.0
GetConsoleScreenBufferInfoEx 6.0
SetConsoleScreenBufferInfoEx 6.0
GetCurrentConsoleFontEx 6.0
SetCurrentConsoleFontEx 6.0
GetConsoleHistoryInfo 6.0
GetConsoleOriginalTitleW 6.0
QueryFullProcessImageNameW 6.0
GetFileInformationByHandleEx 6.0
GetFinalPathNameByHandleW 6.0
CancelIoEx 6.0
GetLocaleInfoEx 6.0
LCIDToLocaleName 6.0
LocaleNameToLCID 6.0
GetUserDefaultLocaleName 6.0
CompareStringEx 6.0
LCMapStringEx 6.0
TryAcquireSRWLockExclusive 6.1
TryAcquireSRWLockShared 6.1
GetActiveProcessorCount 6.1
QueryUnbiasedInterruptTime 6.1
GetLogicalProcessorInformationEx 6.1
GetSystemTimePreciseAsFileTime 6.2
CreateFile2 6.2
GetCurrentThreadStackLimits 6.2
SetThreadDescription 10.0
GetThreadDescription 10.0
CreatePseudoConsole 10.0
EOF_NEWER
[ "$needed" -ge "$asked" ] || fail "tax90.exe asks for Windows $major.$minor, but its imports need no more than $((needed / 100)).$((needed % 100))"
case $major.$minor in
6.0) windows="Windows Vista" ;;
6.1) windows="Windows 7" ;;
6.2) windows="Windows 8" ;;
6.3) windows="Windows 8.1" ;;
10.0) windows="Windows 10" ;;
*) fail "tax90.exe asks for Windows $major.$minor, which README.txt cannot name" ;;
esac
tr -d '\r' < "$unpacked/README.txt" | tr '\n' ' ' | grep -q "$windows or any later version" ||
    fail "README.txt does not say that tax90.exe needs $windows or any later version"
echo "check-release: tax90.exe asks for Windows $major.$minor, $windows (${newest:-no import} needs it)"

# The icon, as Explorer picks a size of it, and the version information
# that the file's Properties show.
wrestool -x --type=14 -o "$work" "$exe"
icon=$(icotool -l "$work"/tax90.exe_14_*.ico 2>/dev/null | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | tr '\n' ' ')
[ "$icon" = "16x16 24x24 32x32 48x48 256x256 " ] || fail "tax90.exe's icon has the sizes '$icon', not 16, 24, 32, 48 and 256"
resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc | sed -n '/VERSIONINFO/,$p')
resources=$(printf '%s\n' "$resources" | sed 's/^[[:space:]]*//')
numbers=$(echo "$version" | sed 's/\./, /g')
for line in "FILEVERSION $numbers, 0" "PRODUCTVERSION $numbers, 0" "VALUE \"FileVersion\", \"$version\"" \
    "VALUE \"ProductVersion\", \"$version\"" "VALUE \"ProductName\", \"tax90\"" \
    "VALUE \"OriginalFilename\", \"tax90.exe\"" "VALUE \"FileDescription\", \"tax90, " \
    "VALUE \"LegalCopyright\", \"Copyright (C) "; do
    printf '%s\n' "$resources" | grep -qF "$line" || fail "tax90.exe's version information has no $line:
$resources"
done
printf '%s\n' "$resources" | grep -q 'MIT License' || fail "tax90.exe's version information does not name the licence"
echo "check-release: tax90.exe has its icon ($icon) and version information ($version)"

# The texts: Windows line ends on every line, the last one too, and no lone
# carriage return; README.txt fits the width of a console or Notepad.
for text in README.txt guide.html LICENSE.txt; do
    file=$unpacked/$text
    [ -s "$file" ] || fail "$text is empty"
    LC_ALL=C awk -v RS='\n' '!/\r$/ || /\r./ { print FNR; exit 1 }' "$file" >/dev/null ||
        fail "$text has a line without a Windows line end (line $(LC_ALL=C awk '!/\r$/ || /\r./ { print FNR; exit }' "$file"))"
    [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$text does not end with a Windows line end"
done
long=$(tr -d '\r' < "$unpacked/README.txt" | awk 'length > 79 { print FNR }' | head -n 1)
[ -z "$long" ] || fail "README.txt's line $long is wider than 79 columns"
! grep -q '@[A-Z]*@' "$unpacked/README.txt" || fail "README.txt keeps a placeholder: $(grep '@[A-Z]*@' "$unpacked/README.txt")"
grep -q 'Permission is hereby granted' "$unpacked/LICENSE.txt" || fail "LICENSE.txt is not the licence"
sh "$(dirname "$0")/../tools/check-guide-html.sh" "$unpacked/guide.html"

# The files --help names as beside tax90.exe: its help text is in the
# program as it stands.
named=$(LC_ALL=C grep -a -z -o 'Full documentation: [[:print:][:space:]]*' "$exe" | tr '\0' '\n' |
    LC_ALL=C grep -o '[A-Za-z0-9_-]*\.[a-z]\{3,4\}' | sort -u)
[ -n "$named" ] || fail "tax90.exe's help names no file of the zip"
for file in $named; do
    [ -f "$unpacked/$file" ] || fail "tax90.exe --help names $file, which the zip does not hold"
done
echo "check-release: tax90.exe --help names $(echo $named), each in the zip"
echo "check-release: $zip is whole"
