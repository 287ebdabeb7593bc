#!/usr/bin/env bash
# Builds every fuzz target (fuzz/*_fuzz.cpp) with clang's libFuzzer and the
# address and undefined-behaviour sanitizers in build-fuzz/, and runs each
# for SECONDS on a copy of its seeds (fuzz/corpus/NAME), all at once, one
# process each. Prints, per target, the inputs run, the coverage reached and
# whether it found a fault (a crash leaves crash-* in build-fuzz/NAME/).
#   fuzz/run.sh [SECONDS] [NAME ...]     (default 600 s, every target)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds="${1:-600}"
shift || true
build=build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DSTATION_FUZZ=ON -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF >/dev/null
mapfile -t targets < "$build/fuzz_targets.txt"
names=()
for t in "${targets[@]}"; do
  name=${t%% *}
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  names+=("$name")
done
[ ${#names[@]} -gt 0 ] || { echo "no fuzz target to run" >&2; exit 2; }
cmake --build "$build" -j"$(nproc)" --target $(printf '%s_fuzz ' "${names[@]}") >/dev/null

pids=()
for t in "${targets[@]}"; do
  name=${t%% *} max_len=${t##* }
  printf '%s\n' "${names[@]}" | grep -qx "$name" || continue
  work="$root/$build/$name"
  mkdir -p "$work/corpus"
  cp -n fuzz/corpus/"$name"/* "$work/corpus/" 2>/dev/null || true
  (cd "$work" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "$root/$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
     -print_final_stats=1 corpus >"$work/log.txt" 2>&1) &
  pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done

printf '%-12s %14s %8s %8s %8s  %s\n' target runs cov ft corpus result
for name in "${names[@]}"; do
  log="$build/$name/log.txt"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(ls "$build/$name/corpus" | wc -l)
  result=ok
  if ls "$build/$name"/crash-* "$build/$name"/leak-* "$build/$name"/timeout-* >/dev/null 2>&1 ||
     grep -q "ERROR: \(AddressSanitizer\|libFuzzer\)\|runtime error:" "$log"; then
    result="FAULT (see $log)"
    failed=1
  fi
  printf '%-12s %14s %8s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$corpus" "$result"
done
exit $failed
