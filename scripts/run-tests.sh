#!/usr/bin/env bash
# Checks that each library folder includes only the folders below it, then builds and runs every
# test: a Release build (GCC at -O3, where its flow warnings show) with the whole suite, an
# AddressSanitizer + UndefinedBehaviorSanitizer build with the whole suite, a ThreadSanitizer
# build with the concurrency tests, and a clang build of everything (the tests compiled, not run
# again) with a bounded libFuzzer run of every fuzz target over its corpus.
# Warnings are errors in every stage. Each sanitizer stage builds only what it runs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

echo "== Layering"
./scripts/check-layering.sh

jobs=$(nproc)
ctest_jobs=$((jobs * 2))
# The simulator answers on its own threads within a shortened transport time-out; on a machine
# loaded far beyond its cores a reply can still miss it. A test that fails is run again (at most
# twice more) before it counts as failed; one that fails every time is still a failure.
retry=(--repeat until-pass:3)

configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_WERROR=ON "$@" >/dev/null
}

# Sanitizer builds: the library optimised as sanitizers are usually run, the test code not
# optimised (it gains nothing and compiles in half the time), line tables only (all the reports
# need), no benchmarks.
sanitized=(-DZT_BUILD_BENCH=OFF
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  -DZT_TEST_COMPILE_OPTIONS=-O0)

echo "== Release build"
configure build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build -j "$ctest_jobs" --output-on-failure "${retry[@]}"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure build-asan -DZT_SANITIZE=address "${sanitized[@]}"
cmake --build build-asan -j "$jobs" --target zt_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$ctest_jobs" --output-on-failure "${retry[@]}"

echo "== ThreadSanitizer (concurrency tests)"
configure build-tsan -DZT_SANITIZE=thread -DZT_ONLY_CONCURRENCY_TESTS=ON "${sanitized[@]}"
cmake --build build-tsan -j "$jobs" --target zt_tests
# One test per core: these tests race threads against each other on purpose.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure -L concurrency --no-tests=ignore

echo "== clang: everything built, then the libFuzzer targets, about 60 s each, one per core at a time"
# The test code unoptimised: clang's warnings come from its front end, which sees it all at -O0.
configure build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DZT_BUILD_FUZZERS=ON \
  -DZT_TEST_COMPILE_OPTIONS=-O0
cmake --build build-fuzz -j "$jobs"
mkdir -p build-fuzz/fuzz-artifacts build-fuzz/fuzz-logs
# Runs one target into its own log and notes how it ended.
fuzz() {
  local target=$1 corpus=$2
  # New inputs go to a scratch directory, so the corpus in the repository stays as crafted.
  local work=build-fuzz/fuzz-work/$target
  rm -rf "$work"
  mkdir -p "$work"
  local status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/tests/fuzz/$target" -max_total_time=60 -max_len=1100 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/fuzz-artifacts/$target-" "$work" "$corpus" \
    >"build-fuzz/fuzz-logs/$target.log" 2>&1 || status=$?
  echo "$status" >"build-fuzz/fuzz-logs/$target.status"
}
targets=()
running=0
for corpus in tests/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  targets+=("$target")
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz "$target" "$corpus" &
  running=$((running + 1))
done
wait
failed=0
for target in "${targets[@]}"; do
  echo "-- $target"
  if [ "$(cat "build-fuzz/fuzz-logs/$target.status")" = 0 ]; then
    grep '^stat::' "build-fuzz/fuzz-logs/$target.log" || true
  else
    cat "build-fuzz/fuzz-logs/$target.log"
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "a fuzz target failed; its input is in build-fuzz/fuzz-artifacts" >&2
  exit 1
fi

echo "== all tests passed"
