#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz, only the sources they need) and runs each
# for a bounded time on its seed corpus (tests/fuzz/corpus/<target>). Fails on any crash, leak or
# sanitizer report; the input that did it is left in build-fuzz/artifacts/<target>/.
#
#   scripts/fuzz.sh [--time SECONDS] [TARGET…]   # 20 s per target by default; all targets
#
# Inputs found along the way are kept in build-fuzz/corpus/<target>, so a longer run on demand
# (scripts/fuzz.sh --time 3600 fuzz_filter_expression) goes on from where the last one stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=20
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --time=*) seconds=${1#--time=}; shift ;;
    -*) echo "unknown option $1; usage: scripts/fuzz.sh [--time SECONDS] [TARGET...]" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
export CCACHE_BASEDIR="$PWD"
cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE= >/dev/null
ninja -C build-fuzz >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  for t in build-fuzz/fuzz_*; do
    if [ -f "$t" ] && [ -x "$t" ]; then targets+=("$(basename "$t")"); fi
  done
fi
failed=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  work=build-fuzz/corpus/$name artifacts=build-fuzz/artifacts/$name
  mkdir -p "$work" "$artifacts"
  mkdir -p build-fuzz/logs
  log=build-fuzz/logs/$target.log
  # The seeds are read, never written: new inputs go to the working corpus.
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 "$work" "tests/fuzz/corpus/$name" \
      >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "== fuzz $target: ${runs:-?} runs, no crash"
  else
    failed=1
    echo "== fuzz $target: FAILED (log $log, input in $artifacts/)"
    grep -E "ERROR|runtime error|SUMMARY|Test unit written" "$log" | head -20 || true
  fi
done
exit $failed
