#!/bin/bash
# Every conversion command that the manual pages and the READMEs suggest,
# run as it is written there on text that holds what a wrong conversion
# loses: the circled digit, full-width tilde and minus, the parallel sign
# and the kanji 髙 of the MS-DOS and Windows code page (CP932), which
# iconv's plain SHIFT_JIS does not have, and half-width katakana. Each
# command must give back every character; and where it writes a file for a
# filter, a character iconv cannot convert must stop it visibly: a status
# that is not 0, and no filter run on what was cut short.
#
# First the pages are searched for every command that runs iconv (the
# examples of the manual pages, the READMEs' command lines and README.md's
# commands in backquotes); each must be a row of the table below, so that
# no suggested command goes untested.
#
#   suggested_commands_test.sh SOURCE_DIR BIN_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
bin=$(cd "$2" && pwd)
export PATH=$bin:$PATH LC_ALL=C.UTF-8
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The samples, as DOS text (CR LF). BAD has a character that no Japanese
# code page has.
SAMPLE=$'会議は①午後～です。－∥髙、ﾃｷｽﾄ 表示ソ\r\n2行目 A\\B\r\n'
BAD=$'会議は①午後🍣です。\r\n2行目\r\n'
SAMPLE_C=$'char s[] = {"会議①～－∥髙ｱ"};\r\n'
BAD_C=$'char s[] = {"会議🍣"};\r\n'
# Mail text in ISO-2022-JP with half-width katakana after ESC ( I
# (会議は～ﾃｷｽﾄ, 2行), and what it is in Shift_JIS; the bad one has a kanji
# code of a row that JIS X 0208 leaves empty.
SAMPLE_ISO=$'\e$B2q5D$O!A\e(IC7=D\e(B\r\n2\e$B9T\e(B\r\n'
SAMPLE_ISO_SJIS=$'\x89\xef\x8b\x63\x82\xcd\x81\x60\xc3\xb7\xbd\xc4\r\n2\x8d\x73\r\n'
BAD_ISO=$'\e$B2q\x2f\x21\e(B\r\n'
# EUC-JP text (会議は～ﾃｷｽﾄ, 2行) and a bad one (a byte 0xFF).
SAMPLE_EUC=$'\xb2\xf1\xb5\xc4\xa4\xcf\xa1\xc1\x8e\xc3\x8e\xb7\x8e\xbd\x8e\xc4\r\n2\xb9\xd4\r\n'
BAD_EUC=$'\xb2\xf1\xff\r\n'

# The table. Each row: the file that suggests the command, the command as
# it stands there, what it starts from (sjis: the files it names hold the
# sample in Shift_JIS; utf8: in UTF-8; utf8c: the C sample in UTF-8; iso:
# the mail sample in ISO-2022-JP; euc: that text in EUC-JP), and
# the check of its result:
#   text FILE   FILE holds the sample in Shift_JIS (CP932), every character
#   brisel FILE FILE is what brisel makes of the sample in Shift_JIS
#   varnhold FILE  the same for varnhold and the C sample
#   shown       standard output is the sample in UTF-8
#   shown_sjis  standard output is the UTF-8 of what the filter wrote
# A command from utf8, utf8c, iso or euc is run once more on a bad sample, and
# must end with a status that is not 0 without writing the filter's file.
ROWS=(
    "man/brisel.1|iconv -f UTF-8 -t CP932 u.txt > s.txt && brisel < s.txt > s.jis|utf8 u.txt|brisel s.jis"
    "man/brisel.1|iconv -f UTF-8 -t CP932 u.txt > s.txt|utf8 u.txt|text s.txt"
    "man/varnhold.1|iconv -f UTF-8 -t CP932 u.c > s.c && varnhold < s.c > hex.c|utf8c u.c|varnhold hex.c"
    "man/varnhold.1|iconv -f UTF-8 -t CP932 u.c > s.c|utf8c u.c|text s.c"
    "man/quendal.1|iconv -f CP932 -t UTF-8 letter.txt|sjis letter.txt|shown"
    "man/dellmoor.1|iconv -f CP932 -t UTF-8 memo.txt|sjis memo.txt|shown"
    "packaging/windows/README.txt.in|iconv -f UTF-8 -t CP932 u.txt > s.txt && brisel < s.txt > s.jis|utf8 u.txt|brisel s.jis"
    "packaging/dos/README.TXT|iconv -f UTF-8 -t CP932 notes.txt > notes.sjs|utf8 notes.txt|text notes.sjs"
    "packaging/dos/README.TXT|iconv -f EUC-JP -t CP932 unix.txt > unix.sjs|euc unix.txt|text unix.sjs"
    "packaging/dos/README.TXT|iconv -f ISO-2022-JP-3 -t CP932 mail.txt > mail.sjs|iso mail.txt|text mail.sjs"
    "README.md|dellmoor < examples/memo.esc | iconv -f CP932 -t UTF-8|source|shown_sjis"
    "README.md|iconv -f UTF-8 -t CP932 notes.txt > notes.sjs|utf8 notes.txt|text notes.sjs"
)

