#!/bin/bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure_packages.sh g++ cmake ninja-build libgtest-dev libc-bin python3
