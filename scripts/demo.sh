#!/usr/bin/env bash
# The demo: installs what is needed, builds, synthesizes a Martin M1
# recording of a test picture, receives it with vorda53 headless (autostart
# and autosave on), and prints where the received picture is and its PSNR
# against the picture that was sent.
#
#   bash scripts/demo.sh          # from a recording, headless
#   bash scripts/demo.sh --live   # window, live from the sound card (not run in CI)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# STATION_PREBUILT=1: the build is there already (the README check runs the
# demo beside the test suite, which must not see its programs rebuilt).
if [ -z "${STATION_PREBUILT:-}" ]; then
  bash scripts/install-deps.sh
  bash scripts/build.sh >/dev/null
fi

bin=$root/build
demo=$root/out/demo

if [ "${1:-}" = "--live" ]; then
  # A live run keeps what earlier runs left: it has a folder of its own,
  # made once, and adds to it.
  live=$root/out/live
  if [ ! -f "$live/C/VORDA53.CFG" ]; then
    mkdir -p "$live/C/RX"
    "$bin/tools/station_config/make_config" "$live/C/VORDA53.CFG" \
      call=OZ1DEM startMenu=27 autostartflag=1 autosave=1 'sstv_farve_modtage=C:\RX\' >/dev/null
  fi
  echo "Receiving live from the sound card into $live/C/RX; close the window or press Esc to end."
  exec "$bin/vorda53" --audio-in live --drive C="$live/C"
fi

rm -rf "$demo"
mkdir -p "$demo/C"

# The station on the VORDA interface at 0x378 with the radio on input 1, fax
# start/stop tones 300/450 Hz, the colour SSTV screen at start, autostart and
# autosave on, and received colour SSTV pictures in C:\RX\.
mkdir -p "$demo/C/RX"
"$bin/tools/station_config/make_config" "$demo/C/VORDA53.CFG" \
  call=OZ1DEM modemtype=1 Base=0x378 startMenu=27 autostartflag=1 autosave=1 \
  'sstv_farve_modtage=C:\RX\' delay:1=300 delay:2=450 delay:3=300 delay:4=450 delay:5=1
cp drivers/VGA32K.B4 "$demo/C/VGA32K.BGI"
# The user guide of the "?" key (English, and Danish for Nordic callsigns).
cp docs/VORDADOC.UK docs/VORDADOC.DK "$demo/C/"

"$bin/tools/synth/synth" m1 tools/pictures/photo_320x256.png "$demo/m1.wav" \
  --sent "$demo/sent.bmp" --lead 2 --trail 3 >/dev/null
echo "Recording: $demo/m1.wav (Martin M1 of tools/pictures/photo_320x256.png)"

"$bin/vorda53" --headless --audio-in "$demo/m1.wav" --drive C="$demo/C" \
  --screenshot "$demo/screen.bmp"

pic=$(ls "$demo"/C/RX/*.BMP 2>/dev/null | head -n 1 || true)
if [ -z "$pic" ]; then
  echo "No picture was received (see $demo/screen.bmp)." >&2
  exit 1
fi
echo "Received picture: $pic"
echo "Screen at the end: $demo/screen.bmp"
# The screen holds 240 of the picture's 256 lines, one received pixel per sent
# pixel; the mode detection takes the first lines, so search the shift.
"$bin/tools/compare/picture_compare" "$demo/sent.bmp" "$pic" --region 0,0,320,240 \
  --scale 1,1 --shift 16,48 --min-psnr 20
