#!/usr/bin/env bash
# Builds Tindrel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
if [ -x build/src/app/tindrel ]; then
  exec build/src/app/tindrel "$@"
fi
# Until the window exists, show what the codec reads from an example image.
echo "The window is not built yet; running tindrel-cli on an example instead."
exec build/src/cli/tindrel-cli info ../shared/testdata/pngsuite/basn2c08.png
