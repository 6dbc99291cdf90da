#!/bin/bash
# Builds the Debian packages of the filters as Debian builds them: the
# source package of debian/ in a copy of the tree (the files git knows) in
# the output folder, and from it, with dpkg-buildpackage and debhelper's
# CMake build system, the binary package, whose build runs the release
# tests (not with DEB_BUILD_OPTIONS=nocheck). The results stay in the
# output folder: build/package/ (sjis-filters_1.0.0.dsc and .tar.xz, the
# binary package sjis-filters_1.0.0_ARCH.deb, its -dbgsym package, the
# .buildinfo and .changes); for another architecture, build/package-ARCH/
# (the binary packages only, cross-built with Debian's cross compilers and
# without the tests, which its own script runs under an emulator).
#
#   bash scripts/package.sh            build the packages and list the
#                                      binary package's contents
#   bash scripts/package.sh --check    also check the source and binary
#                                      packages with lintian (every tag,
#                                      pedantic and experimental ones too,
#                                      fails; the one override is for the
#                                      long lines of the fuzzers' seeds),
#                                      install the binary package with apt,
#                                      check that the installed programs
#                                      are hardened, run each and read each
#                                      manual page, remove it again, and
#                                      check that every file has gone
#                                      (needs root)
#   ... --host-arch ARCH               the binary package for the Debian
#                                      architecture ARCH (arm64); --check
#                                      then checks it with lintian only
#
# JOBS sets the number of parallel build jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
host=""
while (($#)); do
    case "$1" in
    --check) check=true ;;
    --host-arch)
        host=${2:-}
        [ -n "$host" ] || { echo "usage: $0 [--check] [--host-arch ARCH]" >&2; exit 2; }
        shift
        ;;
    *)
        echo "usage: $0 [--check] [--host-arch ARCH]" >&2
        exit 2
        ;;
    esac
    shift
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
bash scripts/deps.sh
# dpkg-buildpackage (dpkg-dev) with debhelper, the tests' strace, file for
# the check; the check formats the installed manual pages with groff.
bash scripts/ensure_packages.sh dpkg-dev debhelper strace file groff-base
build_arch=$(dpkg --print-architecture)
host=${host:-$build_arch}
cross=false
out=build/package
if [ "$host" != "$build_arch" ]; then
    cross=true
    out=build/package-$host
    # Debian's cross compilers for the architecture (crossbuild-essential-
    # ARCH), and the libraries the programs link as packages of that
    # architecture (multiarch), whose symbols files dpkg-shlibdeps reads
    # for the package's Depends.
    if ! dpkg --print-foreign-architectures | grep -q -x "$host"; then
        $sudo dpkg --add-architecture "$host"
        $sudo apt-get update
    fi
    bash scripts/ensure_packages.sh "crossbuild-essential-$host" "libc6:$host" "libgcc-s1:$host"
fi

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
src=$out/sjis-filters-$version
rm -rf "$out"
mkdir -p "$src"
# The source: the files git knows, or in a tree unpacked from the source
# release (no git), everything but the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ ! -e "$f" ] || cp -a --parents "$f" "$0"; done' "$src"
else
    tar -c --exclude='./build*' --exclude='./out' . | tar -x -C "$src"
fi
jobs=${JOBS:-$(nproc)}
echo "== dpkg-buildpackage for $host in $src"
if $cross; then
    (cd "$src" && DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -us -uc -b --host-arch "$host" -Pcross,nocheck -j"$jobs") >"$out/build.log" 2>&1 ||
        { tail -n 60 "$out/build.log" >&2; echo "package: dpkg-buildpackage failed (see $out/build.log)" >&2; exit 1; }
else
    (cd "$src" && dpkg-buildpackage -us -uc -j"$jobs") >"$out/build.log" 2>&1 ||
        { tail -n 60 "$out/build.log" >&2; echo "package: dpkg-buildpackage failed (see $out/build.log)" >&2; exit 1; }
fi
grep -E '^[0-9]+% tests passed|tests passed, ' "$out/build.log" || echo "(the tests were not run: nocheck)"
deb=$(realpath "$out/sjis-filters_${version}_$host.deb")
changes=$(realpath "$out/sjis-filters_${version}_$host.changes")
[ -f "$deb" ] && [ -f "$changes" ] || {
    echo "package: dpkg-buildpackage made no $deb" >&2
    exit 1
}
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg-deb --contents "$deb" | tee "$out/contents.txt"

