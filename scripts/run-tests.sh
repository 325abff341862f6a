#!/usr/bin/env bash
# Builds and runs every test: a normal build (warnings are errors), an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of the concurrency tests.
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

echo "== all tests passed"
