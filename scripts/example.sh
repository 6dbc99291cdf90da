#!/bin/bash
# Builds the filters and converts the sample letter in examples/ with brisel,
# shows the shift-coded JIS bytes, and takes them back through quendal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
bin=build/release
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "== examples/letter.txt (Shift_JIS, CR LF), shown in UTF-8:"
iconv -f SHIFT_JIS -t UTF-8 examples/letter.txt | tr -d '\r'
echo "== brisel < examples/letter.txt > letter.jis, first bytes:"
"$bin/brisel/brisel" < examples/letter.txt > "$out/letter.jis" 2>/dev/null
od -An -tx1 "$out/letter.jis" | head -4
if [ -x "$bin/quendal/quendal" ]; then
    "$bin/quendal/quendal" < "$out/letter.jis" > "$out/back.txt" 2>/dev/null
    cmp examples/letter.txt "$out/back.txt" && echo "== quendal < letter.jis gives back examples/letter.txt byte for byte"
fi
