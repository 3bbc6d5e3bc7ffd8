#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tonlark need.
# Quick and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-ttf-dev
  libfluidsynth-dev libjack-jackd2-dev fluidsynth timgm6mb-soundfont
  libsndfile1-dev sox libsoxr-dev
  libopenmpt-dev openmpt123
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  libglib2.0-dev dbus-daemon at-spi2-core python3-pyatspi playerctl
  libboost-dev nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core libfontconfig-dev fonts-wqy-microhei
  xvfb xauth openbox x11-utils libx11-dev libxtst-dev imagemagick
  libwayland-dev wayland-protocols weston libdecor-0-plugin-1-cairo xdotool
  clang libclang-rt-14-dev lld valgrind
  desktop-file-utils appstream dpkg-dev lintian
)

# shellcheck source=scripts/apt-packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/apt-packages.sh"
mapfile -t missing < <(missing_packages "${packages[@]}")
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
apt_get update -qq
apt_install "${missing[@]}"
