#!/usr/bin/env bash
# Builds the body decoder's fuzz target with clang and libFuzzer in build-fuzz and runs it for a
# bounded time (seconds, default 40) from seeds of simulated sessions. A finding is written
# into build-fuzz/findings and fails the run; make it a test before mending it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-40}
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEX_FUZZ=ON -DTARVEX_BENCH=OFF > /dev/null
cmake --build build-fuzz --target tarvex_fuzz_body tarvex_fuzz_seeds
mkdir -p build-fuzz/seeds build-fuzz/corpus build-fuzz/findings
build-fuzz/fuzz/tarvex_fuzz_seeds build-fuzz/seeds
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp \
    build-fuzz/fuzz/tarvex_fuzz_body -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/ build-fuzz/corpus build-fuzz/seeds 2>&1 | tail -n 12
