#!/usr/bin/env bash
# Installs the peers that `make bench` measures the player against (mpv, sox, fluidsynth with the
# FluidR3 soundfont, ffmpeg, stress-ng, Xvfb) and libsoxr for the resampler comparison.
# Never run by `make test`. Quick and quiet when everything is already there; a package that cannot
# be installed is reported and its comparison is skipped by the benchmark that needs it.
set -uo pipefail

packages=(mpv sox fluidsynth fluid-soundfont-gm ffmpeg stress-ng xvfb libsoxr-dev valgrind)

# shellcheck source=scripts/apt-packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/apt-packages.sh"
mapfile -t missing < <(missing_packages "${packages[@]}")
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing benchmark peers: ${missing[*]}"
# FluidR3's package makes itself the default soundfont; the player's default stays what it was.
default_soundfont=$(readlink -f /usr/share/sounds/sf2/default-GM.sf2 2>/dev/null || true)
apt_get update -qq || true
for package in "${missing[@]}"; do
  apt_install "$package" 2>/dev/null ||
    echo "install-bench-deps: could not install $package; the benchmarks that need it skip that comparison" >&2
done
if [[ -n "$default_soundfont" && -e "$default_soundfont" ]]; then
  as_root update-alternatives --set default-GM.sf2 "$default_soundfont" >/dev/null 2>&1 || true
fi
exit 0
