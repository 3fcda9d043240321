#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/fuzz.sh [SECONDS] [TARGET]: builds the fuzz target TARGET (transport,
# xlsx, xls or wire; default transport) with clang, libFuzzer, ASan and UBSan
# (build-fuzz), runs it for SECONDS (default 600) from the kept corpus, then
# merges what it found into a minimal kept corpus in tests/fuzz/corpus
# (transport) or tests/fuzz/corpus_TARGET. Crashes are left as crash-* files
# in build-fuzz/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-600}
TARGET=${2:-transport}
KEPT=corpus
MAX_LEN=8192
[[ $TARGET == transport ]] || { KEPT=corpus_$TARGET; MAX_LEN=65536; }
bash scripts/setup.sh
BUILD=${QOR_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQOR_SANITIZE=ON -DQOR_FUZZ=ON -DQOR_TESTS=ON >/dev/null
cmake --build "$BUILD" --target "fuzz_$TARGET"
WORK="$BUILD/fuzz"
mkdir -p "$WORK/$KEPT"
cp -n tests/fuzz/$KEPT/* "$WORK/$KEPT/" 2>/dev/null || true
cd "$WORK"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"../tests/fuzz/fuzz_$TARGET" -max_total_time="$SECONDS_TO_RUN" -max_len=$MAX_LEN -timeout=10 -print_final_stats=1 "$KEPT"
# Keep the smallest set that covers what the run reached.
rm -rf kept && mkdir kept
"../tests/fuzz/fuzz_$TARGET" -merge=1 -max_len=$MAX_LEN kept "$KEPT" "../../tests/fuzz/$KEPT"
rm -f "../../tests/fuzz/$KEPT"/*
cp kept/* "../../tests/fuzz/$KEPT/"
echo "kept corpus: $(ls "../../tests/fuzz/$KEPT" | wc -l) inputs"
