#!/bin/bash
# Runs the tests again in the Release build with every program that they
# start run under valgrind (ctest's label valgrind, the test preset
# valgrind): an error that valgrind reports fails the test. Installs
# valgrind when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/ensure_packages.sh valgrind
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
ctest --preset valgrind -j "$(nproc)"
