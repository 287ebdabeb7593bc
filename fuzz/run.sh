#!/usr/bin/env bash
# Builds the BMP reader's fuzz target with clang (libFuzzer, address and
# undefined-behaviour sanitizers) in build-fuzz/ and runs it on a copy of
# the seed corpus.  Usage: fuzz/run.sh [SECONDS]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
build=build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target files
clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer -g -O1 \
  -Isrc fuzz/show_bmp_fuzz.cpp \
  "$build/libfiles.a" "$build/libinput.a" "$build/libcore.a" "$build/libpc.a" \
  -o "$build/show_bmp_fuzz"
work="$build/show_bmp_corpus"
mkdir -p "$work"
cp -n fuzz/corpus/show_bmp/* "$work"/ 2>/dev/null || true
# Reports go to the console; a crash leaves crash-* in the working folder.
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/show_bmp_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  "$work" fuzz/corpus/show_bmp
