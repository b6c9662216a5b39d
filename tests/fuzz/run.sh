#!/usr/bin/env bash
# A short fuzzing pass: builds the fuzz targets with clang and runs each for a
# bounded time on a corpus seeded from PngSuite, the shipped language files and
# the regression inputs. Any finding fails the run; its input is left in
# build-fuzz/findings. TINDREL_FUZZ_SECONDS sets the time per target.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${TINDREL_FUZZ_SECONDS:-60}"
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTINDREL_FUZZ=ON -DTINDREL_WITH_QT=OFF -DTINDREL_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target fuzz_png fuzz_language

corpus="$build/corpus"
mkdir -p "$corpus/png" "$corpus/language" "$build/findings"
shopt -s nullglob
for f in ../shared/testdata/pngsuite/*.png tests/fuzz/regressions/png/*; do
  cp -n "$f" "$corpus/png/"
done
for f in src/framework/Languages/*.ini tests/fuzz/regressions/language/*; do
  cp -n "$f" "$corpus/language/"
done

# Bounds for one input: 5 seconds, 1 GiB resident. Image buffers are mapped
# lazily, so a single reservation may reach the 2 GiB buffer limit.
run() {
  local target="$1"
  shift
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
    -malloc_limit_mb=2100 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" "$@" "$corpus/${target#fuzz_}"
}
run fuzz_png -dict=tests/fuzz/png.dict -max_len=65536
run fuzz_language -max_len=16384
