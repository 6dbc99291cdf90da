#!/bin/bash
# Soak test, not part of CI: streams more than 4 GiB (so more than 2^32
# bytes) through each program and through the two round trips, all through
# pipes, and checks every output's byte count and CRC against those of the
# output it must be, and that each program's peak memory on the whole
# stream is that of a run on a single megabyte.
#
#   bash bench/soak.sh [GIB]      GIB of input per run, 4 by default
#
# It builds the Release preset, or uses the build in $BUILD_DIR if set.
#
# The input is one block of generated Shift_JIS text repeated. The block
# ends with a line end after which every program is back in its first state
# (no lead byte held, no run or quote open, no escape begun), so the output
# of N copies of the block is N copies of the output of one copy: that is
# the expected stream, produced separately with cat.
set -euo pipefail
cd "$(dirname "$0")/.."
gib=${1:-4}

bash scripts/deps.sh
bash scripts/ensure_packages.sh time
bin=${BUILD_DIR:-$PWD/build/release}
[ -n "${BUILD_DIR:-}" ] || cmake --preset release -G Ninja >/dev/null
cmake --build "$bin" --target brisel quendal varnhold pennick dellmoor sjis_gen >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1 MiB of text with CR LF line ends; backslashes (also those that are the
# second byte of a kanji) become '[', so that the kana escapes come back.
"$bin/bench/sjis_gen" 1M 7 | tr '\\' '[' >"$work/text"
prog() { "$bin/bin/$1" 2>/dev/null; }
prog brisel <"$work/text" >"$work/brisel"
prog quendal <"$work/brisel" >"$work/quendal"
prog varnhold <"$work/text" >"$work/varnhold"
prog pennick <"$work/text" >"$work/pennick"
prog dellmoor <"$work/pennick" >"$work/dellmoor"
cmp -s "$work/quendal" "$work/text" || { echo "FAIL: brisel and quendal do not give the block back"; exit 1; }
cmp -s "$work/dellmoor" "$work/text" || { echo "FAIL: pennick and dellmoor do not give the block back"; exit 1; }
# Two copies in, two copies out: the block leaves no state behind.
cat "$work/text" "$work/text" | prog varnhold | cmp -s - <(cat "$work/varnhold" "$work/varnhold") ||
    { echo "FAIL: varnhold's output for two blocks is not twice that for one"; exit 1; }

# copies FILE N: N copies of FILE on standard output.
copies() {
    local i
    for ((i = 0; i < $2; i++)); do cat "$1"; done
}
# count FILE: copies of FILE needed for more than GIB GiB.
count() { echo $(((gib << 30) / $(stat -c %s "$1") + 1)); }

# soak NAME INPUT EXPECTED PROG...: INPUT repeated through the programs,
# one after the other, each under /usr/bin/time; checks the output's CRC
# and count against EXPECTED repeated as often, and each program's peak
# memory against its peak on one copy.
soak() {
    local name=$1 input=$2 expected=$3
    shift 3
    local n
    n=$(count "$work/$input")
    local cmd="" small="" p i=0
    for p in "$@"; do
        small+=" $(/usr/bin/time -f %M "$bin/bin/$p" <"$work/$input" 2>&1 >/dev/null | tail -1)"
        cmd+="${cmd:+ | }/usr/bin/time -f %M -o $work/$name.rss$i $bin/bin/$p 2>/dev/null"
        i=$((i + 1))
    done
    local start=$SECONDS
    copies "$work/$input" "$n" | bash -o pipefail -c "$cmd" | cksum >"$work/$name.got" &
    local job=$! verdict=ok
    copies "$work/$expected" "$n" | cksum >"$work/$name.want"
    wait "$job" || verdict="FAIL: a program failed"
    local seconds=$((SECONDS - start))
    local big="" s b
    for ((i = 0; i < $#; i++)); do big+=" $(tail -1 "$work/$name.rss$i")"; done
    read -r -a s <<<"$small"
    read -r -a b <<<"$big"
    for ((i = 0; i < $#; i++)); do
        # Peak memory differs by some pages from run to run (about 200 KiB
        # here), but does not grow with the input.
        ((b[i] <= s[i] + 512)) || verdict="FAIL: memory grows"
    done
    cmp -s "$work/$name.got" "$work/$name.want" || verdict="FAIL: output differs from $(cat "$work/$name.want")"
    local bytes crc
    read -r crc bytes <"$work/$name.got"
    printf '%-18s %12d %12d  %-10s %5ds  peak KiB 1 MiB:%s  all:%s  %s\n' "$name" \
        $((n * $(stat -c %s "$work/$input"))) "$bytes" "$crc" "$seconds" "$small" "$big" "$verdict"
    [ "$verdict" = ok ]
}

printf '%-18s %12s %12s  %-10s %6s\n' run "bytes in" "bytes out" CRC time
status=0
soak brisel text brisel brisel || status=1
soak quendal brisel text quendal || status=1
soak brisel+quendal text text brisel quendal || status=1
soak varnhold text varnhold varnhold || status=1
soak pennick text pennick pennick || status=1
soak dellmoor pennick text dellmoor || status=1
soak pennick+dellmoor text text pennick dellmoor || status=1
[ "$status" -eq 0 ] && echo "soak passed" || echo "soak FAILED"
exit "$status"
