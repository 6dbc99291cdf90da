#!/bin/bash
# Builds the MS-DOS .COM programs (the dos preset), runs them under DOSBox
# against the Linux build (tests/dos/dosbox_test.py: every output byte, every
# ERRORLEVEL and the screen each run leaves, in one headless session), then
# packs and checks the DOS zip.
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

echo "== the programs under DOSBox against the Linux build"
python3 tests/dos/dosbox_test.py --linux build/release/bin --dos "$dos/bin" --tools "$dos/tools" \
    --gen build/release/bench/sjis_gen --block "${block:-65536}"

echo "== the zip"
cmake --build --preset dos --target dos_zip
zip=$dos/sjis-filters-1.0.0-dos.zip
[ -f "$zip" ] || { echo "dos.sh: no $zip" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unzip -Z1 "$zip" | sort >"$tmp/list"
for p in BRISEL QUENDAL VARNHOLD PENNICK DELLMOOR; do echo "$p.COM"; echo "$p.TXT"; done |
    { cat; echo README.TXT; } | sort >"$tmp/want"
diff "$tmp/want" "$tmp/list" || { echo "dos.sh: the zip holds other files" >&2; exit 1; }
(cd "$tmp" && unzip -q "$zip")
for f in "$tmp"/*.TXT; do
    # DOS text: every line ends in CR LF, plain ASCII.
    lf=$(tr -cd '\n' <"$f" | wc -c)
    crlf=$(grep -c $'\r$' "$f" || true)
    if [ "$lf" = 0 ] || [ "$lf" != "$crlf" ] || LC_ALL=C grep -q -P '[^\t\r\x20-\x7E]' "$f"; then
        echo "dos.sh: ${f##*/} is not plain ASCII text with CR LF line ends" >&2
        exit 1
    fi
done
for p in BRISEL QUENDAL VARNHOLD PENNICK DELLMOOR; do
    cmp -s "$tmp/$p.COM" "$dos/bin/$p.COM" || { echo "dos.sh: $p.COM in the zip differs" >&2; exit 1; }
done
echo "$zip: $(wc -c <"$zip") bytes"
