#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in the normal build and
# under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0

bash tools/build.sh build
(cd build && ctest --output-on-failure -j "$jobs")

# Only the test programs: the program itself and the generators run in no test here. Line tables
# are all that the sanitizers' reports need to name file and line.
bash tools/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTARVEX_SANITIZE=ON \
    -DTARVEX_BENCH=OFF --target tarvex_tests
(cd build-asan && ctest --output-on-failure -j "$jobs")

# The body decoder under libFuzzer, for a bounded time.
bash tools/fuzz.sh 40
