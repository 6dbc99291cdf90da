#!/bin/bash
# Builds the libFuzzer targets of fuzz/ with clang in build/fuzz (the fuzz
# preset) and runs each of them for SECONDS seconds (60 by default), all
# five at once, through ctest's label fuzz (the test preset fuzz). The
# corpus grows in build/fuzz/fuzz/TARGET/ from one run to the next; an
# input that breaks a property is left there as crash-* and shown in hex in
# the test's output.
#
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/deps.sh
bash scripts/ensure_packages.sh clang libclang-rt-14-dev
cmake --preset fuzz -DFUZZ_SECONDS="$seconds" >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
status=0
ctest --preset fuzz -j 5 || status=$?
# The number of inputs each target ran.
grep -hE '^[0-9]+/[0-9]+ Test: fuzz\.|^Done [0-9]+ runs' build/fuzz/Testing/Temporary/LastTest.log |
    paste - - | sed -E 's/^[0-9]+\/[0-9]+ Test: //' || true
exit "$status"
