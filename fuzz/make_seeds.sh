#!/bin/bash
# Writes the seed corpus of each fuzz target from the edge cases below. A
# seed is three header bytes (read size of the first program, of the
# second, fill of the output buffer; see fuzz_support.cpp) and the text.
set -euo pipefail
cd "$(dirname "$0")/corpus"

# seed TARGET NAME HEADER TEXT: HEADER and TEXT in hex.
seed() {
    mkdir -p "$1"
    printf '%s %s' "$3" "$4" | xxd -r -p > "$1/$2"
}

for t in brisel quendal varnhold pennick dellmoor; do
    rm -f "$t"/*
done

# Read sizes 1 and 2, the output buffer one byte short of full; read sizes
# 3 and 17; a whole block at a time.
B1=000101
B3=021000
BW=FFFF00

seed brisel two-kanji $B1 "41 8A BF 8E 9A 42 0D 0A"
seed brisel run-per-line $B3 "82 A0 0D 0A 82 A2 0D 0A"
seed brisel ends-in-run $BW "8A BF"
seed brisel lone-lead-at-end $B1 "41 8A"
seed brisel lead-before-line-end $B3 "8A 0D 0A 41"
seed brisel invalid-trails $B1 "88 7F 88 88 81 20 FC FC F0 40"
seed brisel kana-after-run $B3 "8A BF B1 81 40"
seed brisel shift-codes-copied $B1 "0E 41 0F 8A BF 0E 0F"
seed brisel ctrl-z $B3 "8A BF 1A 41"
seed brisel cr-forms $B1 "41 0D 42 0D 0D 0A 0D"
seed brisel long-run $BW "$(printf '88 9F %.0s' {1..40})0A"

seed quendal brisel-output $B1 "41 0E 34 41 3B 7A 0F 42 0D 0A"
seed quendal doubled-shift-codes $B3 "0E 0E 34 41 0F 0F 41"
seed quendal stray-kanji-out $B1 "41 0F 42"
seed quendal open-at-end $BW "0E 24 22 24 24"
seed quendal odd-run $B3 "0E 34 41 3B 0F 42 0E 21 21 0F"
seed quendal line-end-in-run $B1 "0E 34 41 0D 0A 0F 41 0E 21 21 0F"
seed quendal out-of-range $B3 "0E 34 7F 0F 0E 00 00 0F 0E 7F 21"
seed quendal shift-in-pair $B1 "0E 34 0E 41 0F"
seed quendal kana-outside $B3 "B1 DE 0D 0A 1A 41"

seed varnhold quoted $B1 "22 82 A0 82 A2 22 0D 0A"
seed varnhold unquoted $B3 "82 A0 82 A2 0A"
seed varnhold initialiser $B1 "41 3D 7B 22 8A BF 8E 9A 22 7D 0D 0A"
seed varnhold letters-in-quotes $B3 "22 61 82 A0 62 22 0A"
seed varnhold quote-over-line-end $B1 "22 82 A0 0A 82 A2 22 0A"
seed varnhold lead-before-line-end $B3 "82 0A A0 0A 82 22 A0 22 0A"
seed varnhold invalid-pairs $B1 "81 20 41 0A 88 7F 0A 88 88 0A F0 40 FC FC"
seed varnhold copied-bytes $B3 "B1 0A FF 41 0A 41 00 42 0A 22 22 0A"
seed varnhold open-at-end $BW "22 82 A0"
seed varnhold cr-and-ctrl-z $B1 "41 0D 42 0D 0A 41 42 1A 43 0D 0A"
seed varnhold chunk-edge $BW "22 $(printf '61 %.0s' {1..1020})82 A0 22 0A"
seed varnhold chunk-inside $B3 "22 $(printf '61 %.0s' {1..1019})82 A0 22 0A"

seed pennick kana $B1 "41 B1 42 0D 0A B1 B2 B3 B6 DE"
seed pennick range-edges $B3 "A0 A1 DF E0 40 82 A2 82 A0 B1"
seed pennick lead-before-line-end $B1 "8A 0D 0A B1 88 88 B1 88 88 88 B1"
seed pennick other-bytes $B3 "80 FD FE FF 5C B1 41 8A"
seed pennick cr-forms $BW "B1 0D B2 0D 0D 0A B3 0D"

seed dellmoor escapes $B1 "5C 78 42 31 5C 58 62 31 5C 78 62 36 5C 78 64 65"
seed dellmoor range-edges $B3 "5C 78 41 31 5C 78 44 46 5C 78 41 30 5C 78 45 30"
seed dellmoor rewritten $B1 "5C 78 34 61 5C 58 66 66 5C 78 34 31 5C 78 30 30"
seed dellmoor backslashes $B3 "5C 6E 5C 5C 5C 5C 78 42 31 5C 5C 5C 78 42 31"
seed dellmoor escaper-output $B1 "41 5C 78 42 31 42 0D 0A"
seed dellmoor ends-in-escape $B3 "41 5C 78 42"
seed dellmoor bad-digit $B1 "41 42 5C 78 47 31"
seed dellmoor line-end-in-escape $B3 "5C 78 42 0D 0A"
seed dellmoor trail-byte-backslash $B1 "95 5C 6E 95 5C 78 42 31 95 5C"
seed dellmoor error-after-output $BW "$(printf '5C 78 42 31 %.0s' {1..300})5C 78 5A"
