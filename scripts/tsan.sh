#!/bin/bash
# Builds the programs and the tests with ThreadSanitizer (clang, the tsan
# preset, build/tsan) and runs the tests of the reader and writer threads
# (ctest's label threads, the test preset tsan), then the programs on
# 40 MB of generated text, file to file so that both threads start, and
# through pipes: the round trips brisel | quendal and pennick | dellmoor,
# every output compared byte for byte with the Release build's, and the
# runs that stop early (dellmoor's syntax error far into the input, a write
# that fails on a full disk). Any report of ThreadSanitizer ends the
# program (halt_on_error) with status 66 and fails the run.
#
#   bash scripts/tsan.sh [SIZE]      SIZE of the text, 40M by default
#
# JOBS sets the number of parallel build and test jobs (default: all
# processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size=${1:-40M}
jobs=${JOBS:-$(nproc)}
bash scripts/deps.sh
bash scripts/ensure_packages.sh clang libclang-rt-14-dev strace

echo "== release build (the reference)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
echo "== tsan build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"

# A report ends the program at once, with a status that no program of ours
# uses; the tests see it as a wrong status or standard error.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 report_thread_leaks=1 second_deadlock_stack=1"
echo "== the thread tests (TSAN_OPTIONS=$TSAN_OPTIONS)"
# (The pipelines below run whatever the tests found.)
tests_status=0
ctest --preset tsan -j "$jobs" || tests_status=$?

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "tsan.sh: $*" >&2
    exit 1
}
rel=$root/build/release/bin
tsan=$root/build/tsan/bin

echo "== the programs on $size of text"
# The text, and the same without its lines that hold a backslash (0x5C, also
# the second byte of some double-byte characters), which dellmoor would
# read as escapes: that one goes through pennick and back.
"$root/build/release/bench/sjis_gen" "$size" 7 >"$tmp/text"
LC_ALL=C grep -a -v -F '\' "$tmp/text" >"$tmp/kana" || true
# Escapes far into the input, then a malformed one: dellmoor stops there.
{
    "$rel/pennick" <"$tmp/kana" 2>/dev/null
    printf '\\xB1\\xG1 and more\r\n'
} >"$tmp/bad.esc"
echo "text $(wc -c <"$tmp/text") bytes, without backslashes $(wc -c <"$tmp/kana") bytes"

# One program of each build on one input, standard output to a file (or
# through pipes: "pipes"): the same output, standard error and status.
# The ThreadSanitizer build's standard error is shown when they differ.
runs=0
compare() { # how program input expected-status
    local how=$1 p=$2 in=$3 want=$4 rs ts
    for build in rel tsan; do
        local exe
        if [ $build = rel ]; then exe=$rel/$p; else exe=$tsan/$p; fi
        set +e
        if [ "$how" = files ]; then
            "$exe" <"$in" >"$tmp/$build.out" 2>"$tmp/$build.err"
            st=$?
        else
            cat "$in" | "$exe" 2>"$tmp/$build.err" | cat >"$tmp/$build.out"
            st=${PIPESTATUS[1]}
        fi
        set -e
        if [ $build = rel ]; then rs=$st; else ts=$st; fi
    done
    runs=$((runs + 1))
    [ "$ts" = "$rs" ] || fail "$p < ${in##*/} ($how): status $ts, release build $rs: $(head -c 3000 "$tmp/tsan.err")"
    [ "$rs" = "$want" ] || fail "$p < ${in##*/} ($how): status $rs, not $want"
    cmp -s "$tmp/rel.err" "$tmp/tsan.err" ||
        fail "$p < ${in##*/} ($how): standard error differs: $(head -c 3000 "$tmp/tsan.err")"
    cmp -s "$tmp/rel.out" "$tmp/tsan.out" || fail "$p < ${in##*/} ($how): standard output differs"
}

start=$SECONDS
for how in files pipes; do
    # brisel | quendal: through the intermediate file, which is also the
    # input of the next step, and the text given back.
    compare "$how" brisel "$tmp/text" 0
    cp "$tmp/tsan.out" "$tmp/text.jis"
    compare "$how" quendal "$tmp/text.jis" 0
    cmp -s "$tmp/tsan.out" "$tmp/text" || fail "brisel | quendal ($how) does not give the text back"
    compare "$how" varnhold "$tmp/text" 0
    compare "$how" pennick "$tmp/kana" 0
    cp "$tmp/tsan.out" "$tmp/kana.esc"
    compare "$how" dellmoor "$tmp/kana.esc" 0
    cmp -s "$tmp/tsan.out" "$tmp/kana" || fail "pennick | dellmoor ($how) does not give the text back"
    # The early stops: the syntax error, and a write that fails.
    compare "$how" dellmoor "$tmp/bad.esc" 255
done
# Both threads of each program, then a full disk: the writer's write fails.
for p in brisel quendal varnhold pennick dellmoor; do
    set +e
    "$tsan/$p" <"$tmp/kana" >/dev/full 2>"$tmp/full.err"
    st=$?
    set -e
    runs=$((runs + 1))
    [ "$st" = 1 ] || fail "$p < text > /dev/full: status $st, not 1: $(head -c 3000 "$tmp/full.err")"
    grep -q "^$p: write error: " "$tmp/full.err" || fail "$p > /dev/full: $(head -c 3000 "$tmp/full.err")"
done
# The two round trips in single pipelines of the ThreadSanitizer build.
"$tsan/brisel" <"$tmp/text" 2>/dev/null | "$tsan/quendal" 2>/dev/null >"$tmp/rt" ||
    fail "brisel | quendal: status ${PIPESTATUS[*]}"
cmp -s "$tmp/rt" "$tmp/text" || fail "brisel | quendal does not give the text back"
"$tsan/pennick" <"$tmp/kana" 2>/dev/null | "$tsan/dellmoor" >"$tmp/rt" ||
    fail "pennick | dellmoor: status ${PIPESTATUS[*]}"
cmp -s "$tmp/rt" "$tmp/kana" || fail "pennick | dellmoor does not give the text back"
runs=$((runs + 2))
echo "tsan: $runs runs, no report, the same bytes as the release build, in $((SECONDS - start)) s"
[ "$tests_status" -eq 0 ] || fail "the thread tests failed (see above)"
