#!/usr/bin/env bash
# One whole-station run of a recording that bench_decode_runs made, with any
# build: the same configuration and keys as the run in its work
# folder, on a fresh drive C:. For timing two builds against each other on
# the same recordings (any timer that starts a command will do), and for
# comparing what they leave behind.
#
#   bench/run_station.sh BUILD WORK NAME [OUT]
#
# BUILD holds vorda53; WORK is the --work folder of bench_decode_runs (with
# NAME.wav and run_NAME/); OUT (default: a new temporary folder, removed
# afterwards) receives the drive, screen.bmp, state.txt and output.txt.
# The station's exit code is this script's.
set -u
[ $# -ge 3 ] && [ $# -le 4 ] || { echo "usage: $0 BUILD WORK NAME [OUT]" >&2; exit 2; }
build=$1 work=$2 name=$3
wav=$work/$name.wav
prepared=$work/run_$name
[ -x "$build/vorda53" ] || { echo "no $build/vorda53" >&2; exit 2; }
[ -f "$wav" ] && [ -f "$prepared/c/VORDA53.CFG" ] || { echo "no recording $name in $work" >&2; exit 2; }
if [ $# -eq 4 ]; then
  out=$4
  rm -rf "$out"
  keep=1
else
  # Few processes of its own: the timings of whole runs include this script.
  out=/tmp/station_run_$$
  keep=0
fi
mkdir -p "$out/c"
cp "$prepared/c/VORDA53.CFG" "$prepared/c/VGA32K.BGI" "$out/c/"

# The audio's length plus 5 s, as bench_decode_runs gives it (its
# recordings are 16-bit mono WAV with a 44-byte header). The run ends five
# seconds after the audio anyway; the limit only has to lie at or after it.
rate=$(od -An -tu4 -j24 -N4 "$wav")
size=$(stat -c %s "$wav")
until=$(((size - 44) / (2 * rate) + 6))
args=(--headless --drive "C=$out/c" --audio-in "$wav" --fast --until "$until")
[ -f "$prepared/keys.txt" ] && args+=(--keys "$prepared/keys.txt")
args+=(--screenshot "$out/screen.bmp" --dump-state "$out/state.txt")

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/vorda53" "${args[@]}" >"$out/output.txt" 2>&1
code=$?
[ $keep = 1 ] || rm -rf "$out"
exit $code
