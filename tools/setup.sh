#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libgl1-mesa-dri libglew-dev xvfb xauth
  libode-dev libtinyxml-dev libminizip-dev zlib1g-dev
  libvorbis-dev libogg-dev libopenal-dev libenet-dev
  libcegui-mk2-dev libcegui-mk2-data fonts-dejavu-core fonts-jura xdotool
  libstb-dev libfreetype-dev fonts-liberation
  clang-14 libclang-rt-14-dev
  libgtk-3-dev xdotool imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
