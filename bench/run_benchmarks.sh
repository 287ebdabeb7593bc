#!/usr/bin/env bash
# The whole benchmark suite: builds what it needs, then prints every figure
# as Markdown (the tables of bench/README.md) on standard output; progress
# goes to standard error. Not part of the tests: it takes about ten minutes.
#
#   bash bench/run_benchmarks.sh                 # everything, build/ in the source tree
#   bash bench/run_benchmarks.sh --core 3        # pin to CPU 3 (default: the last one)
#   bash bench/run_benchmarks.sh --build DIR     # another build folder
#   bash bench/run_benchmarks.sh --quick         # one decode run each, 20 s live runs
#   bash bench/run_benchmarks.sh -- --only m1,fax120 speed   # hand the rest to bench_decode_runs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
core=$(($(nproc) - 1))
quick=0
driver_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    --) shift; driver_args=("$@"); break ;;
    *) echo "usage: $0 [--build DIR] [--core N] [--quick] [-- bench_decode_runs options]" >&2; exit 2 ;;
  esac
done
if [ $quick = 1 ]; then
  driver_args=(--repeat 1 --live-seconds 20 "${driver_args[@]}")
fi

# Every bench/NAME.cpp is the program bench_NAME.
targets=(vorda53)
for f in "$root"/bench/*.cpp; do targets+=("bench_$(basename "$f" .cpp)"); done
echo "building ${targets[*]} in $build ..." >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "## Figures of $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo
echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"
echo "$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo) memory; runs pinned to CPU $core (taskset)."
echo "Load average (1, 5, 15 min) at the start: $(load)."

# Whole-station runs: the driver and every vorda53 it starts share the core.
taskset -c "$core" "$build/bench/bench_decode_runs" --bin "$build" --source "$root" \
  "${driver_args[@]}"

# Only the whole-station figures were asked for.
if [ ${#driver_args[@]} -gt 0 ] && [ $quick = 0 ]; then
  echo
  echo "Load average at the end: $(load)."
  exit 0
fi

if [ -x "$build/bench/bench_receive_apt" ]; then
  echo
  echo "### Ten-minute APT pass (bench_receive_apt)"
  echo
  echo "progress: bench_receive_apt" >&2
  taskset -c "$core" "$build/bench/bench_receive_apt" "$build" "$root"
fi

echo
echo "### Google Benchmark programs"
echo
echo '```'
for f in "$root"/bench/*.cpp; do
  grep -q 'benchmark/benchmark.h' "$f" || continue
  b=bench_$(basename "$f" .cpp)
  echo "progress: $b" >&2
  # The Debian library's "built as DEBUG" notice concerns the library's own
  # code, not the loops measured.
  taskset -c "$core" "$build/bench/$b" --benchmark_min_time=0.5 2>/dev/null | grep -v '^\*\*\*WARNING'
done
echo '```'

echo
echo "### Paced clock alone (bench_paced_poll 10, /usr/bin/time -v)"
echo
echo "progress: bench_paced_poll" >&2
out=$(taskset -c "$core" /usr/bin/time -v "$build/bench/bench_paced_poll" 10 2>&1)
echo "$out" | grep '^clock'
user=$(echo "$out" | awk -F': ' '/User time/ {print $2}')
sys=$(echo "$out" | awk -F': ' '/System time/ {print $2}')
wall=$(echo "$out" | awk -F': ' '/Elapsed/ {print $2}')
echo "user $user s, system $sys s, elapsed $wall: $(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.1f", (u + s) * 10}') % of one core."
echo
echo "Load average at the end: $(load)."
