#!/bin/bash
# Builds the five filters (and the library they link, nothing else: no
# tests) into build/release/bin, converts the sample letter in examples/
# with brisel, shows the shift-coded JIS bytes, and takes them back through
# quendal. Both write their usage banner to standard error, as on every
# run; on a UTF-8 terminal it is shown in UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target brisel quendal varnhold pennick dellmoor >/dev/null
bin=build/release/bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "== examples/letter.txt (Shift_JIS, CR LF), shown in UTF-8:"
iconv -f SHIFT_JIS -t UTF-8 examples/letter.txt | tr -d '\r'
echo "== brisel < examples/letter.txt > letter.jis (the banner is brisel's):"
"$bin/brisel" < examples/letter.txt > "$out/letter.jis"
echo "== the first bytes of letter.jis:"
od -An -tx1 "$out/letter.jis" | head -4
echo "== quendal < letter.jis > back.txt (the banner is quendal's):"
"$bin/quendal" < "$out/letter.jis" > "$out/back.txt"
cmp examples/letter.txt "$out/back.txt" && echo "== back.txt is examples/letter.txt byte for byte"
echo "== the programs are in $bin: PATH=\$PWD/$bin:\$PATH, then brisel --help"
