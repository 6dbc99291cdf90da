#!/usr/bin/env bash
# The vector level each program chooses on processors that lack a feature
# one of the levels is compiled for, under qemu-x86_64's models of them:
# --version names the level, and the vector layer's own test of the
# features runs on each model too. Skipped (status 77) where qemu-x86_64
# is missing (Debian's qemu-user).
#
#   qemu_levels.sh BYTE_VECTORS_TEST PROGRAM...
set -uo pipefail
test_exe=${1:?usage: qemu_levels.sh BYTE_VECTORS_TEST PROGRAM...}
shift
if ! command -v qemu-x86_64 >/dev/null; then
    echo "qemu-x86_64 not found: skipped"
    exit 77
fi
failed=0
# A model, and the level it must run: Haswell has AVX2 with BMI, BMI2 and
# LZCNT (ABM); without any of them only SSE2 is left. (Not -bmi1: qemu
# then refuses BMI2's bzhi, which the C library itself runs.)
for case in Haswell:avx2 Haswell,-abm:sse2 Haswell,-bmi2:sse2 \
    Haswell,-popcnt:sse2 Haswell,-pclmulqdq:sse2 Nehalem:sse2; do
    cpu=${case%:*}
    want=${case#*:}
    for prog in "$@"; do
        got=$(SJIS_FILTERS_VECTOR_LEVEL='' qemu-x86_64 -cpu "$cpu" "$prog" --version 2>/dev/null |
            sed -n 's/^vector level: //p')
        if [ "$got" != "$want" ]; then
            echo "$(basename "$prog") under -cpu $cpu: level '$got', want $want"
            failed=1
        fi
    done
    if ! qemu-x86_64 -cpu "$cpu" "$test_exe" --gtest_brief=1 \
        --gtest_filter='VectorLevels.*:VectorLayer.EveryBuiltLevelIsNamedAndTheWidestIsChosen' \
        >/tmp/qemu_levels.$$ 2>&1; then
        echo "byte_vectors_test under -cpu $cpu:"
        grep -v "^qemu-x86_64: warning" /tmp/qemu_levels.$$
        failed=1
    fi
    rm -f /tmp/qemu_levels.$$
done
[ "$failed" = 0 ] && echo "every model ran the level it has"
exit "$failed"
