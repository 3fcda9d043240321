#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
    # Every source, build and script file names its licence on its first lines.
    mapfile -t unlicensed < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' \
        '*CMakeLists.txt' '*.cmake' '*.sh' | while read -r f; do
        [[ -f $f ]] && ! head -n 2 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' && echo "$f"
    done || true)
    if ((${#unlicensed[@]})); then
        printf 'format: no "SPDX-License-Identifier: GPL-3.0-or-later" line at the top:\n' >&2
        printf '  %s\n' "${unlicensed[@]}" >&2
        exit 1
    fi
else
    existing=()
    for f in "${files[@]}"; do [[ -f $f ]] && existing+=("$f"); done
    clang-format -i "${existing[@]}"
fi
