#!/bin/bash
# Cross-builds the 64-bit ARM Linux programs and tests (Debian's
# g++-aarch64-linux-gnu, the arm64 preset, build/arm64), runs the test
# suite under qemu-aarch64 (the tests that compare bytes and behaviour, not
# the valgrind or fuzz labels) at the default vector level and again at the
# scalar level (when that is not the default), then runs the five programs
# under qemu on the inputs of scripts/windows.sh (the examples, generated
# text, the edges of the text mode, every byte value, malformed escapes),
# through files and through pipes, at both levels, and checks that every
# byte of standard output and standard error and every exit status equals
# the x86 Release build's; last it cross-builds the Debian package with
# dpkg-buildpackage --host-arch arm64 (scripts/package.sh), leaves it as
# build/package-arm64/sjis-filters_1.0.0_arm64.deb and checks it with
# lintian.
#
#   bash scripts/arm64.sh        (JOBS sets the build's parallelism)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
bash scripts/deps.sh
bash scripts/ensure_packages.sh g++-aarch64-linux-gnu qemu-user strace file

echo "== release build (the reference)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
echo "== arm64 build"
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j "$jobs"
armdir=$root/build/arm64
qemu=$(sed -n 's/^QEMU_AARCH64:FILEPATH=//p' "$armdir/CMakeCache.txt")
[ -x "$qemu" ] || { echo "arm64.sh: qemu-aarch64 not found" >&2; exit 1; }
# The programs are run as ctest runs them (cmake/aarch64-linux-gnu.cmake).
sysroot=/usr/aarch64-linux-gnu
q=("$qemu" -L "$sysroot" -E "LD_LIBRARY_PATH=$sysroot/lib")
programs=(brisel quendal varnhold pennick dellmoor)
declare -A x86 arm
for p in "${programs[@]}"; do
    x86[$p]=$root/build/release/bin/$p
    arm[$p]=$armdir/bin/$p
    file -b "${arm[$p]}" | grep -q 'ARM aarch64' || { echo "arm64.sh: $p is not an aarch64 program" >&2; exit 1; }
done
gen=$root/build/release/bench/sjis_gen

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "arm64.sh: $*" >&2
    exit 1
}
level_of() { # the vector level an aarch64 program runs, in this environment
    "${q[@]}" "${arm[brisel]}" --version | sed -n 's/^vector level: //p'
}

# The default level, and the scalar one unless that is the default already.
levels=("")
[ "$(level_of)" = scalar ] || levels+=(scalar)
for level in "${levels[@]}"; do
    export SJIS_FILTERS_VECTOR_LEVEL=$level
    [ -n "$level" ] || unset SJIS_FILTERS_VECTOR_LEVEL
    echo "== arm64 tests under qemu-aarch64, vector level $(level_of)"
    ctest --preset arm64 -j "$jobs"
done
unset SJIS_FILTERS_VECTOR_LEVEL

# The inputs (scripts/compare_inputs.sh: the examples, generated text,
# the edges of the text mode, every byte value, malformed escapes).
# shellcheck source=scripts/compare_inputs.sh
. scripts/compare_inputs.sh
in=$tmp/in
make_inputs "$in" "$gen" "${x86[pennick]}"

# One program on one input, the x86 build and the aarch64 build under
# qemu, through files and through pipes: output, error bytes and status
# the same.
compare() {
    local p=$1 f=$2 d=$tmp/run how xs as
    mkdir -p "$d"
    for how in files pipes; do
        xs=$(run $how "${x86[$p]}" "$in/$f" "$d/x")
        as=$(run $how "${arm[$p]}" "$in/$f" "$d/a" "${q[@]}")
        [ "$as" = "$xs" ] || fail "$p < $f: status $as, x86 $xs ($how): $(tail -c 300 "$d/a.err" | cat -v)"
        cmp -s "$d/x.err" "$d/a.err" || fail "$p < $f: standard error differs ($how): $(differs "$d/x.err" "$d/a.err")"
        cmp -s "$d/x.out" "$d/a.out" || fail "$p < $f: standard output differs ($how): $(differs "$d/x.out" "$d/a.out")"
    done
}

# The command line: --version (less its line naming the level, which is
# the processor's), --help, a refused operand or option.
command_line() {
    local p=$1 args=$2 xs=0 as=0
    # shellcheck disable=SC2086 # the arguments are split on purpose
    "${x86[$p]}" $args </dev/null >"$tmp/x.out" 2>"$tmp/x.err" || xs=$?
    # shellcheck disable=SC2086
    "${q[@]}" "${arm[$p]}" $args </dev/null >"$tmp/a.out" 2>"$tmp/a.err" || as=$?
    [ "$xs" = "$as" ] || fail "$p $args: status $as, x86 $xs"
    if [ "$args" = --version ]; then
        sed -i '/^vector level: /d' "$tmp/x.out" "$tmp/a.out"
    fi
    cmp -s "$tmp/x.out" "$tmp/a.out" || fail "$p $args: standard output differs"
    cmp -s "$tmp/x.err" "$tmp/a.err" || fail "$p $args: standard error differs"
}

for level in "${levels[@]}"; do
    export SJIS_FILTERS_VECTOR_LEVEL=$level
    [ -n "$level" ] || unset SJIS_FILTERS_VECTOR_LEVEL
    level=$(level_of)
    echo "== the programs under qemu-aarch64 (vector level $level) against the x86 build"
    start=$SECONDS
    runs=0
    for f in "$in"/*; do
        for p in "${programs[@]}"; do
            compare "$p" "${f##*/}"
            runs=$((runs + 2))
        done
    done
    for p in "${programs[@]}"; do
        for args in --version --help letter.txt -x "-q --strict"; do
            command_line "$p" "$args"
            runs=$((runs + 1))
        done
    done
    # The round trips, each program of the pair under qemu.
    "${q[@]}" "${arm[brisel]}" <"$in/generated.txt" 2>/dev/null |
        "${q[@]}" "${arm[quendal]}" 2>/dev/null | cmp -s - "$in/generated.txt" ||
        fail "brisel | quendal does not give the text back"
    "${q[@]}" "${arm[pennick]}" <"$in/letter.txt" | "${q[@]}" "${arm[dellmoor]}" |
        cmp -s - "$in/letter.txt" || fail "pennick | dellmoor does not give the letter back"
    runs=$((runs + 4))
    echo "$runs runs under qemu-aarch64 at level $level, identical to x86, in $((SECONDS - start)) s"
done
unset SJIS_FILTERS_VECTOR_LEVEL

echo "== the arm64 Debian package"
bash scripts/package.sh --check --host-arch arm64
