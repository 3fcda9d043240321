#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/bench.sh NAME: builds in Release and runs the benchmark NAME
# (store, transport, ...) in a private network namespace with only loopback
# (scripts/isolate.sh); benchmarks that need hosts make them with
# scripts/netns.sh from inside it. Prints "NAME.figure value unit" lines and,
# where a baseline is measured in the same run, "NAME.figure.ratio value".
set -euo pipefail
cd "$(dirname "$0")/.."
NAME=${1:?usage: scripts/bench.sh NAME}
shift
bash scripts/setup.sh
BUILD=${QOR_BENCH_BUILD:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_TESTS=OFF -DQOR_BENCH=ON >/dev/null
cmake --build "$BUILD" --target "bench_$NAME"
exec bash scripts/isolate.sh "$BUILD/bench/bench_$NAME" "$@"
