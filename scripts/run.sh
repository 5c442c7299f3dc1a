#!/usr/bin/env bash
# Builds the program (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARVIS_BUILD_TESTS=OFF -DTARVIS_BUILD_BENCH=OFF >/dev/null
cmake --build build/run --target tarvis
exec build/run/app/tarvis "$@"