programs=(brisel quendal varnhold pennick dellmoor)
fail() {
    echo "package check: $*" >&2
    exit 1
}
doc=/usr/share/doc/sjis-filters
for f in "${programs[@]/#//usr/bin/}" "${programs[@]/#//usr/share/man/man1/}" \
    "$doc/copyright" "$doc/changelog.gz" "$doc/examples/README.md" "$doc/examples/letter.txt"; do
    case $f in /usr/share/man/*) f=$f.1.gz ;; esac
    grep -q " \.$f\$" "$out/contents.txt" || fail ".$f is not in the package"
done

$check || exit 0

# Hardened as Debian builds: position-independent executables, full RELRO
# (a GNU_RELRO segment and BIND_NOW), fortified calls, no .comment section
# left; the compile commands show _FORTIFY_SOURCE too. CET marking cannot
# be checked, since Debian 12's C start files carry no IBT/SHSTK
# property and the linker drops it from every program.
hardened() { # the folder of the programs
    local p f commands fortified json
    json=$src/obj-$(dpkg-architecture -a"$host" -qDEB_HOST_GNU_TYPE 2>/dev/null)/compile_commands.json
    for p in "${programs[@]}"; do
        f=$1/$p
        readelf -h "$f" | grep -q 'Type: *DYN' || fail "$f is not position-independent"
        readelf -d "$f" | grep -q '(FLAGS_1).*PIE' || fail "$f is not marked PIE"
        readelf -d "$f" | grep -q '(FLAGS_1).*NOW' || fail "$f has no BIND_NOW"
        readelf -d "$f" | grep -q '(BIND_NOW)\|(FLAGS).*BIND_NOW' || fail "$f has no BIND_NOW flag"
        readelf -lW "$f" | grep -q GNU_RELRO || fail "$f has no RELRO segment"
        ! readelf -SW "$f" | grep -q ' \.comment ' || fail "$f still has a .comment section"
    done
    # (hardening-check reads the code with the host's objdump: not another
    # architecture's.)
    $cross || hardening-check --quiet --nocfprotection "${programs[@]/#/$1/}" || fail "hardening-check failed"
    commands=$(grep -c '"command":' "$json")
    fortified=$(grep '"command":' "$json" | grep -c -- '-O[23s].*-D_FORTIFY_SOURCE=2')
    [ "$commands" -gt 0 ] && [ "$fortified" -eq "$commands" ] ||
        fail "$fortified of $commands compile commands are optimised with -D_FORTIFY_SOURCE=2"
    echo "hardening: PIE, full RELRO, BIND_NOW, stack protector; $fortified compile commands fortified"
}

# lintian and hardening-check (devscripts) read the package and the
# installed programs; readelf (binutils) comes with dpkg-dev.
bash scripts/ensure_packages.sh lintian devscripts
echo "== lintian ${changes##*/}"
lintian_status=0
lintian -EvIL +pedantic --fail-on error,warning,info,pedantic,experimental "$changes" >"$out/lintian.txt" 2>&1 ||
    lintian_status=$?
grep -v '^running with root privileges' "$out/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports the tags above (status $lintian_status)"
echo "lintian: no tags"
if $cross; then
    # Not installed here: its programs are read from the package.
    rm -rf "$out/root"
    dpkg-deb -x "$deb" "$out/root"
    hardened "$out/root/usr/bin"
    echo "package check: the $host package is not installed here"
    exit 0
fi

# A system whose dpkg leaves manual pages out (as slim container images
# do) gets the programs alone.
man_pages=true
grep -rqs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/ && man_pages=false
files=("$doc/copyright")
grep -rqs '^path-exclude.*/usr/share/doc' /etc/dpkg/dpkg.cfg.d/ ||
    files+=("$doc/changelog.gz" "$doc/examples/letter.txt")
for p in "${programs[@]}"; do
    files+=("/usr/bin/$p")
    $man_pages && files+=("/usr/share/man/man1/$p.1.gz")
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

hardened /usr/bin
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
        warnings=$(zcat "/usr/share/man/man1/$p.1.gz" | groff -man -ww -z 2>&1)
        [ -z "$warnings" ] || fail "$p.1.gz: $warnings"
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
