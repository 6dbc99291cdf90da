#!/bin/bash
# Makes the Wine prefix that the Windows build's tests run in, and checks
# that a program starts in it. A prefix is taken as made only when its
# registry and system DLLs are there and cmd.exe runs: an update that
# failed half-way leaves a prefix in which no program loads
# ("could not load kernel32.dll"). Such a prefix is removed and made again,
# up to three times; the last failure shows what Wine said.
#
#   bash scripts/wine_prefix.sh WINE64 WINESERVER PREFIX
set -uo pipefail
wine64=$1 wineserver=$2 prefix=$3
export WINEPREFIX=$prefix WINEDEBUG=-all
# Settings of Wine's that the caller's environment may hold (a 32-bit
# prefix, other DLLs, a display to open) do not apply here.
unset WINEARCH WINEDLLPATH WINEDLLOVERRIDES WINELOADER DISPLAY WAYLAND_DISPLAY

starts() {
    [ -f "$prefix/system.reg" ] &&
        [ -f "$prefix/drive_c/windows/system32/kernel32.dll" ] &&
        "$wine64" cmd /c exit 7 </dev/null >/dev/null 2>&1
    [ $? = 7 ]
}

starts && exit 0
for attempt in 1 2 3; do
    if [ -e "$prefix" ]; then
        echo "wine_prefix.sh: $prefix is not a working prefix; making it again" >&2
        "$wineserver" -k 2>/dev/null
        "$wineserver" -w 2>/dev/null
        rm -rf "$prefix"
    fi
    [ "$attempt" = 1 ] || sleep 2
    log=$("$wine64" wineboot --init </dev/null 2>&1)
    "$wineserver" -w
    starts && exit 0
    echo "wine_prefix.sh: attempt $attempt failed; wineboot said: $log" >&2
done
echo "wine_prefix.sh: no program starts in the Wine prefix $prefix" >&2
WINEDEBUG=err+all "$wine64" cmd /c exit 0 </dev/null 2>&1 | tail -n 20 >&2
{
    ls -ld "$prefix/drive_c/windows/system32/kernel32.dll" "$prefix/system.reg"
    df -h "$(dirname "$prefix")"
    ulimit -a
} 2>&1 | head -n 30 >&2
exit 1