# The lines of the pages that run iconv, as a reader sees them: roff's
# escapes undone; the quoted reports of the manual pages (checked with the
# reports), the SEE ALSO entry, the benchmark tables and the reports shown
# in README.md left out.
suggested() {
    local f
    for f in "$src"/man/*.1; do
        # The lines of the examples (.EX to .EE) that run iconv.
        awk '/^\.EX/ { ex = 1 } /^\.EE/ { ex = 0 } ex && /iconv / && !/^\./' "$f" |
            sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' -e "s|^|man/${f##*/}\||"
    done
    # README.md: its command lines, and commands in backquotes in its text.
    {
        grep -h '^    .*iconv ' "$src/README.md" | grep -v '^    [a-z]*: ' | sed 's/^ *//'
        grep -v -e '^    ' -e '^|' "$src/README.md" | grep -o '`[^`]*iconv [^`]*`' | tr -d '`'
    } | sed 's/^/README.md|/' || true
    for f in packaging/windows/README.txt.in packaging/dos/README.TXT; do
        { grep -h '^  .*iconv -' "$src/$f" || true; } | sed -e 's/^ *//' -e "s|^|$f\||"
    done
}

# A row's fields; its command may hold a '|' of its own, so the fields are
# taken from both ends.
row_doc() { printf '%s' "${1%%|*}"; }
row_check() { printf '%s' "${1##*|}"; }
row_from() {
    local rest=${1%|*}
    printf '%s' "${rest##*|}"
}
row_command() {
    local rest=${1#*|}
    rest=${rest%|*}
    printf '%s' "${rest%|*}"
}

declare -A listed
for row in "${ROWS[@]}"; do
    listed["$(row_doc "$row")|$(row_command "$row")"]=1
done
declare -A found
while IFS= read -r line; do
    found["$line"]=1
    [ -n "${listed[$line]:-}" ] || fail "a suggested command that the table does not hold: $line"
done < <(suggested)
# Each row's command must also stand in its file.
for key in "${!listed[@]}"; do
    [ -n "${found[$key]:-}" ] || fail "no longer suggested: $key"
done

sjis_of() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

run_row() {
    local doc=$1 cmd=$2 from=$3 check=$4 sample=$5 sample_c=$6 sample_iso=$7 sample_euc=$8
    local kind=${from%% *} name=${from#* } dir st=0
    dir=$(mktemp -d "$tmp/run.XXXX")
    case $kind in
    utf8) printf '%s' "$sample" >"$dir/$name" ;;
    utf8c) printf '%s' "$sample_c" >"$dir/$name" ;;
    iso) printf '%s' "$sample_iso" >"$dir/$name" ;;
    euc) printf '%s' "$sample_euc" >"$dir/$name" ;;
    sjis) sjis_of "$sample" >"$dir/$name" ;;
    source) dir=$src ;;
    esac
    (cd "$dir" && sh -c "$cmd") >"$tmp/out" 2>"$tmp/err" || st=$?
    echo "$st"
    case $check in
    shown*) iconv -f UTF-8 -t CP932 <"$tmp/out" ;;
    *) cat "$dir/${check#* }" ;;
    esac >"$tmp/result" 2>/dev/null || true
    # Whether the filter wrote its file, for the check of the failing run.
    case $check in
    brisel\ * | varnhold\ *) [ ! -e "$dir/${check#* }" ] || echo "written" ;;
    esac
    [ "$kind" = source ] || rm -rf "$dir"
}

for row in "${ROWS[@]}"; do
    doc=$(row_doc "$row") cmd=$(row_command "$row") from=$(row_from "$row") check=$(row_check "$row")
    what="$doc: $cmd"
    out=$(run_row "$doc" "$cmd" "$from" "$check" "$SAMPLE" "$SAMPLE_C" "$SAMPLE_ISO" "$SAMPLE_EUC")
    st=${out%%$'\n'*}
    [ "$st" = 0 ] || { fail "$what: status $st: $(cat "$tmp/err")"; continue; }
    case $from in
    utf8c*) sample=$SAMPLE_C ;;
    *) sample=$SAMPLE ;;
    esac
    case $from in
    utf8c*) sjis=$(sjis_of "$SAMPLE_C" | od -An -tx1) ;;
    iso* | euc*) sjis=$(printf '%s' "$SAMPLE_ISO_SJIS" | od -An -tx1) ;;
    *) sjis=$(sjis_of "$SAMPLE" | od -An -tx1) ;;
    esac
    case $check in
    text\ * | shown) want=$sjis ;;
    brisel\ *) want=$(sjis_of "$sample" | brisel -q 2>/dev/null | od -An -tx1) ;;
    varnhold\ *) want=$(sjis_of "$sample" | varnhold -q 2>/dev/null | od -An -tx1) ;;
    shown_sjis) want=$(cd "$src" && dellmoor <examples/memo.esc | od -An -tx1) ;;
    esac
    got=$(od -An -tx1 <"$tmp/result")
    [ "$got" = "$want" ] || fail "$what: the characters do not all come back"
    case $from in
    utf8* | iso* | euc*)
        out=$(run_row "$doc" "$cmd" "$from" "$check" "$BAD" "$BAD_C" "$BAD_ISO" "$BAD_EUC")
        st=${out%%$'\n'*}
        [ "$st" != 0 ] || fail "$what: a character iconv cannot convert ends with status 0"
        [[ "$out" != *written* ]] || fail "$what: the filter ran on a conversion cut short"
        grep -q '^iconv: ' "$tmp/err" || fail "$what: iconv did not say where it stopped"
        ;;
    esac
done

[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "${#ROWS[@]} suggested commands kept every character, and failed visibly where they must"
