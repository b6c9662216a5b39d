#!/usr/bin/env bash
# Builds Tindrel and runs every test: once in a normal build, then the codec
# and its tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the threads under ThreadSanitizer, then a short fuzzing pass.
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

# The threads again under ThreadSanitizer, Qt included: the platform thread,
# the pool, the job's levels on it, the run and the window's workers. Only
# their test binaries are built; ctest leaves out the ones this build skips.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINDREL_SANITIZE_THREAD=ON \
  -DTINDREL_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target platform_tests thread_tests compress_tests \
  compress_pool_tests tindrel_thread_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
  QT_QPA_PLATFORM=offscreen ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
  -E '_NOT_BUILT$'

# A short fuzzing pass over the codec and the language-file reader.
tests/fuzz/run.sh
