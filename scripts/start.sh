#!/usr/bin/env bash
# Builds Tindrel and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target tindrel tindrel-cli
exec build/src/app/tindrel "$@"
