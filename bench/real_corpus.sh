#!/usr/bin/env bash
# Makes a corpus of real Japanese text for timing the filters: the Japanese
# manual pages of Debian (package manpages-ja, installed when missing),
# converted to Shift_JIS with CR LF line ends and repeated to about the
# size asked for (default 90 MB).
#
#   bash bench/real_corpus.sh OUT [MB]
#
# The corpus is made, not kept: it stays out of the repository.
set -euo pipefail
# Bytes as bytes, and the pages in one order, whatever the user's locale.
export LC_ALL=C
out=${1:?usage: real_corpus.sh OUT [MB]}
mb=${2:-90}
pages=/usr/share/man/ja
if [ ! -d "$pages/man1" ] || [ "$(find "$pages" -name '*.gz' | wc -l)" -lt 500 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        manpages-ja manpages-ja-dev >/dev/null
fi
one=$(mktemp)
trap 'rm -f "$one"' EXIT
# Pages in UTF-8 or EUC-JP: each through the conversion that takes it whole;
# a Ctrl-Z in a page (one stands in a table of control codes) would end the
# input of a filter there, so it is left out;
# characters that Shift_JIS lacks are left out (-c).
find "$pages" -name '*.gz' -print0 | sort -z | while IFS= read -r -d '' f; do
    if zcat "$f" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
        zcat "$f" | iconv -c -f UTF-8 -t SHIFT_JIS
    else
        zcat "$f" | iconv -c -f EUC-JP -t SHIFT_JIS
    fi
done | tr -d '\032' | sed 's/\r*$/\r/' >"$one"
size=$(stat -c %s "$one")
copies=$(((mb * 1000000 + size - 1) / size))
# The copies cut after the last whole line within the size.
for ((i = 0; i < copies; i++)); do cat "$one"; done >"$out.all"
head -c $((mb * 1000000)) "$out.all" | sed '$d' >"$out"
rm -f "$out.all"
echo "$out: $(stat -c %s "$out") bytes of manual pages ($size bytes, repeated)"
