#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Qor (Release) and starts it. The data root is $QOR_HOME when set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${QOR_BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_TESTS=OFF >/dev/null
cmake --build "$BUILD"
if [[ -x "$BUILD/src/app/Qor" ]]; then
  exec "$BUILD/src/app/Qor"
fi
echo "run.sh: this checkout has no Qor program yet; the core libraries and qor-peer (when present) are built in $BUILD" >&2
[[ -x "$BUILD/peer/qor-peer" ]] && exec "$BUILD/peer/qor-peer" "$@"
exit 1
