#!/bin/bash
# Builds the 64-bit Windows programs (MinGW-w64, the windows preset), runs
# their unit tests under Wine, runs the five programs under Wine on the
# examples and on generated text, through files and through pipes, and
# checks that every byte of standard output and standard error and every
# exit status equals the Linux build's; then the banner on a console, a
# reader that has gone and a full disk; then packs and checks the zip.
#
#   bash scripts/windows.sh        (JOBS sets the build's parallelism)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
bash scripts/deps.sh
# wine64-preloader (only suggested by wine64) reserves the addresses Wine
# needs before anything else is placed; without it the heap of wine64,
# put at random above it, now and then covers one of them, and the start
# fails with status 1 ("failed to map the shared user data", silent under
# WINEDEBUG=-all): 2 starts in 14,000 here.
bash scripts/ensure_packages.sh g++-mingw-w64-x86-64-posix wine64 wine64-preloader groff bsdutils

echo "== release build (the reference)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
echo "== windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
win=$root/build/windows
wine64=$(sed -n 's/^WINE64:FILEPATH=//p' "$win/CMakeCache.txt")
[ -x "$wine64" ] || { echo "windows.sh: wine64 not found" >&2; exit 1; }
wineserver=$(sed -n 's/^WINESERVER:FILEPATH=//p' "$win/CMakeCache.txt")
[ -x "$wineserver" ] || { echo "windows.sh: wineserver not found" >&2; exit 1; }
export WINEPREFIX=$win/wine WINEDEBUG=-all
unset WINEARCH WINEDLLPATH WINEDLLOVERRIDES WINELOADER DISPLAY WAYLAND_DISPLAY
programs=(brisel quendal varnhold pennick dellmoor)
declare -A lin exe
for p in "${programs[@]}"; do
    lin[$p]=$root/build/release/bin/$p
    exe[$p]=$win/bin/$p.exe
