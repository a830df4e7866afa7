#!/usr/bin/env bash
# The screenshot picture step (2880 x 1800 RGBA frame -> fit 1280 x 1280, RGB, JPEG q70,
# Base64) on one core: ours (Google Benchmark) beside libvips through sharp, same frame.
# sharp is installed with npm under build/bench-node, never in the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."

cpu="${VELTO_BENCH_CPU:-0}"
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target vision_pipeline >/dev/null

node_dir=build/bench-node
if [ ! -d "$node_dir/node_modules/sharp" ]; then
  mkdir -p "$node_dir"
  npm install --prefix "$node_dir" --no-audit --no-fund --loglevel=error sharp@0.35.6 >/dev/null
fi

frame=build/release/bench/vision-frame.rgba
build/release/bench/vision_pipeline --write-frame "$frame"

echo "== ours: libswscale (bilinear = triangle) to YCbCr 4:2:0 + libjpeg-turbo + Base64, one thread"
ours_json=build/release/bench/vision-ours.json
"${pin[@]}" build/release/bench/vision_pipeline --benchmark_filter='BM_ScreenshotPipeline' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$ours_json" --benchmark_out_format=json

echo "== libvips through sharp: kernel linear, removeAlpha, JPEG q70, Base64, concurrency 1"
"${pin[@]}" node - "$node_dir/node_modules/sharp" "$frame" "$ours_json" <<'JS'
const [sharpPath, framePath, oursPath] = process.argv.slice(2);
const sharp = require(require('path').resolve(sharpPath));
sharp.concurrency(1);
sharp.cache(false);
const frame = require('fs').readFileSync(framePath);
const once = async () => {
  const jpeg = await sharp(frame, { raw: { width: 2880, height: 1800, channels: 4 } })
    .resize(1280, 800, { kernel: 'linear', fit: 'fill' })
    .removeAlpha()
    .jpeg({ quality: 70 })
    .toBuffer();
  return jpeg.toString('base64').length;
};
(async () => {
  for (let i = 0; i < 3; i++) await once();
  const times = [];
  const cpuTimes = [];  // the process's CPU time, every thread: steadier than wall time on a busy machine
  let bytes = 0;
  for (let i = 0; i < 30; i++) {
    const t = process.hrtime.bigint();
    const cpu = process.cpuUsage();
    bytes = await once();
    const used = process.cpuUsage(cpu);
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
    cpuTimes.push((used.user + used.system) / 1e3);
  }
  const middle = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const cpuMedian = middle(cpuTimes);
  const median = middle(times);
  console.log(`sharp ${sharp.versions.sharp} libvips ${sharp.versions.vips}: ` +
    `median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms per frame ` +
    `(30 runs, base64_bytes=${bytes})`);
  // Both pictures side by side: time per frame and Base64 characters.
  const ours = JSON.parse(require('fs').readFileSync(oursPath, 'utf8')).benchmarks
    .find((b) => b.aggregate_name === 'median');
  const oursMs = ours.real_time;
  const oursCpuMs = ours.cpu_time;
  const oursBytes = ours.base64_bytes;
  console.log('== side by side (median per frame: wall time, CPU time; Base64 characters)');
  console.log(`ours     ${oursMs.toFixed(1)} ms  ${oursCpuMs.toFixed(1)} ms  ${oursBytes} characters`);
  console.log(`libvips  ${median.toFixed(1)} ms  ${cpuMedian.toFixed(1)} ms  ${bytes} characters`);
  console.log(`ours: ${(median / oursMs).toFixed(1)}x as fast (CPU time ` +
    `${(cpuMedian / oursCpuMs).toFixed(1)}x), ${(oursBytes / bytes).toFixed(3)}x the characters`);
})();
JS
