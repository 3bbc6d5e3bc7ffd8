#!/usr/bin/env bash
# Installs the peers that `make bench` measures the player against (mpv, sox, fluidsynth with the
# FluidR3 soundfont, ffmpeg, stress-ng, Xvfb) and libsoxr for the resampler comparison.
# Never run by `make test`. Quick and quiet when everything is already there; a package that cannot
# be installed is reported and its comparison is skipped by the benchmark that needs it.
set -uo pipefail

packages=(mpv sox fluidsynth fluid-soundfont-gm ffmpeg stress-ng xvfb libsoxr-dev valgrind)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing benchmark peers: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# FluidR3's package makes itself the default soundfont; the player's default stays what it was.
default_soundfont=$(readlink -f /usr/share/sounds/sf2/default-GM.sf2 2>/dev/null || true)
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq || true
for package in "${missing[@]}"; do
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$package" >/dev/null 2>&1 ||
    echo "install-bench-deps: could not install $package; the benchmarks that need it skip that comparison" >&2
done
if [[ -n "$default_soundfont" && -e "$default_soundfont" ]]; then
  $sudo update-alternatives --set default-GM.sf2 "$default_soundfont" >/dev/null 2>&1 || true
fi
exit 0
