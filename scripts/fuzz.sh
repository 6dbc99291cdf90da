#!/bin/bash
# Builds the libFuzzer targets of fuzz/ with clang in build/fuzz and runs
# each of them for SECONDS seconds (60 by default), all five at once,
# through ctest's label fuzz. The corpus grows in build/fuzz/fuzz/TARGET/
# from one run to the next; an input that breaks a property is left there
# as crash-* and shown in hex in the test's output.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/deps.sh
bash scripts/ensure_packages.sh clang libclang-rt-14-dev
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFUZZ=ON -DBUILD_TESTING=OFF -DFUZZ_SECONDS="$seconds" >/dev/null
cmake --build build/fuzz --target fuzzers -j "$(nproc)"
status=0
ctest --test-dir build/fuzz -L fuzz -j 5 --output-on-failure || status=$?
# The number of inputs each target ran.
grep -hE '^[0-9]+/[0-9]+ Test: fuzz\.|^Done [0-9]+ runs' build/fuzz/Testing/Temporary/LastTest.log |
    paste - - | sed -E 's/^[0-9]+\/[0-9]+ Test: //' || true
exit "$status"
