#!/bin/bash
# Installs a build into a temporary prefix, checks the installed files, and
# runs every installed program on the examples with the commands of
# examples/README.md, comparing what they write with independent results.
#
#   install_test.sh BUILD_DIR SOURCE_DIR [CMAKE [EMULATOR...]]
#
# A build for another processor gives the command that runs its programs
# (qemu-aarch64 -L SYSROOT): the installed programs are then run through
# scripts of the same names that start them under it.
set -euo pipefail
build=$1
src=$2
cmake=${3:-cmake}
emulator=("${@:4}")
# Byte-wise text tools: the files are Shift_JIS.
export LC_ALL=C
programs=(brisel quendal varnhold pennick dellmoor)

tmp=$(mktemp -d)
# The build's own install_manifest.txt, which its uninstall target reads,
# is put back afterwards: this test's install must not replace it.
manifest=$build/install_manifest.txt
[ ! -f "$manifest" ] || cp -p "$manifest" "$tmp/manifest"
restore() {
    if [ -f "$tmp/manifest" ]; then cp -p "$tmp/manifest" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$tmp"
}
trap restore EXIT
prefix=$tmp/prefix
fail() {
    echo "install test: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
    fail "cmake --install failed: $(cat "$tmp/install.log")"

for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p is not installed"
    [ -f "$prefix/share/man/man1/$p.1" ] || fail "share/man/man1/$p.1 is not installed"
done
# Where the programs are run from: the installed bin/, or the scripts that
# run them under the emulator.
run_dir=$prefix/bin
if ((${#emulator[@]})); then
    run_dir=$tmp/emulated
    mkdir -p "$run_dir"
    for p in "${programs[@]}"; do
        printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$prefix/bin/$p" >"$run_dir/$p"
        chmod +x "$run_dir/$p"
    done
fi
for f in "$src"/examples/*; do
    cmp -s "$f" "$prefix/share/doc/sjis-filters/examples/${f##*/}" ||
        fail "share/doc/sjis-filters/examples/${f##*/} is not installed"
done
# Nothing else: no libraries, headers or test programs.
extra=$(cd "$prefix" && find . -type f | sort |
    grep -v -E '^\./(bin/[a-z]+|share/man/man1/[a-z]+\.1|share/doc/sjis-filters/examples/[A-Za-z.]+)$' ||
    true)
[ -z "$extra" ] || fail "unexpected files installed: $extra"

# The README commands, from a copy of the examples, with the installed
# programs first on the PATH.
work=$tmp/work
mkdir -p "$work"
cp -r "$src/examples" "$work/"
sed -n '/^```sh$/,/^```$/{/^```/d;p}' "$src/examples/README.md" >"$work/commands.sh"
[ -s "$work/commands.sh" ] || fail "no commands found in examples/README.md"
(cd "$work" && PATH="$run_dir:$PATH" bash -euo pipefail commands.sh >out.txt 2>err.txt) ||
    fail "the examples/README.md commands failed: $(cat "$work/err.txt")"
out=$work/out

# Every installed program ran: brisel, quendal and varnhold wrote their
# banners (redirected to a file: Shift_JIS bytes, CR LF line ends).
[ "$(grep -c $'\r$' "$work/err.txt")" -eq 15 ] || fail "expected three five-line banners on stderr"
for p in brisel quendal varnhold; do
    grep -q -a "^$p < " "$work/err.txt" || fail "no banner usage line of $p"
done

# brisel: every double-byte character as its JIS code, which is its EUC-JP
# code less 0x80 in each byte; its round trips were checked with cmp above.
[ -s "$out/letter.jis" ] || fail "brisel wrote nothing"
cmp -s "$out/letter.txt" "$src/examples/letter.txt" || fail "quendal did not give letter.txt back"
expect_jis=$(iconv -f SHIFT_JIS -t EUC-JP "$src/examples/letter.txt" | od -An -v -tx1 | tr -s ' \n' ' ')
got_jis=$(tr -d '\016\017' <"$out/letter.jis" | od -An -v -tx1 | tr -s ' \n' ' ')
# Compare with the high bits cleared on both sides (EUC-JP has them set
# on every byte of a double-byte character, and on nothing else here but
# the half-width katakana, which EUC-JP writes as 8E xx).
strip() { tr ' ' '\n' | grep -v '^$' | grep -v -x 8e | while read -r b; do printf '%02x\n' $((0x$b & 0x7f)); done; }
[ "$(strip <<<"$expect_jis")" = "$(strip <<<"$got_jis")" ] || fail "brisel's JIS codes differ from iconv's"

# varnhold: each quoted string of messages.c as the byte constants of its
# JIS codes, computed here from iconv's EUC-JP.
grep -a -o '{"[^"]*", 0}' "$src/examples/messages.c" | sed 's/^{"//; s/", 0}$//' >"$work/strings"
[ "$(wc -l <"$work/strings")" -ge 3 ] || fail "no quoted strings in messages.c"
while IFS= read -r s; do
    list=$(printf '%s' "$s" | iconv -f SHIFT_JIS -t EUC-JP | od -An -v -tu1 |
        tr -s ' \n' '\n' | grep -v '^$' | while read -r b; do printf '0x%02X,' $((b - 128)); done)
    grep -q -F "{${list%,}, 0};" "$out/messages.c" || fail "no byte list {${list%,}, 0} in varnhold's output"
done <"$work/strings"
[ "$(wc -l <"$out/messages.c")" -eq "$(wc -l <"$src/examples/messages.c")" ] ||
    fail "varnhold changed the number of lines"

# pennick: no half-width katakana byte is left standing alone, and dellmoor
# gave the letter back (cmp above); dellmoor decoded the memo's escapes
# into the half-width katakana (shown through iconv by the README).
grep -q -F '\xC3\xB7\xBD\xC4' "$out/letter.esc" || fail "pennick wrote no escape for the katakana"
grep -q 'ｼｽﾃﾑ課　ﾔﾏﾀﾞ様' "$work/out.txt" || fail "dellmoor did not decode the memo's escapes"
grep -q -a -F 'ok Syntax error detected by \x??' "$work/out.txt" || fail "no syntax error message from dellmoor"
grep -q -x 'status 255' "$work/out.txt" || fail "dellmoor's syntax error did not give status 255"

# The README's example of a whole tree converted in parallel, run as it
# stands on a tree with a space in a name, a file with data after a Ctrl-Z
# (reported) and a file whose output cannot be created (a failure).
tree=$tmp/tree
mkdir -p "$tree/docs/sub dir" "$tree/jis/bad.jis"
cp "$src/examples/letter.txt" "$tree/docs/letter.txt"
cp "$src/examples/letter.txt" "$tree/docs/sub dir/my letter.txt"
printf 'ab\r\n\032junk' >"$tree/docs/cut.txt"
printf 'ab\r\n' >"$tree/docs/bad.txt"
# The sh block of README.md that holds the tree example (the others are
# the set-up and CI commands).
awk '/^```sh$/ { block = ""; inside = 1; next }
     inside && /^```$/ { inside = 0; if (block ~ /xargs/) printf "%s", block; next }
     inside { block = block $0 "\n" }' "$src/README.md" >"$tree/convert.sh"
[ "$(grep -c xargs "$tree/convert.sh")" -eq 1 ] || fail "no tree example found in README.md"
tree_status=0
(cd "$tree" && PATH="$run_dir:$PATH" bash convert.sh >out.txt 2>err.txt) || tree_status=$?
[ "$tree_status" -eq 123 ] || fail "the tree example ended with status $tree_status, not 123"
[ ! -s "$tree/out.txt" ] || fail "the tree example wrote to standard output: $(cat "$tree/out.txt")"
for f in letter "sub dir/my letter" cut; do
    "$run_dir/brisel" <"$tree/docs/$f.txt" 2>/dev/null | cmp -s - "$tree/jis/$f.jis" ||
        fail "the tree example did not convert docs/$f.txt into jis/$f.jis"
done
[ -z "$(find "$tree/jis" -name '*.log')" ] || fail "the tree example left its logs"
grep -q -x -F "docs/cut.txt: brisel: the input ended at a Ctrl-Z (0x1A) on line 2, at byte offset 4; the 4 bytes after it were not read" \
    "$tree/err.txt" || fail "the tree example did not report docs/cut.txt: $(cat "$tree/err.txt")"
grep -q -x -F "docs/bad.txt: failed with status 2" "$tree/err.txt" ||
    fail "the tree example did not report the failure of docs/bad.txt: $(cat "$tree/err.txt")"
[ "$(grep -c -v -e '^docs/' -e 'cannot create' "$tree/err.txt")" -eq 0 ] ||
    fail "the tree example showed more than its reports: $(cat "$tree/err.txt")"

# The way back: the uninstall target's script, run as the target runs it in
# the build directory, removes every file that was installed.
(cd "$build" && "$cmake" -P "$src/cmake/uninstall.cmake") >"$tmp/uninstall.log" 2>&1 ||
    fail "uninstall failed: $(cat "$tmp/uninstall.log")"
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "left after uninstall: $left"

echo "install test: ${#programs[@]} programs and their manual pages installed, run and uninstalled"
