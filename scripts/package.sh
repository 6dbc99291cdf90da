#!/bin/bash
# Builds the Debian package of the filters (build/package/sjis-filters_*.deb)
# in a Release build of its own.
#
#   bash scripts/package.sh            build the package and list its contents
#   bash scripts/package.sh --check    also install it with apt, run each
#                                      installed program and read each manual
#                                      page, remove it again, and check that
#                                      every file has gone (needs root)
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
case "${1:-}" in
"") ;;
--check) check=true ;;
*)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
bash scripts/deps.sh
# cpack's dependency scan uses dpkg-shlibdeps (dpkg-dev) and file; the
# check formats the installed manual pages with groff.
bash scripts/ensure_packages.sh dpkg-dev file groff-base

build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWERROR=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/sjis-filters_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/sjis-filters_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "package: cpack made no single sjis-filters package" >&2
    exit 1
}
deb=$(realpath "${debs[0]}")
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg-deb --contents "$deb" | tee "$build/contents.txt"

programs=(brisel quendal varnhold pennick dellmoor)
fail() {
    echo "package check: $*" >&2
    exit 1
}
for p in "${programs[@]}"; do
    for f in "./usr/bin/$p" "./usr/share/man/man1/$p.1"; do
        grep -q " $f\$" "$build/contents.txt" || fail "$f is not in the package"
    done
done

$check || exit 0

# A system whose dpkg leaves manual pages out (as slim container images
# do) gets the programs alone.
man_pages=true
grep -rqs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/ && man_pages=false
files=()
for p in "${programs[@]}"; do
    files+=("/usr/bin/$p")
    $man_pages && files+=("/usr/share/man/man1/$p.1")
done
cleanup() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y sjis-filters >/dev/null 2>&1 || true; }
for f in "${files[@]}"; do
    [ ! -e "$f" ] || dpkg -S "$f" 2>/dev/null | grep -q '^sjis-filters:' ||
        fail "$f exists already and belongs to no earlier sjis-filters"
done
trap cleanup EXIT

echo "== apt-get install $deb"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >/dev/null
dpkg-query -W -f='${Status}\n' sjis-filters | grep -q "install ok installed" || fail "not installed"
for f in "${files[@]}"; do
    [ -f "$f" ] || fail "$f is missing after the install"
done
# Each installed program once, on a line of Shift_JIS text (A, the kanji
# 漢字, the half-width katakana ｱ, B and CR LF).
sample=$'A\x8a\xbf\x8e\x9a\xb1B\r\n'
check_run() { # program, expected output as hex
    local got
    got=$(printf '%s' "$sample" | "/usr/bin/$1" 2>/dev/null | od -An -v -tx1 | tr -d ' \n')
    [ "$got" = "$2" ] || fail "/usr/bin/$1 wrote $got, not $2"
}
check_run brisel 410e34413b7a0fb1420d0a
check_run varnhold 41307833342c30783431307833422c30783741b1420d0a
check_run pennick 418abf8e9a5c784231420d0a
got=$(printf 'A\x0e\x34\x41\x0fB\r\n' | /usr/bin/quendal 2>/dev/null | od -An -v -tx1 | tr -d ' \n')
[ "$got" = 418abf420d0a ] || fail "/usr/bin/quendal wrote $got"
got=$(printf 'A\\xB1B\r\n' | /usr/bin/dellmoor | od -An -v -tx1 | tr -d ' \n')
[ "$got" = 41b1420d0a ] || fail "/usr/bin/dellmoor wrote $got"
if $man_pages; then
    for p in "${programs[@]}"; do
        warnings=$(groff -man -ww -z "/usr/share/man/man1/$p.1" 2>&1)
        [ -z "$warnings" ] || fail "$p.1: $warnings"
    done
fi

echo "== apt-get purge sjis-filters"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y sjis-filters >/dev/null
trap - EXIT
dpkg-query -W -f='${Status}\n' sjis-filters 2>/dev/null | grep -q "install ok installed" &&
    fail "still installed after the purge"
for f in "${files[@]}"; do
    [ ! -e "$f" ] || fail "$f is left after the purge"
done
echo "package check: installed, ran ${#programs[@]} programs, removed cleanly"
