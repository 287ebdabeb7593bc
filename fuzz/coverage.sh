#!/usr/bin/env bash
# Line and region coverage of the BMP reader over a corpus (by default the
# one fuzz/run.sh grew in build-fuzz/, else the seeds), built with clang's
# source-based coverage in build-fuzz-cov/.  Usage: fuzz/coverage.sh [CORPUS_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
corpus="${1:-build-fuzz/show_bmp_corpus}"
[ -d "$corpus" ] || corpus=fuzz/corpus/show_bmp
build=build-fuzz-cov
flags="-fprofile-instr-generate -fcoverage-mapping -fsanitize=fuzzer-no-link -g -O1"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target files
clang++ -std=c++20 -fprofile-instr-generate -fcoverage-mapping -fsanitize=fuzzer -g -O1 \
  -Isrc fuzz/show_bmp_fuzz.cpp \
  "$build/libfiles.a" "$build/libinput.a" "$build/libcore.a" "$build/libpc.a" \
  -o "$build/show_bmp_cov"
LLVM_PROFILE_FILE="$build/show_bmp.profraw" "$build/show_bmp_cov" -runs=0 "$corpus" >/dev/null 2>&1
llvm-profdata merge -sparse "$build/show_bmp.profraw" -o "$build/show_bmp.profdata"
llvm-cov report "$build/show_bmp_cov" -instr-profile="$build/show_bmp.profdata" src/files/bmp.cpp
# The reader alone (show_bmp and the helpers it uses).
llvm-cov report "$build/show_bmp_cov" -instr-profile="$build/show_bmp.profdata" \
  -show-functions src/files/bmp.cpp | grep -E "show_bmp|draw_row|decode_|input_|poll_draw|put_block|palette_colour_of|Name|^--" || true
