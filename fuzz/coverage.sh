#!/usr/bin/env bash
# Line and region coverage of a fuzz target over a corpus (by default the
# one fuzz/run.sh grew in build-fuzz/NAME/corpus, else its seeds), built with
# clang's source-based coverage in build-fuzz-cov/.
#   fuzz/coverage.sh NAME [CORPUS_DIR]       (NAME: show_bmp, keyscript, config, dos_names ...)
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:?usage: fuzz/coverage.sh NAME [CORPUS_DIR]}"
corpus="${2:-build-fuzz/$name/corpus}"
[ -d "$corpus" ] || corpus=fuzz/corpus/$name
build=build-fuzz-cov
flags="-fprofile-instr-generate -fcoverage-mapping -fsanitize=fuzzer-no-link -g -O1"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" \
  -DSTATION_FUZZ=ON -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${name}_fuzz" >/dev/null
LLVM_PROFILE_FILE="$build/$name.profraw" "$build/fuzz/${name}_fuzz" -runs=0 "$corpus" >/dev/null 2>&1
llvm-profdata merge -sparse "$build/$name.profraw" -o "$build/$name.profdata"
llvm-cov report "$build/fuzz/${name}_fuzz" -instr-profile="$build/$name.profdata" src/
