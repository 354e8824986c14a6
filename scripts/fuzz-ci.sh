#!/usr/bin/env bash
# The fuzzing pass of CI: every target for 50 seconds, four at a time, from a
# fresh output folder. Fails on any crash, hang, leak or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${FUZZ_OUT:-fuzz-out/ci}"
rm -rf "$out"
FUZZ_OUT="$out" FUZZ_JOBS="${FUZZ_JOBS:-4}" exec scripts/fuzz.sh "${FUZZ_SECONDS:-50}"
