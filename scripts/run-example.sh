#!/usr/bin/env bash
# Builds the library, starts the simulated instrument on a loopback address and runs the
# example host against it. ZT_EXAMPLE_BOARD picks the board the instrument plays (default 8115),
# ZT_EXAMPLE_ADAPTER the adapter type of the adapter boards 8110 and 8117.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

address=${ZT_EXAMPLE_ADDRESS:-127.0.0.2}
board=${ZT_EXAMPLE_BOARD:-8115}
board_args=(--board "$board")
if [[ -n "${ZT_EXAMPLE_ADAPTER:-}" ]]; then
  board_args+=(--adapter "$ZT_EXAMPLE_ADAPTER")
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target ztsim_server example_host

log=$(mktemp)
./build/sim/ztsim --address "$address" "${board_args[@]}" >"$log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -f "$log"' EXIT

for _ in $(seq 1 50); do
  grep -q listening "$log" && break
  kill -0 $sim 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
cat "$log"

./build/examples/example_host "$address"
