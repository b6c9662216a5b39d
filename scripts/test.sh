#!/usr/bin/env bash
# Builds Tindrel and runs every test: once in a normal build, then the codec
# and its tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short fuzzing pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTINDREL_SANITIZE=ON \
  -DTINDREL_WITH_QT=OFF -DTINDREL_BENCH=OFF
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# A short fuzzing pass over the codec and the language-file reader.
tests/fuzz/run.sh
