#!/usr/bin/env bash
# The update task against an update host whose answer never ends (the tests' HTTPS service on
# 127.0.0.1, the whole process pinned to one core): a manifest without end, and a newer version
# whose download has no end. Each runs once under /usr/bin/time -v: the task's line, its time,
# the peak resident set size, and what was left beside the program. "none" is a manifest that
# offers the running version: the program's own memory. A task that has not ended after
# VELTO_BENCH_SECONDS (default 60) is stopped with its process.
set -euo pipefail
cd "$(dirname "$0")/.."

cpu="${VELTO_BENCH_CPU:-0}"
seconds="${VELTO_BENCH_SECONDS:-60}"
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")
bin="${VELTO_BENCH_BIN:-build/release/bench/update_answers}"
dir="$(realpath -m build/release/bench/update-answers)"

if [ -z "${VELTO_BENCH_BIN:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$(nproc)" --target update_answers >/dev/null
fi

printf '%-9s %-11s %-9s %-10s %s\n' answer peak time left line
for mode in none manifest download; do
  rm -rf "$dir"
  report=$(/usr/bin/time -v "${pin[@]}" "$bin" "$mode" "$dir" "$seconds" 2>&1)
  kb=$(awk '/Maximum resident/ {print $6}' <<<"$report")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' <<<"$report")
  line=$(grep -E '^\[update\]|stopped after' <<<"$report" || echo "(none)")
  left=$(find "$dir" -name 'velto-desktop.tmp-*' -printf '%s\n' |
    awk '{s += $1} END {printf "%.0f MB", s / 1e6}')
  printf '%-9s %-11s %-9s %-10s %s\n' "$mode" "$(awk -v k="$kb" 'BEGIN {printf "%.1f MB", k / 1000}')" "$wall" "$left" "$line"
done
rm -rf "$dir"
