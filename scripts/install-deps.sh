#!/usr/bin/env bash
# Installs every Debian package the station needs to build, test and run.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsndfile1-dev libpng-dev
  console-data hershey-fonts-data
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick giflib-tools time sox help2man
  clang
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # console-data asks about keymaps; the defaults are fine.
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
