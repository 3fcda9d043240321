#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the formatting, builds Qor with AddressSanitizer + UndefinedBehaviorSanitizer and runs every test in a private
# network namespace with only loopback (scripts/isolate.sh). Where namespaces can be watched (root and nft),
# the suite runs once, on a simulated machine whose network is watched (scripts/check-isolation.sh), which
# also proves that the test command sends nothing onto the network it runs on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/format.sh --check
BUILD=${QOR_TEST_BUILD:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON -DQOR_TESTS=ON -DQOR_WERROR=ON >/dev/null
cmake --build "$BUILD"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
if [[ -z ${QOR_ISOLATION_NESTED:-} && $(id -u) -eq 0 ]] && command -v nft >/dev/null; then
  exec bash scripts/check-isolation.sh "$BUILD"
fi
bash scripts/isolate.sh ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 600
