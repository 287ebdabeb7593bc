#!/usr/bin/env bash
# Runs the commands of README.md as shown, in a home folder of its own, and
# fails on the first that fails. Lines that need a window or a sound card,
# and the test suite itself, are left out; `cmake --install` goes to a
# prefix of its own, and the installed setup program must find the shipped
# driver there.
#   scripts/check_readme.sh [BUILD_DIR]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$(cd "${1:-build}" && pwd)
home=$(mktemp -d "${TMPDIR:-/tmp}/readme-check-XXXXXX")
trap 'rm -rf "$home"' EXIT

runnable() {
  local line=$1
  [[ -z "${line// }" || $line == \#* ]] && return 1
  [[ $line == *scripts/test.sh* || $line == *"audio-in live"* || $line == *--live* ]] && return 1
  [[ $line == *"cmake --install"* ]] && return 1
  # A program started without --headless opens a window.
  if [[ $line =~ build/(vorda53|vorset53|voradj)[[:space:]] && $line != *--headless* &&
        $line != *--help* && $line != *--version* ]]; then
    return 1
  fi
  # The demo builds in build/; a check of another build folder leaves it out.
  [[ $line == *scripts/demo.sh* && $bin != "$root/build" ]] && return 1
  return 0
}

# The commands run where the source tree's folders are seen, but what they
# write lands in the check's own folder, not in the tree.
work="$home/work"
mkdir -p "$work"
for d in "$root"/*; do
  [ "$(basename "$d")" = out ] || ln -s "$d" "$work/$(basename "$d")"
done

count=0
in_block=0
pending=
while IFS= read -r line; do
  if [[ $line == '```sh' ]]; then in_block=1; continue; fi
  if [[ $line == '```' ]]; then in_block=0; continue; fi
  [[ $in_block == 1 ]] || continue
  # A command continued over lines ("\" at the end) is one command.
  if [[ $line == *\\ ]]; then pending+="${line%\\} "; continue; fi
  line="$pending$line"
  pending=
  runnable "$line" || continue
  command=${line//build\//$bin/}
  echo "+ $line"
  if ! (cd "$work" && HOME="$home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy STATION_PREBUILT=1 \
          bash -e -o pipefail -c "$command") >"$home/out.txt" 2>&1; then
    cat "$home/out.txt"
    echo "README command failed: $line" >&2
    exit 1
  fi
  count=$((count + 1))
done < README.md

# The install, and the installed programs finding what was installed.
prefix="$home/prefix"
cmake --install "$bin" --prefix "$prefix" >/dev/null
for f in bin/vorda53 bin/vorset53 share/station/drivers/VGA32K.B4 share/station/VORDADOC.UK \
         share/applications/vorda53.desktop share/doc/station/README.md; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
mkdir -p "$home/installed"
printf '0.5 "9"\n+0.2 Enter\n+0.2 Esc\n' > "$home/setup.keys"
(cd "$home" && STATION_DRIVER_DIR= "$prefix/bin/vorset53" --headless --drive C="$home/installed" \
   --keys "$home/setup.keys" >/dev/null 2>&1)
[ -f "$home/installed/VGA32K.BGI" ] || { echo "the installed setup found no driver" >&2; exit 1; }
cmp -s "$prefix/share/station/VORDADOC.UK" "$home/installed/VORDADOC.UK" ||
  { echo "the installed setup did not bring in the user guide" >&2; exit 1; }

# A live demo without a sound card fails, and leaves the demo's output alone.
if [ "$bin" = "$root/build" ] && [ -d "$root/out/demo" ]; then
  touch "$root/out/demo/.kept"
  # An audio driver that does not exist: no capture device, as on a machine without a sound card.
  STATION_PREBUILT=1 SDL_AUDIODRIVER=none-such timeout 120 bash scripts/demo.sh --live \
    >/dev/null 2>&1 && true
  [ -e "$root/out/demo/.kept" ] || { echo "demo.sh --live removed out/demo" >&2; exit 1; }
  rm -f "$root/out/demo/.kept"
fi
echo "$count README commands ran as shown, 0 failed"
