#!/usr/bin/env bash
# The peak memory of the poll loop while the service answers every poll with a body that never
# ends, beside its usual memory (polls answered after a second with no command): each run lasts
# VELTO_BENCH_SECONDS (default 30) and is measured by /usr/bin/time -v.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${VELTO_BENCH_SECONDS:-30}"
if ! dpkg-query -W -f='${Status}' time 2>/dev/null | grep -q 'install ok installed'; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends time >/dev/null
fi

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target endless_poll_answer >/dev/null
bin=build/release/bench/endless_poll_answer

for mode in usual endless; do
  args=("$seconds")
  [ "$mode" = usual ] && args+=(usual)
  report=$(/usr/bin/time -v "$bin" "${args[@]}" 2>&1)
  printf '%-40s peak %s KiB\n' "$(grep ' polls$' <<<"$report")" \
    "$(awk '/Maximum resident/ {print $6}' <<<"$report")"
done
