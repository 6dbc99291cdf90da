#!/bin/bash
# Builds the MS-DOS .COM programs (the dos preset), checks that their start
# is 8086 code up to the test of the processor, packs and checks the DOS zip
# (its files, and its texts in DOS's words and 80 columns), then runs the
# zip's programs under DOSBox against the Linux build
# (tests/dos/dosbox_test.py: every output byte, every ERRORLEVEL and the
# screen each run leaves, in one headless session).
#
#   bash scripts/dos.sh        (JOBS sets the build's parallelism)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
bash scripts/deps.sh
# lib32stdc++-12-dev, libc6-dev-i386: the 32-bit headers that -m16
# compiles against (not g++-multilib, which conflicts with the aarch64
# cross compiler of scripts/arm64.sh); groff: the
# manual pages as text; zip: the DOS zip.
bash scripts/ensure_packages.sh lib32stdc++-12-dev libc6-dev-i386 dosbox python3 groff zip unzip

echo "== release build (the reference)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target brisel quendal varnhold pennick dellmoor sjis_gen
echo "== dos build"
cmake --preset dos >/dev/null
cmake --build --preset dos -j "$jobs"
dos=$root/build/dos
block=$(sed -n 's/^FILTER_STREAM_BLOCK:STRING=//p' "$dos/CMakeCache.txt")
echo "stream block: ${block:-65536} bytes; the programs, in bytes:"
for p in BRISEL QUENDAL VARNHOLD PENNICK DELLMOOR; do
    printf '  %-12s %6d\n' "$p.COM" "$(wc -c <"$dos/bin/$p.COM")"
done

echo "== the start-up's processor test in 8086 code"
# From _start to dos_checked_processor, and the lines written when a program
# cannot run, every instruction must be one of the 8086: no operand or
# address size prefix (an 8086 takes 66h and 67h for jumps), no instruction
# of a later processor.
for p in brisel quendal varnhold pennick dellmoor; do
    elf=$dos/com/$p.elf
    addr() { nm "$elf" | awk -v s="$1" '$3 == s { print "0x" $1 }'; }
    for range in "_start dos_checked_processor" "dos_start_fails dos_start_failed"; do
        set -- $range
        from=$(addr "$1") to=$(addr "$2")
        [ -n "$from" ] && [ -n "$to" ] || { echo "dos.sh: $p: no symbol $1 or $2" >&2; exit 1; }
        code=$(objdump -d -m i8086 -j .text --start-address="$from" --stop-address="$to" "$elf" |
            awk -F'\t' 'NF >= 3 { print $2 "|" $3 }')
        [ -n "$code" ] || { echo "dos.sh: $p: no code from $1 to $2" >&2; exit 1; }
        bad=$(grep -v -E '^[^|]*\|(pushf|popf|push|pop|mov|and|or|cmp|cmpb|test|je|jne|jmp|inc|sub|int)( |$)' <<<"$code" ||
            true)
        bad+=$(grep -E '^(66|67) ' <<<"$code" || true)
        [ -z "$bad" ] || { echo "dos.sh: $p: not 8086 code from $1 to $2:" >&2; echo "$bad" >&2; exit 1; }
    done
done
echo "  8086 code up to the test of the processor and in its message, in all five"

echo "== the zip"
cmake --build --preset dos --target dos_zip
zip=$dos/sjis-filters-1.0.0-dos.zip
[ -f "$zip" ] || { echo "dos.sh: no $zip" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unzip -Z1 "$zip" | sort >"$tmp/list"
for p in BRISEL QUENDAL VARNHOLD PENNICK DELLMOOR; do echo "$p.COM"; echo "$p.TXT"; done |
    { cat; echo README.TXT; echo LICENSE.TXT; } | sort >"$tmp/want"
diff "$tmp/want" "$tmp/list" || { echo "dos.sh: the zip holds other files" >&2; exit 1; }
(cd "$tmp" && unzip -q "$zip")
for f in "$tmp"/*.TXT; do
    # DOS text: every line ends in CR LF, plain ASCII, at most 80 columns.
    lf=$(tr -cd '\n' <"$f" | wc -c)
    crlf=$(grep -c $'\r$' "$f" || true)
    if [ "$lf" = 0 ] || [ "$lf" != "$crlf" ] || LC_ALL=C grep -q -P '[^\r\x20-\x7E]' "$f"; then
        echo "dos.sh: ${f##*/} is not plain ASCII text with CR LF line ends" >&2
        exit 1
    fi
    if LC_ALL=C grep -n -E '^.{81}' <(tr -d '\r' <"$f") >&2; then
        echo "dos.sh: ${f##*/} has lines longer than the 80 columns of a DOS screen" >&2
        exit 1
    fi
    # In DOS words: no POSIX keys, tools or file names.
    if LC_ALL=C grep -n -E 'Ctrl-D|/dev/null|\b(cmp|xxd|od|head|grep|iconv -f CP932)\b|\$[A-Za-z({]|man 1' "$f" >&2; then
        echo "dos.sh: ${f##*/} speaks of a POSIX shell or its tools" >&2
        exit 1
    fi
done
for p in BRISEL QUENDAL VARNHOLD PENNICK DELLMOOR; do
    cmp -s "$tmp/$p.COM" "$dos/bin/$p.COM" || { echo "dos.sh: $p.COM in the zip differs" >&2; exit 1; }
done
echo "$zip: $(wc -c <"$zip") bytes"

echo "== the zip's programs under DOSBox against the Linux build"
python3 tests/dos/dosbox_test.py --linux build/release/bin --dos "$tmp" --tools "$dos/tools" \
    --gen build/release/bench/sjis_gen --block "${block:-65536}"
