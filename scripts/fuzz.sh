#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the transport fuzz target with clang,
# libFuzzer, ASan and UBSan (build-fuzz), runs it for SECONDS (default 600)
# from the kept corpus, then merges what it found into a minimal kept corpus
# in tests/fuzz/corpus. Crashes are left as crash-* files in build-fuzz/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-600}
bash scripts/setup.sh
BUILD=${QOR_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQOR_SANITIZE=ON -DQOR_FUZZ=ON -DQOR_TESTS=ON >/dev/null
cmake --build "$BUILD" --target fuzz_transport
WORK="$BUILD/fuzz"
mkdir -p "$WORK/corpus"
cp -n tests/fuzz/corpus/* "$WORK/corpus/" 2>/dev/null || true
cd "$WORK"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"../tests/fuzz/fuzz_transport" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 -print_final_stats=1 corpus
# Keep the smallest set that covers what the run reached.
rm -rf kept && mkdir kept
"../tests/fuzz/fuzz_transport" -merge=1 -max_len=8192 kept corpus ../../tests/fuzz/corpus
rm -f ../../tests/fuzz/corpus/*
cp kept/* ../../tests/fuzz/corpus/
echo "kept corpus: $(ls ../../tests/fuzz/corpus | wc -l) inputs"
