#!/bin/bash
# Builds everything and runs all the tests, in a Release build and again in
# an AddressSanitizer + UndefinedBehaviorSanitizer build, and in a portable
# build with the plain routines only (no instruction-set code), warnings as
# errors. The test presets leave out the valgrind and fuzz labels, which
# scripts/valgrind.sh and scripts/fuzz.sh run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# strace: counts the banner's writes and fails a close; qemu-user: the
# vector level chosen on processors without some feature (qemu-x86_64);
# libbenchmark-dev: the kernel benchmark, built with the release build.
bash scripts/ensure_packages.sh strace qemu-user libbenchmark-dev
jobs=$(nproc)
for preset in release sanitize portable; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
