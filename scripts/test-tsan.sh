#!/usr/bin/env bash
# Builds the network tests with ThreadSanitizer and runs the ones whose code
# is shared between threads (the received rider-state slots).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTRELK_TSAN=ON -DTRELK_BENCH=OFF >/dev/null
cmake --build build-tsan -j"${TRELK_JOBS:-$(nproc)}" --target test_net
TSAN_OPTIONS=halt_on_error=1 build-tsan/test_net --gtest_filter='RiderStateSlots*'
