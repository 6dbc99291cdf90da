# shellcheck shell=bash
# Sourced by scripts/windows.sh and scripts/arm64.sh, which compare the
# programs of another build with the Linux x86 build's: the inputs they run
# them on, and one run of a program.

# make_inputs DIR SJIS_GEN PENNICK: into DIR the examples, generated text
# with CR LF lines (and the same with LF only), the edges of the text mode,
# every byte value, and dellmoor's malformed escapes, alone and after much
# output (escapes written by the x86 build's pennick).
make_inputs() {
    local in=$1 gen=$2 pennick=$3 i
    mkdir -p "$in"
    cp examples/letter.txt examples/messages.c examples/memo.esc "$in/"
    "$gen" 6M 7 >"$in/generated.txt"
    tr -d '\r' <"$in/generated.txt" >"$in/generated-lf.txt"
    : >"$in/empty"
    printf 'A\r\nB\rC\r\r\nD\x1aafter the end\r\n' >"$in/text-mode"
    printf 'last CR\r' >"$in/cr-at-end"
    for i in $(seq 0 255); do printf "\\x$(printf %02x "$i")"; done >"$in/all-bytes"
    printf 'ok \\xZZ\r\n' >"$in/bad-escape"
    "$pennick" <"$in/generated.txt" >"$in/escaped.esc"
    { cat "$in/escaped.esc"; printf 'kana \\xB1\\x'; } >"$in/escaped-then-cut.esc"
    { cat "$in/escaped.esc"; printf '\\xB1\\xG1 and more\r\n'; } >"$in/escaped-then-bad.esc"
}

# What differs, for the message of a failed comparison.
differs() {
    echo "$(cmp "$1" "$2" 2>&1 | head -1); sizes $(wc -c <"$1") and $(wc -c <"$2")"
}

# run HOW PROGRAM INPUT OUT [RUNNER...]: one run of a program on an input
# file, through files (HOW files) or through pipes, under the runner if
# one is given (wine64, qemu-aarch64 ...): its standard output and error
# into OUT.out and OUT.err, its status printed.
run() {
    local how=$1 prog=$2 f=$3 out=$4 st
    set +e
    if [ "$how" = files ]; then
        "${@:5}" "$prog" <"$f" >"$out.out" 2>"$out.err"
        st=$?
    else
        cat "$f" | "${@:5}" "$prog" 2>"$out.err" | cat >"$out.out"
        st=${PIPESTATUS[1]}
    fi
    set -e
    echo "$st"
}
