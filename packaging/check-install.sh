#!/usr/bin/env bash
# Checks an installed tree of Tonlark as a distribution ships it:
#   check-install.sh ROOT        (ROOT/usr/bin/tonlark, ROOT/usr/share/..., as dpkg -x lays out a .deb)
# the desktop entry and the AppStream metadata validate, the man page formats without
# warnings, the icons have their sizes, the host modules are in their folder, and the installed
# player runs headless on files: it plays those named on its command line (an Ogg file through
# its decoder module) and finds its help file; and its display module loads.
set -euo pipefail

root=${1:?usage: check-install.sh ROOT}
usr=$root/usr
fail() { echo "check-install: $*" >&2; exit 1; }

[[ -x $usr/bin/tonlark ]] || fail "no $usr/bin/tonlark"
[[ -f $usr/share/tonlark/tonlark.hlp ]] || fail "no help file in share/tonlark"
[[ ! -e $usr/bin/tonlark.hlp ]] || fail "the help file is in bin/"
# Under /usr the modules are in the multiarch folder (lib/x86_64-linux-gnu/tonlark), else in lib/tonlark.
for module in midi decode bus enqueue display soundcard; do
  compgen -G "$usr/lib/tonlark/tonlark-$module.so" >/dev/null || compgen -G "$usr/lib/*/tonlark/tonlark-$module.so" >/dev/null ||
    fail "no tonlark-$module.so in $usr/lib/tonlark or $usr/lib/*/tonlark"
done
desktop-file-validate "$usr/share/applications/org.tonlark.Tonlark.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/org.tonlark.Tonlark.metainfo.xml" >/dev/null
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/tonlark.1.gz" 2>&1 >/dev/null || true)
[[ -z $warnings ]] || fail "man page: $warnings"
for size in 16 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/tonlark.png
  [[ $(identify -format '%wx%h' "$icon") == "${size}x${size}" ]] || fail "$icon is not ${size}x${size}"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/windows" "$work/music"
sox -n -r 22050 -c 1 -b 16 "$work/music/tone.wav" synth 0.5 sine 440
sox -n -r 44100 -c 2 "$work/music/tone.ogg" synth 0.5 sine 440
printf 'wait 4000\nclick 998\nsysmenu close\n' > "$work/script"
(cd "$work/music" && env -i PATH=/usr/bin:/bin HOME="$work" TONLARK_WINDIR="$work/windows" \
   TONLARK_SCRIPT="$work/script" TONLARK_AUDIO="wav:$work/out.wav" "$usr/bin/tonlark" tone.wav tone.ogg) \
  > "$work/log" 2> "$work/stderr" || fail "the installed player failed: $(cat "$work/stderr")"
grep -q '"event":"wave-done"' "$work/log" || fail "the file named on the command line did not play"
grep -q '"event":"mci-open".*"device":"digitalaudio"' "$work/log" || fail "the Ogg file did not open: $(grep -E 'mci|module' "$work/log")"
if grep -q '"event":"module-error"' "$work/log"; then fail "a module did not load: $(grep module-error "$work/log")"; fi
grep '"event":"help"' "$work/log" | grep -q '"command":3' || fail "help was not opened"
if grep '"event":"help"' "$work/log" | grep -q '"missing"'; then fail "help file not found: $(grep help "$work/log")"; fi
[[ ! -s $work/stderr ]] || fail "the player printed: $(cat "$work/stderr")"
# The display module loads into the installed (stripped) player, which still exports what it
# calls: without a desktop SDL then finds no display.
env -i PATH=/usr/bin:/bin HOME="$work" TONLARK_WINDIR="$work/windows" TONLARK_DISPLAY=sdl "$usr/bin/tonlark" \
  > /dev/null 2> "$work/stderr" && fail "the installed player started without a display"
grep -q 'no display is available' "$work/stderr" || fail "the display module did not load: $(cat "$work/stderr")"
echo "check-install: $root is a good install"
