#!/usr/bin/env bash
# Builds the library, starts the simulated instrument on a loopback address and runs the
# example host against it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

address=${ZT_EXAMPLE_ADDRESS:-127.0.0.2}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target ztsim_server example_host

log=$(mktemp)
./build/sim/ztsim --address "$address" >"$log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -f "$log"' EXIT

for _ in $(seq 1 50); do
  grep -q listening "$log" && break
  kill -0 $sim 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
cat "$log"

./build/examples/example_host "$address"
