#!/usr/bin/env bash
# The file actions beside the tools a user would reach for, on the same generated inputs, on one
# core: name search vs `find -iname` (a tree of 100,000 entries), PDF text vs `pdftotext`
# (100 pages), .docx text vs `docx2txt` (30,000 paragraphs), .xlsx text vs `xlsx2csv`
# (100,000 cells). Time: Google Benchmark, median of 5, each tool started as a process per run.
# Memory: peak resident set size from /usr/bin/time -v, one run each. Then read_file on ZIP
# bombs: documents whose one part inflates to about 4 GB, and ones whose part inflates to
# 255 MiB, just within the limit, so that the reader goes through all of it, and on damaged PDFs
# (a hole of 1 and 4 GiB after the header, and a string that inflates to 200 MB): the answer,
# the time and the peak memory of one run each.
set -euo pipefail
cd "$(dirname "$0")/.."

cpu="${VELTO_BENCH_CPU:-0}"
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")
dir="$(realpath -m "${VELTO_BENCH_DIR:-build/release/bench/files-inputs}")"

# The tools compared against are needed only here, not by the build or the tests.
tools=(poppler-utils docx2txt xlsx2csv time)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target files_bench >/dev/null
bin=build/release/bench/files_bench
"$bin" --generate "$dir"
home="$dir/home"

echo "== time (median of 5 repetitions)"
VELTO_BENCH_DIR="$dir" "${pin[@]}" "$bin" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=1 2>/dev/null |
  grep -E '^Benchmark|_median'

echo "== peak memory"
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident/ {print $6 " KB"}'; }
printf '%-10s %-14s %s\n' kind ours tool
printf '%-10s %-14s %s\n' search "$(peak "$bin" --once search "$dir")" \
  "$(peak find "$home/tree" -iname '*needle*')"
printf '%-10s %-14s %s\n' pdf "$(peak "$bin" --once pdf "$dir")" \
  "$(peak pdftotext "$home/doc.pdf" -)"
printf '%-10s %-14s %s\n' docx "$(peak "$bin" --once docx "$dir")" \
  "$(peak docx2txt "$home/big.docx" -)"
printf '%-10s %-14s %s\n' xlsx "$(peak "$bin" --once xlsx "$dir")" \
  "$(peak xlsx2csv "$home/cells.xlsx")"
printf '%-10s %s\n' "none" "$(peak "$bin" --once none "$dir") (the program itself)"

echo "== ZIP bombs and damaged PDFs (read_file; peak memory of the program or its PDF reader)"
printf '%-10s %-9s %-10s %-9s %s\n' file on-disk peak time answer
for bomb in bomb.docx bomb.pptx bomb.xlsx bomb.ods near.docx near.xlsx near.ods \
  header-1g.pdf header-4g.pdf trailer-1g.pdf string.pdf; do
  report=$(/usr/bin/time -v "$bin" --once "$bomb" "$dir" 2>&1)
  answer=$(grep "^$bomb: " <<<"$report" | cut -d' ' -f2-)
  kb=$(awk '/Maximum resident/ {print $6}' <<<"$report")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' <<<"$report")
  size=$(du -k "$home/bombs/$bomb" | cut -f1)
  printf '%-10s %-9s %-10s %-9s %s\n' "$bomb" "${size} KB" "${kb} KB" "$wall" "$answer"
done
