#!/bin/bash
# Style and static checks, failing on any finding:
#  - clang-format --dry-run --Werror on every C++ source (the repo's .clang-format);
#  - clang-tidy (the repo's .clang-tidy) on every source file of the
#    compile_commands.json of a build of its own (build/lint);
#  - groff -man -ww -z on every manual page in man/, so that `man -l` shows
#    each without a warning, and again with -rwindows=1 (the Windows text)
#    and with -rdos=1 (the DOS text);
#  - shellcheck (warnings and errors) on every shell script.
# Installs what it needs when missing (the build's own packages,
# clang-format, clang-tidy, groff-base and shellcheck).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
bash scripts/deps.sh || exit 1
bash scripts/ensure_packages.sh clang-format clang-tidy groff-base shellcheck || exit 1

status=0
mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
if ((${#sources[@]} == 0)); then
    echo "lint: no C++ sources found" >&2
    exit 1
fi

echo "== clang-format (${#sources[@]} files)"
unformatted=()
for f in "${sources[@]}"; do
    [ -f "$f" ] || continue
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if ((${#unformatted[@]})); then
    echo "lint: not formatted (run clang-format -i on them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    clang-format --dry-run "${unformatted[@]}" 2>&1 | head -40 >&2
    status=1
fi

echo "== clang-tidy"
build=build/lint
# With the fuzz targets, so that fuzz/ is checked too; only the compile
# database is used, nothing is built.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFUZZ=ON >/dev/null || exit 1
# The files of the compile database that belong to this repository.
mapfile -t units < <(grep -o '"file": "[^"]*"' "$build/compile_commands.json" |
    sed 's/^"file": "//; s/"$//' | sort -u | grep -F "$PWD/" | grep -v -F "$PWD/build/")
if ((${#units[@]} == 0)); then
    echo "lint: no files in $build/compile_commands.json" >&2
    exit 1
fi
tidy_log=$(mktemp)
trap 'rm -f "$tidy_log"' EXIT
printf '%s\n' "${units[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet --warnings-as-errors='*' >"$tidy_log" 2>&1
tidy_status=$?
# clang-tidy counts the warnings it suppressed in system headers; only the
# findings matter.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^$' \
    "$tidy_log" >&2
if [ "$tidy_status" -ne 0 ]; then
    echo "lint: clang-tidy found problems in the files above (${#units[@]} files checked)" >&2
    status=1
else
    echo "${#units[@]} files checked"
fi

echo "== manual pages"
pages=(man/*.1)
for page in "${pages[@]}"; do
    # As man shows it, as the Windows zip's HTML is made (its Windows
    # passages) and as the DOS zip's text is made (its DOS passages).
    warnings=$(groff -man -ww -z "$page" 2>&1; groff -man -ww -z -rwindows=1 "$page" 2>&1
        groff -man -ww -z -rdos=1 -rIN=4n "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "lint: $page:" >&2
        echo "$warnings" >&2
        status=1
    fi
done
echo "${#pages[@]} pages checked"

echo "== shell scripts"
mapfile -t scripts < <(git ls-files --cached --others --exclude-standard -- '*.sh' .ci/run | sort -u)
if ! shellcheck -S warning "${scripts[@]}" >&2; then
    echo "lint: shellcheck found problems in the scripts above" >&2
    status=1
fi
echo "${#scripts[@]} scripts checked"

if [ "$status" -eq 0 ]; then
    echo "lint: clean"
fi
exit "$status"