done
gen=$root/build/release/bench/sjis_gen
for f in "${lin[@]}" "${exe[@]}" "$gen"; do
    [ -f "$f" ] || { echo "windows.sh: $f was not built" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$tmp"' EXIT
fail() {
    echo "windows.sh: $*" >&2
    exit 1
}
# A failure that no try again may pass over (see attempt below).
fail_now() {
    echo "windows.sh: $*" >&2
    exit 3
}

# Packs the zip and checks what it holds; with "run", also runs a program
# from it under Wine.
pack_zip() {
    echo "== the zip"
    (cd "$win" && cpack >/dev/null)
    zip=$win/sjis-filters-1.0.0-win64.zip
    [ -f "$zip" ] || fail "no $zip"
    cmake -E tar tf "$zip" | sort >"$tmp/zip.list"
    want=sjis-filters-1.0.0-win64
    {
        for p in "${programs[@]}"; do echo "$want/$p.exe"; echo "$want/doc/$p.html"; done
        echo "$want/README.txt"
        echo "$want/LICENSE"
    } | sort >"$tmp/zip.want"
    grep -v '/$' "$tmp/zip.list" | diff "$tmp/zip.want" - || fail "the zip holds other files"
    mkdir -p "$tmp/unzip"
    (cd "$tmp/unzip" && cmake -E tar xf "$zip")
    for p in "${programs[@]}"; do
        dlls=$(x86_64-w64-mingw32-objdump -p "$tmp/unzip/$want/$p.exe" | sed -n 's/^\tDLL Name: //p' |
            tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
        [ "$dlls" = "KERNEL32.DLL MSVCRT.DLL " ] || fail "$p.exe needs DLLs: $dlls"
    done
    if [ "$1" = run ]; then
        "$wine64" "$tmp/unzip/$want/brisel.exe" <examples/letter.txt 2>/dev/null >"$tmp/w.out"
        "${lin[brisel]}" <examples/letter.txt 2>/dev/null | cmp -s - "$tmp/w.out" ||
            fail "brisel.exe from the zip differs"
    fi
    grep -q '<title>BRISEL</title>' "$tmp/unzip/$want/doc/brisel.html" || fail "doc/brisel.html"
    # The pages and the README in Windows' words, the README with CR LF.
    for p in "${programs[@]}"; do
        grep -q 'Ctrl-Z and Enter' "$tmp/unzip/$want/doc/$p.html" || fail "doc/$p.html: no Ctrl-Z and Enter"
        ! grep -q -e 'Ctrl-D' -e 'xxd' -e 'cmp ' "$tmp/unzip/$want/doc/$p.html" ||
            fail "doc/$p.html speaks of a POSIX terminal or tools"
    done
    readme=$tmp/unzip/$want/README.txt
    grep -q '^sjis-filters 1.0.0 for Windows' "$readme" || fail "README.txt: no title with the version"
    [ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] || fail "README.txt: not all lines end in CR LF"
    # Lines that fit an 80-column console, in Windows' words.
    ! LC_ALL=C grep -n -E '^.{81}' <(tr -d '\r' <"$readme") >&2 || fail "README.txt: lines over 80 columns"
    ! grep -n -E 'Ctrl-D|/dev/null|\b(cmp|xxd|od|head|grep)\b|man 1' "$readme" >&2 ||
        fail "README.txt speaks of a POSIX shell or its tools"
    grep -q 'MIT License' "$tmp/unzip/$want/LICENSE" || fail "LICENSE: not the licence"
    echo "$zip: $(wc -c <"$zip") bytes, static programs (kernel32 and msvcrt only)"
}

# What the machine gives Wine, for the log: a run that fails under Wine on
# one machine only is easier to read with it.
echo "== the machine: $(nproc) processors;" \
    "processes $(ulimit -u), files $(ulimit -n), memory $(ulimit -v);" \
    "pids.max $(cat /sys/fs/cgroup/pids.max 2>/dev/null || echo none);" \
    "/run/user/$(id -u) $([ -d "/run/user/$(id -u)" ] && echo is there || echo absent);" \
    "TMPDIR ${TMPDIR:-unset};" \
    "the preloader $([ -x "$(dirname "$wine64")/wine64-preloader" ] && echo is there || echo absent)"
echo "== the Wine prefix"
if ! bash scripts/wine_prefix.sh "$wine64" "$wineserver" "$win/wine"; then
    # Wine's own cmd.exe does not start: the machine cannot run Windows
    # programs at all, whatever the build. In CI that is said loudly and the
    # runs are left out; anywhere else it is a failure.
    [ "${CI:-}" = true ] || fail "Wine does not start; see above"
    pack_zip build-only
    echo "windows.sh: WINE DOES NOT START ON THIS MACHINE: the Windows programs" \
        "were built and packed, but not run" >&2
    exit 0
fi
echo "== windows unit tests under Wine"
# A test that fails is run again, up to twice (see attempt below); ctest
# lists every failed try.
ctest --preset windows -j "$jobs" -LE install --repeat until-pass:3

# One wine server for all the runs below. Left to itself it ends a few
# seconds after its last program, and a program started just then loses
# its connection ("wine client error: recvmsg: Connection reset by peer").
# A server still running from the tests is ended first: a second one
# would not start.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wineserver" -p

# The inputs (scripts/compare_inputs.sh: the examples, generated text,
# the edges of the text mode, every byte value, malformed escapes).
# shellcheck source=scripts/compare_inputs.sh
. scripts/compare_inputs.sh
in=$tmp/in
make_inputs "$in" "$gen" "${lin[pennick]}"

# What Wine says about the run of a program on an input (files), for the
# message of a failed check: the status of a run again, Wine's errors, the
# wine server.
wine_says() {
    local p=$1 f=$2 st
    set +e
    WINEDEBUG=err+all "$wine64" "${exe[$p]}" <"$f" 2>"$tmp/wine.err" >/dev/null
    st=$?
    set -e
    echo "  $p.exe < ${f##*/} run again: status $st; Wine's errors:" \
        "$(grep -a -E '^[0-9a-f]+:err:|^wine' "$tmp/wine.err" | tail -n 10 | cat -v)"
    echo "  wine servers: $(pgrep -a wineserver | tr '\n' ';')"
}

# A check of the Windows programs is tried up to three times. Wine has
# failed starts before the program ran (a status 1 and nothing written, a
# lost connection to the wine server), for want of its preloader (see the
# packages above) and maybe for more. A check that
# passes on a later try is reported with what failed; a fault of the
# programs fails every try. More than eight repeated checks end the run,
# and so does at once a program that ended as on Linux but wrote other
# bytes (fail_now).
retried=0
attempt() {
    local try st
    for try in 1 2 3; do
        # (Not as the condition of an if, which would turn set -e off in it.)
        set +e
        (
            set -e
            "$@"
        ) 2>"$tmp/attempt.err"
        st=$?
        set -e
        if [ "$st" = 3 ]; then
            [ "$try" = 1 ] || cat "$tmp/tries.err" >&2
            cat "$tmp/attempt.err" >&2
            exit 1
        fi
        if [ "$st" = 0 ]; then
            [ "$try" = 1 ] && return 0
            retried=$((retried + 1))
            echo "windows.sh: note: '$*' passed on try $try; before:" >&2
            cat "$tmp/tries.err" >&2
            [ "$retried" -le 8 ] || fail "more than eight checks failed under Wine before passing"
            return 0
        fi
        [ "$try" = 1 ] && : >"$tmp/tries.err"
        sed "s/^/  try $try: /" "$tmp/attempt.err" >>"$tmp/tries.err"
        # The runs rely on one persistent wine server; one that has ended
        # is started again.
        if ! pgrep -f "$wineserver" >/dev/null; then
            echo "  try $try: the wine server had ended; it is started again" >>"$tmp/tries.err"
            "$wineserver" -p
        fi
        sleep 1
    done
    cat "$tmp/tries.err" >&2
    fail "'$*' failed three times"
}

# One program on one input, the Linux build and the Windows build under
# Wine, through files and through pipes: output, error bytes and status the
# same. (A Ctrl-Z followed by more data is reported for a file only.)
compare() {
    local p=$1 f=$2 d=$tmp/run how ls ws
    mkdir -p "$d"
    for how in files pipes; do
        ls=$(run $how "${lin[$p]}" "$in/$f" "$d/l")
        ws=$(run $how "${exe[$p]}" "$in/$f" "$d/w" "$wine64")
        if [ "$ws" != "$ls" ]; then
            wine_says "$p" "$in/$f" >&2
            fail "$p < $f: status $ws, Linux $ls ($how); it wrote: $(tail -c 300 "$d/w.err" | cat -v)"
        fi
        cmp -s "$d/l.err" "$d/w.err" ||
            fail_now "$p < $f: standard error differs ($how): $(differs "$d/l.err" "$d/w.err")"
        cmp -s "$d/l.out" "$d/w.out" ||
            fail_now "$p < $f: standard output differs ($how): $(differs "$d/l.out" "$d/w.out")"
    done
}

# Two programs in a pipe, each way of the round trips.
round_trips() {
    "${lin[brisel]}" <"$in/generated.txt" 2>/dev/null | "${lin[quendal]}" >"$tmp/l.rt" 2>/dev/null
    "$wine64" "${exe[brisel]}" <"$in/generated.txt" 2>/dev/null |
        "$wine64" "${exe[quendal]}" >"$tmp/w.rt" 2>/dev/null
    cmp -s "$tmp/l.rt" "$tmp/w.rt" || fail "brisel | quendal differs"
    cmp -s "$tmp/w.rt" "$in/generated.txt" || fail "brisel | quendal does not give the text back"
    # (The generated text has backslashes of its own, which dellmoor reads
    # as the start of escapes.)
    "${lin[pennick]}" <"$in/letter.txt" | "${lin[dellmoor]}" >"$tmp/l.rt"
    "$wine64" "${exe[pennick]}" <"$in/letter.txt" | "$wine64" "${exe[dellmoor]}" >"$tmp/w.rt"
    cmp -s "$tmp/l.rt" "$tmp/w.rt" || fail "pennick | dellmoor differs"
    cmp -s "$tmp/w.rt" "$in/letter.txt" || fail "pennick | dellmoor does not give the letter back"
}

# The command line: --version, --help, a refused operand or option; with a
# third argument, the Windows words for the Linux ones (/? for --help).
command_line() {
    local - p=$1 args=$2 wargs=${3:-$2} ls=0 ws=0
    set -f # /? is a word, not a pattern
    "${lin[$p]}" $args </dev/null >"$tmp/l.out" 2>"$tmp/l.err" || ls=$?
    "$wine64" "${exe[$p]}" $wargs </dev/null >"$tmp/w.out" 2>"$tmp/w.err" || ws=$?
    [ "$ls" = "$ws" ] || fail "$p $wargs: status $ws, Linux $ls"
    if [ "$args" = --help ]; then
        # The same text, but for how a Windows user ends input and finds the manual.
        sed -i -e 's/Ctrl-D on a line of its own/Ctrl-Z and Enter on a line of their own/' \
            -e "s|^Manual: man 1 $p\$|Manual: doc\\\\$p.html|" "$tmp/l.out"
    fi
    cmp -s "$tmp/l.out" "$tmp/w.out" || fail_now "$p $wargs: standard output differs"
    cmp -s "$tmp/l.err" "$tmp/w.err" || fail_now "$p $wargs: standard error differs"
}

# The options on input that a program reports and on input it does not:
# -q and --strict in either order, the same bytes and status as on Linux
# (status 3 after a report, the banner left out).
options() {
    local p=$1 f=$2 ls=0 ws=0
    "${lin[$p]}" -q --strict <"$in/$f" >"$tmp/l.out" 2>"$tmp/l.err" || ls=$?
    "$wine64" "${exe[$p]}" --strict -q <"$in/$f" >"$tmp/w.out" 2>"$tmp/w.err" || ws=$?
    [ "$ls" = "$ws" ] || fail "$p --strict -q < $f: status $ws, Linux $ls"
    cmp -s "$tmp/l.out" "$tmp/w.out" || fail_now "$p --strict -q < $f: standard output differs"
    cmp -s "$tmp/l.err" "$tmp/w.err" || fail_now "$p --strict -q < $f: standard error differs"
}

# The input file as the output file (>> keeps it): refused, the file kept.
same_file() {
    local p=$1 ls=0 ws=0
    cp "$in/letter.txt" "$tmp/l.txt"
    cp "$in/letter.txt" "$tmp/w.txt"
    "${lin[$p]}" <"$tmp/l.txt" >>"$tmp/l.txt" 2>"$tmp/l.err" || ls=$?
    "$wine64" "${exe[$p]}" <"$tmp/w.txt" >>"$tmp/w.txt" 2>"$tmp/w.err" || ws=$?
    [ "$ls" = "$ws" ] || fail "$p < f >> f: status $ws, Linux $ls"
    cmp -s "$tmp/l.txt" "$tmp/w.txt" || fail_now "$p < f >> f: the file differs"
    cmp -s "$tmp/l.err" "$tmp/w.err" || fail_now "$p < f >> f: standard error differs"
}

echo "== the programs under Wine against the Linux build"
start=$(date +%s%N)
runs=0
for f in "$in"/*; do
    f=${f##*/}
    for p in "${programs[@]}"; do
        attempt compare "$p" "$f"
        runs=$((runs + 2))
    done
done
# The syntax error after much output was among the cases compared.
st=0
"${lin[dellmoor]}" <"$in/escaped-then-bad.esc" >/dev/null 2>&1 || st=$?
[ "$st" = 255 ] || fail "dellmoor's syntax error case ended with status $st, not 255"
attempt round_trips
runs=$((runs + 4))
for p in "${programs[@]}"; do
    for args in --version --help "letter.txt" "-x" "-q --strict" --HELP -Q; do
        attempt command_line "$p" "$args"
        runs=$((runs + 1))
    done
    # /? asks a Windows program for its help.
    attempt command_line "$p" --help "/?"
    runs=$((runs + 1))
done
for p in "${programs[@]}"; do
    for f in letter.txt all-bytes text-mode; do
        attempt options "$p" "$f"
        runs=$((runs + 1))
    done
done
# (all-bytes holds bad pairs and a Ctrl-Z with data after it.)
st=0
"${lin[brisel]}" -q --strict <"$in/all-bytes" >/dev/null 2>&1 || st=$?
[ "$st" = 3 ] || fail "brisel --strict on all-bytes ended with status $st, not 3"
for p in "${programs[@]}"; do
    attempt same_file "$p"
    runs=$((runs + 1))
done
ms=$((($(date +%s%N) - start) / 1000000))
echo "$runs runs under Wine, identical to Linux, in $ms ms"

echo "== write failures"
# True when standard error (file $1) ends with the line "$2: write error:
# reason", LF-ended as diagnostics are, after the banner if any.
write_error_line() {
    local last
    last=$(tail -c 400 "$1" | tail -n 1)
    [ -z "$(tail -c 1 "$1" | tr -d '\n')" ] && [[ $last == "$2: write error: "?* ]] &&
        [[ $last != *$'\r'* ]]
}
# A reader that has gone: no signal on Windows, a write error and status 1.
# And a full disk.
write_failures() {
    local p=$1 st
    set +e
    "$wine64" "${exe[$p]}" <"$in/generated.txt" 2>"$tmp/err" | head -c 10 >/dev/null
    st=${PIPESTATUS[0]}
    set -e
    [ "$st" = 1 ] || fail "$p into a closed pipe: status $st, not 1"
    write_error_line "$tmp/err" "$p" ||
        fail "$p into a closed pipe: no write error message: $(tail -c 200 "$tmp/err")"
    st=0
    "$wine64" "${exe[$p]}" <"$in/generated.txt" >/dev/full 2>"$tmp/err" || st=$?
    [ "$st" = 1 ] || fail "$p onto a full disk: status $st, not 1"
    write_error_line "$tmp/err" "$p" ||
        fail "$p onto a full disk: no write error message"
}
for p in "${programs[@]}"; do
    attempt write_failures "$p"
done
echo "closed pipe and full disk: write error, status 1, for all five"

echo "== the banner on a console"
# Wine gives a program on a terminal a console, and shows what is written
# to it on the terminal in UTF-8. The banner, handed to the console as
# text, reads the same as the Shift_JIS banner does, whatever the console's
# code page (Wine's default here is 437).
console_banner() {
    local p=$1
    "${lin[$p]}" </dev/null 2>&1 >/dev/null | iconv -f CP932 -t UTF-8 | tr -d '\r' >"$tmp/want"
    script -qec "'$wine64' '${exe[$p]}' </dev/null" /dev/null </dev/null >"$tmp/console" ||
        fail "$p on a console failed"
    # Less the terminal's control sequences and carriage returns.
    perl -pe 's/\e\[[0-9;?]*[A-Za-z]//g; s/\e\][^\a]*\a//g; s/\r//g' "$tmp/console" >"$tmp/got"
    cmp -s "$tmp/want" "$tmp/got" || fail "$p: the banner on a console reads $(cat -v "$tmp/got")"
}
for p in brisel quendal varnhold; do
    attempt console_banner "$p"
done
echo "banners on a console: the text, in code page 437"

attempt pack_zip run
[ "$retried" = 0 ] || echo "windows.sh: $retried checks passed only when tried again (see the notes above)" >&2
