#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a while,
# starting from the seed corpora the game's own writers make.
#
#   scripts/fuzz.sh [seconds-per-target] [target ...]
#
# Environment: FUZZ_JOBS (targets run at the same time, default 4, at most 6),
# FUZZ_BUILD_JOBS (compile jobs, default the processor count, at most 8),
# FUZZ_OUT (default fuzz-out). Crashing, hanging or leaking inputs are kept in
# $FUZZ_OUT/crashes/<target>/, the grown corpus in $FUZZ_OUT/corpus/<target>/,
# each run's output in $FUZZ_OUT/logs/<target>.log. Exits non-zero when any
# target reported a crash, a hang, a sanitizer error or did not run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
jobs="${FUZZ_JOBS:-4}"
[ "$jobs" -gt 6 ] && jobs=6
[ "$jobs" -lt 1 ] && jobs=1
out="${FUZZ_OUT:-fuzz-out}"
build=build-fuzz

scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -DTRELK_FUZZ=ON -DTRELK_WERROR=ON -DTRELK_TESTS=OFF -DTRELK_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build_jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
[ "$build_jobs" -gt 8 ] && build_jobs=8
cmake --build "$build" -j"$build_jobs" --target fuzz_all

rm -rf "$out/seeds"
mkdir -p "$out/seeds" "$out/corpus" "$out/crashes" "$out/logs"
"$build/fuzz/trelk_fuzzseeds" "$out/seeds"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local t="$1"
  local max_len=262144
  # Whole world files are larger than the other inputs.
  [ "$t" = fuzz_world ] && max_len=2097152
  mkdir -p "$out/corpus/$t" "$out/crashes/$t" "$out/seeds/$t"
  # -timeout: one input taking longer is a hang; -rss_limit_mb / -malloc_limit_mb:
  # an input that makes a reader take this much memory is a finding too.
  "$build/fuzz/$t" "$out/corpus/$t" "$out/seeds/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -max_len="$max_len" -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$out/crashes/$t/" >"$out/logs/$t.log" 2>&1
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$t" ]; then
    echo "no such target: $t" >&2
    status=1
    continue
  fi
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done

for i in "${!pids[@]}"; do
  t="${names[$i]}"
  if wait "${pids[$i]}"; then rc=0; else rc=$?; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/logs/$t.log" | grep -o '[0-9]*$' || echo "?")
  found=$(find "$out/crashes/$t" -type f | wc -l)
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "FAIL $t: exit $rc, $found input(s) in $out/crashes/$t (log $out/logs/$t.log)"
    grep -m3 -E 'ERROR: |runtime error:|SUMMARY:' "$out/logs/$t.log" || true
    status=1
  else
    echo "ok   $t: $runs runs in ${seconds}s"
  fi
done
exit $status
