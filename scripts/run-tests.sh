#!/usr/bin/env bash
# Builds and runs every test: a normal build (warnings are errors), an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the concurrency tests, and a
# bounded libFuzzer run of every fuzz target over its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
ctest_jobs=$((jobs * 2))

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== normal build"
configure_and_build build
ctest --test-dir build -j "$ctest_jobs" --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure_and_build build-asan -DZT_SANITIZE=address -DZT_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$ctest_jobs" --output-on-failure

echo "== ThreadSanitizer (concurrency tests)"
configure_and_build build-tsan -DZT_SANITIZE=thread -DZT_BUILD_BENCH=OFF -DZT_ONLY_CONCURRENCY_TESTS=ON
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j "$ctest_jobs" --output-on-failure -L concurrency --no-tests=ignore

echo "== libFuzzer targets (clang), about 60 s each"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DZT_BUILD_FUZZERS=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzzers
for corpus in tests/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  # New inputs go to a scratch directory, so the corpus in the repository stays as crafted.
  work=build-fuzz/fuzz-work/$target
  rm -rf "$work"
  mkdir -p "$work" build-fuzz/fuzz-artifacts
  echo "-- $target"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/tests/fuzz/$target" -max_total_time=60 -max_len=1100 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/fuzz-artifacts/$target-" "$work" "$corpus"
done

echo "== all tests passed"
