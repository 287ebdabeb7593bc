#!/usr/bin/env bash
# Runs the same headless whole-station runs with two builds and compares
# what they leave behind byte for byte: every BMP saved on drive C:, the
# screenshot (.bmp, and the .txt the host writes beside it when the screen is
# in text mode), the --dump-state file, the exit code, and for
# the setup program the VORDA53.CFG it writes. A change that should not
# alter behaviour (a move, a refactor, a faster loop) must print "same" on
# every line.
#
#   bench/compare_outputs.sh BUILD_A BUILD_B [OUTDIR]
#
# BUILD_A and BUILD_B are build folders (each holding vorda53 and vorset53);
# the recordings and configuration files are made once, with BUILD_A's
# tools/synth and tools/station_config, and fed to both. OUTDIR (default a
# new /tmp/station_compare_*) keeps the recordings and both sets of runs for
# a look afterwards. Exit status: 0 all same, 1 any difference, 2 usage or
# a missing tool.
set -u

usage() {
  echo "usage: $0 BUILD_A BUILD_B [OUTDIR]" >&2
  exit 2
}
[ $# -ge 2 ] && [ $# -le 3 ] || usage
build_a=$(cd "$1" 2>/dev/null && pwd) || { echo "no build folder $1" >&2; exit 2; }
build_b=$(cd "$2" 2>/dev/null && pwd) || { echo "no build folder $2" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 3 ]; then
  out=$3
  mkdir -p "$out" || exit 2
else
  out=$(mktemp -d /tmp/station_compare_XXXXXX) || exit 2
fi
out=$(cd "$out" && pwd)

synth=$build_a/tools/synth/synth
make_config=$build_a/tools/station_config/make_config
pictures=$build_a/tools/pictures/make_test_pictures
for tool in "$synth" "$make_config" "$pictures" "$build_a/vorda53" "$build_b/vorda53"; do
  [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 2; }
done
driver=$source_dir/drivers/VGA32K.B4
[ -f "$driver" ] || { echo "missing $driver" >&2; exit 2; }

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
echo "recordings and runs in $out" >&2
mkdir -p "$out/rec"
"$pictures" "$out/rec" >/dev/null || exit 2
photo=$out/rec/photo_320x256.bmp

# The fax start tone 300 Hz and stop tone 450 Hz, input 1 of the VORDA box
# everywhere, no timer offsets, autostart and autosave on: the station as an
# operator sets it up for receiving.
base_fields=(Grafmode=4 call=OZ9BEN autostartflag=1 autosave=1
             delay:1=300 delay:2=450 delay:3=300 delay:4=450 delay:5=1 delay:7=0 delay:8=0)
vorda_box=(modemtype=1 Base=0x378)
hamcom_box=(modemtype=3 Base=0x3F8 IRQ_nr=4 baud=9600 baandbredde=2)
# The satellites on the box's first AM input; row 7 holds their options.
satellites=(delay:5:7=3 delay:5:8=3 delay:2:7=0 delay:3:7=1 delay:4:7=0 delay:8:7=0)

# Not a round figure: a fax start alternation whose edges fall exactly on
# the station's sampling instants is a case of its own.
lead=1.2345

# recording NAME SYNTH_ARGS...: NAME.wav from the test photo
recording() {
  local name=$1
  shift
  "$synth" "$@" --lead "$lead" --trail 1.0 "$out/rec/$name.wav" >/dev/null 2>"$out/rec/$name.log" ||
    { echo "synth failed for $name: $(cat "$out/rec/$name.log")" >&2; exit 2; }
}

# Seconds of audio in a 16-bit mono WAV.
seconds_of() {
  local rate bytes
  rate=$(od -An -tu4 -j24 -N4 "$1" | tr -d ' ')
  bytes=$(($(stat -c %s "$1") - 44))
  echo $((bytes / 2 / rate + 1))
}

names=()
declare -A rec_of cfg_of keys_of

# case NAME RECORDING "KEY LINES" CONFIG_FIELDS...
case_() {
  local name=$1 rec=$2 keys=$3
  shift 3
  names+=("$name")
  rec_of[$name]=$rec
  keys_of[$name]=$keys
  cfg_of[$name]=$out/rec/$name.CFG
  "$make_config" "$out/rec/$name.CFG" "${base_fields[@]}" "$@" ||
    { echo "make_config failed for $name" >&2; exit 2; }
}

recording m1 m1 "$photo"
recording m1-48k m1 "$photo" --rate 48000
recording sc2-180 sc2-180 "$photo"
recording bw32 bw32 "$photo"
for lpm in 60 90 240 360 480; do recording fax$lpm fax$lpm "$photo" --lines 120; done
recording fax120-10min fax120 "$photo" --lines 1200
recording apt-10min apt "$photo" --lines 1200 --amplitude 1.0 --apt-line 37
recording m1-noisy m1 "$photo" --snr 18 --offset 30 --ppm 100 --seed 3
recording s1 s1 "$photo"
recording sdx sdx "$photo"
recording bw8 bw8 "$photo"
recording fax120 fax120 "$photo" --lines 160
recording cfax240 cfax240 "$photo" --lines 90
recording apt apt "$photo" --lines 120 --amplitude 1.0 --apt-line 37
recording wefax wefax "$photo" --lines 120 --amplitude 1.0 --phasing-inverted

case_ m1 m1 "" "${vorda_box[@]}" startMenu=27
case_ m1-48k m1-48k "" "${vorda_box[@]}" startMenu=27
case_ sc2-180 sc2-180 "" "${vorda_box[@]}" startMenu=29
case_ m1-noisy m1-noisy "" "${vorda_box[@]}" startMenu=27
case_ m1-hamcom m1 "" "${hamcom_box[@]}" startMenu=27
case_ s1 s1 "" "${vorda_box[@]}" startMenu=28
case_ sdx sdx "" "${vorda_box[@]}" startMenu=30
case_ bw8 bw8 "" "${vorda_box[@]}" startMenu=15
case_ bw32 bw32 "" "${vorda_box[@]}" startMenu=16
# Every fax rate, each reached with interlace 1 as the benchmarks reach it.
case_ fax60 fax60 $'0.1 F1\n0.3 M\n0.6 "6"\n0.8 Enter' "${vorda_box[@]}" startMenu=4
case_ fax90 fax90 $'0.1 F1\n0.3 M\n0.6 "5"\n0.8 Enter' "${vorda_box[@]}" startMenu=4
case_ fax240 fax240 $'0.1 F3' "${vorda_box[@]}" startMenu=4
case_ fax360 fax360 $'0.1 F1\n0.3 M\n0.6 "2"\n0.8 Enter' "${vorda_box[@]}" startMenu=4
case_ fax480 fax480 $'0.1 F1' "${vorda_box[@]}" startMenu=4
case_ fax120 fax120 $'0.1 F1\n0.2 F4' "${vorda_box[@]}" startMenu=4
case_ fax120-10min fax120-10min $'0.1 F1\n0.2 F4' "${vorda_box[@]}" startMenu=4
case_ fax120-hamcom fax120 $'0.1 F1\n0.2 F4' "${hamcom_box[@]}" startMenu=4
case_ cfax240 cfax240 $'0.1 Ctrl+F1\n0.3 M\n0.6 "19"\n0.8 Enter' "${vorda_box[@]}" startMenu=4
case_ apt apt "" "${vorda_box[@]}" "${satellites[@]}" startMenu=8
case_ apt-10min apt-10min "" "${vorda_box[@]}" "${satellites[@]}" startMenu=8
case_ wefax wefax $'2.8 Enter' "${vorda_box[@]}" "${satellites[@]}" startMenu=7

# The state dump holds the DOS date and time: both builds start the battery
# clock at the same moment when both know how; otherwise that one line is
# left out of the comparison.
clock_args=()
fixed_clock=0
if "$build_a/vorda53" --help 2>&1 | grep -q -- '--clock' &&
   "$build_b/vorda53" --help 2>&1 | grep -q -- '--clock'; then
  clock_args=(--clock 2026-06-21T12:00:00)
  fixed_clock=1
else
  echo "note: a build without --clock; the state dumps are compared without date_text" >&2
fi

# run BUILD SIDE NAME: one station run into $out/SIDE/NAME
run_station() {
  local build=$1 side=$2 name=$3
  local dir=$out/$side/$name wav=$out/rec/${rec_of[$3]}.wav
  rm -rf "$dir"
  mkdir -p "$dir/c"
  cp "${cfg_of[$name]}" "$dir/c/VORDA53.CFG"
  cp "$driver" "$dir/c/VGA32K.BGI"
  local args=(--headless --drive "C=$dir/c" --audio-in "$wav" --fast "${clock_args[@]}"
              --until "$(($(seconds_of "$wav") + 5))"
              --screenshot "$dir/screen.bmp" --dump-state "$dir/state.txt")
  if [ -n "${keys_of[$name]}" ]; then
    printf '%s\n' "${keys_of[$name]}" >"$dir/keys.txt"
    args+=(--keys "$dir/keys.txt")
  fi
  timeout 600 "$build/vorda53" "${args[@]}" >"$dir/output.txt" 2>&1
  echo $? >"$dir/exit_code"
}

# The setup program: the call and Morse screen, then save; cheap, and the
# file it writes and its last screen are compared like the station's.
setup_keys=$'0.5 5\n+0.1 "oz1abc"\n+0.1 Enter\n+0.1 "1"\n+0.1 Enter\n+0.1 "2"\n+0.1 Enter\n+0.1 "1200"\n+0.1 Enter\n+0.3 Esc\n+0.2 y'
run_setup() {
  local build=$1 side=$2
  local dir=$out/$side/vorset53
  rm -rf "$dir"
  mkdir -p "$dir/c"
  printf '%s\n' "$setup_keys" >"$dir/keys.txt"
  timeout 120 "$build/vorset53" --headless --drive "C=$dir/c" --keys "$dir/keys.txt" \
    --screenshot "$dir/screen.bmp" >"$dir/output.txt" 2>&1
  echo $? >"$dir/exit_code"
}

# compare NAME: one line, and 1 when anything differs
compare_run() {
  local name=$1 a=$out/a/$1 b=$out/b/$1 diffs=() f
  local files
  files=$( (cd "$a" && find . -type f \( -iname '*.bmp' -o -iname '*.txt' -o -iname '*.cfg' -o -name exit_code \) \
              ! -name keys.txt ! -name output.txt; \
            cd "$b" && find . -type f \( -iname '*.bmp' -o -iname '*.txt' -o -iname '*.cfg' -o -name exit_code \) \
              ! -name keys.txt ! -name output.txt) | sort -u)
  for f in $files; do
    f=${f#./}
    if [ ! -f "$a/$f" ]; then diffs+=("$f only in B")
    elif [ ! -f "$b/$f" ]; then diffs+=("$f only in A")
    elif [ $fixed_clock = 0 ] && [ "$f" = state.txt ]; then
      cmp -s <(grep -v '^date_text=' "$a/$f") <(grep -v '^date_text=' "$b/$f") || diffs+=("$f")
    elif ! cmp -s "$a/$f" "$b/$f"; then diffs+=("$f")
    fi
  done
  local saved
  saved=$(cd "$a/c" && find . -type f -iname '*.bmp' | wc -l)
  if [ ${#diffs[@]} -eq 0 ]; then
    printf '%-14s same (exit %s, %s saved BMP)\n' "$name" "$(cat "$a/exit_code")" "$saved"
    return 0
  fi
  local IFS=,
  printf '%-14s DIFFERENT: %s\n' "$name" "${diffs[*]}"
  return 1
}

status=0
for name in "${names[@]}"; do
  run_station "$build_a" a "$name"
  run_station "$build_b" b "$name"
  compare_run "$name" || status=1
done
if [ -x "$build_a/vorset53" ] && [ -x "$build_b/vorset53" ]; then
  run_setup "$build_a" a
  run_setup "$build_b" b
  compare_run vorset53 || status=1
else
  echo "vorset53       not in both builds, not compared"
fi
exit $status
