#!/usr/bin/env bash
# One command's round trip through the poll loop (the service's answer carrying an `apps`
# command to its result arriving at the service, real HTTPS on 127.0.0.1), the whole process
# pinned to one core.
set -euo pipefail
cd "$(dirname "$0")/.."

cpu="${VELTO_BENCH_CPU:-0}"
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target device_round_trip >/dev/null

"${pin[@]}" build/release/bench/device_round_trip --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
