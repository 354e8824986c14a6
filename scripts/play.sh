#!/usr/bin/env bash
# Installs what is missing, builds the game and the demo data set, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELK_TESTS=OFF -DTRELK_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/Trelk2000 "$@"
