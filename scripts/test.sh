#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a plain build and an AddressSanitizer +
# UndefinedBehaviorSanitizer build. Starts the PostgreSQL cluster the tests need and stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
# Cached compiler output is shared by every checkout of the tree (paths taken relative to it).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
. scripts/pg_cluster.sh
trap pg_cluster_stop EXIT
pg_cluster_start

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  # The build's output is kept out of the log unless it fails; then its end says why.
  ninja -C "$dir" >"$dir/ninja.log" 2>&1 || { tail -n 60 "$dir/ninja.log"; return 1; }
  echo "== test suite: $dir"
  ZEL_TEST_BUILD_DIR="$dir" "$dir/tests/zel_tests" --gtest_brief=1
}

run_suite build
echo "== install test: build"
scripts/test_install.sh build
# The plain run kills the crash test's closings 200 times per engine; under the sanitizers a
# quarter of that covers the same paths for memory faults in a fraction of the time.
ZEL_CRASH_KILLS=50 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan -DZEL_SANITIZE=ON -DZEL_BENCH=OFF
scripts/fuzz.sh --time 20
