#!/bin/bash
# Builds the source release, build/source/sjis-filters-VERSION.tar.gz, with
# `cpack --config CPackSourceConfig.cmake`: the tree less what git ignores.
#
#   bash scripts/source_release.sh           build the tarball; in a git
#                                            checkout, check that it holds
#                                            exactly the files git knows
#   bash scripts/source_release.sh --check   also unpack it in a new
#                                            temporary directory and build
#                                            and test it there: the release
#                                            preset's build and tests, and
#                                            scripts/example.sh
#   bash scripts/source_release.sh --full    the same with scripts/test.sh
#                                            (the release, sanitizer and
#                                            portable builds) in the
#                                            unpacked tree
#
# JOBS sets the number of parallel build jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
case "$mode" in
"" | --check | --full) ;;
*)
    echo "usage: $0 [--check|--full]" >&2
    exit 2
    ;;
esac
fail() {
    echo "source release: $*" >&2
    exit 1
}
bash scripts/deps.sh

build=build/source
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=OFF >/dev/null
rm -f "$build"/sjis-filters-*.tar.gz
(cd "$build" && cpack --config CPackSourceConfig.cmake >/dev/null)
tarballs=("$build"/sjis-filters-*.tar.gz)
[ "${#tarballs[@]}" -eq 1 ] && [ -f "${tarballs[0]}" ] || fail "cpack made no single sjis-filters tarball"
tarball=$(realpath "${tarballs[0]}")
name=$(basename "$tarball" .tar.gz)
tar -tzf "$tarball" | grep -v '/$' | sort >"$build/contents.txt"
echo "== $tarball: $(wc -l <"$build/contents.txt") files"
grep -v -q "^$name/" "$build/contents.txt" && fail "files outside $name/ in the tarball"

# In a git checkout: the files git tracks or would track, no more, no less.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard | while IFS= read -r f; do
        [ -e "$f" ] && printf '%s/%s\n' "$name" "$f"
    done | sort -u >"$build/git-files.txt"
    if ! diff -u "$build/git-files.txt" "$build/contents.txt" >"$build/contents.diff"; then
        cat "$build/contents.diff" >&2
        fail "the tarball's files differ from git's (- git only, + tarball only)"
    fi
    echo "the same files as git's"
fi

[ -n "$mode" ] || exit 0

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tar -xzf "$tarball" -C "$tmp"
cd "$tmp/$name"
echo "== in $tmp/$name"
if [ "$mode" = --full ]; then
    bash scripts/test.sh
else
    jobs=${JOBS:-$(nproc)}
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs"
    ctest --preset release -j "$jobs" -LE 'fuzz|valgrind'
fi
bash scripts/example.sh
echo "source release: $name.tar.gz unpacks, builds and passes its tests"
