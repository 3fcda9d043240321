#!/usr/bin/env bash
# scripts/format.sh [--check]: formats the C and C++ sources by .clang-format, or with --check lists the files
# that differ and fails (the test command runs the check).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'peer/*.cpp' 'peer/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' \
    'bench/*.cpp' 'bench/*.h' 'updater/*.cpp' 'updater/*.h' 'tools/*.cpp' 'tools/*.h' 'server/*.cpp' 'server/*.h')
if [[ ${1:-} == --check ]]; then
    bad=()
    for f in "${files[@]}"; do
        [[ -f $f ]] || continue
        clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
    done
    if ((${#bad[@]})); then
        printf 'format: not formatted by .clang-format (run scripts/format.sh):\n' >&2
        printf '  %s\n' "${bad[@]}" >&2
        exit 1
    fi
    echo "format: ${#files[@]} files follow .clang-format"
else
    existing=()
    for f in "${files[@]}"; do [[ -f $f ]] && existing+=("$f"); done
    clang-format -i "${existing[@]}"
fi
