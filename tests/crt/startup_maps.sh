#!/usr/bin/env bash
# What the player maps, read from /proc/PID/maps of the real binary in the middle of a headless
# run: a WAVE-only session loads none of the host modules, so neither SDL (nor SDL_ttf, HarfBuzz,
# fontconfig, X11 or Wayland behind the display) nor FluidSynth (nor JACK, libinstpatch, readline
# behind it) nor GIO nor libsoxr; a MIDI file loads the synthesizer's module, an Ogg file the
# decoder's and an 11 kHz WAVE file the rate converter's. The display module loads into the player
# (no display is there to show it on), and a player without it says so.
# The test build of the player (tonlark_test, which the scenario tests run) is held to the same
# for a WAVE file.
#   startup_maps.sh PLAYER [TEST_PLAYER]
set -euo pipefail

player=$(realpath "${1:?usage: startup_maps.sh PLAYER [TEST_PLAYER]}")
test_player=${2:+$(realpath "$2")}
fail() { echo "startup_maps: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/windows" "$work/music"
sox -n -r 44100 -c 2 -b 16 "$work/music/tone.wav" synth 0.5 sine 440
sox -n -r 44100 -c 2 "$work/music/tone.ogg" synth 0.5 sine 440
sox -n -r 11025 -c 1 -b 8 "$work/music/low.wav" synth 0.5 sine 440
# One note of a quarter second at 120 beats a minute, format 0.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\14\0\220\74\100\60\200\74\100\0\377\57\0' > "$work/music/note.mid"
soundfont=$(ls /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/*.sf2 2>/dev/null | head -1 || true)
[[ -n $soundfont ]] && printf '[mci]\nsoundfont=%s\n' "$soundfont" > "$work/windows/win.ini"

# The shared objects mapped by the player once it has played FILE: the script marks the moment
# and then logs more than a pipe holds, so the player waits on its log until the maps are read.
maps_after_playing() {
  local file=$1 player=${2:-$player} fifo=$work/log.$1 pid line marked=0
  rm -f "$fifo"
  { printf 'wait 6000\nmark "played"\n'; for _ in $(seq 200); do printf 'dump\n'; done; } > "$work/script"
  mkfifo "$fifo"
  (cd "$work/music" && exec env -i PATH=/usr/bin:/bin HOME="$work" TONLARK_WINDIR="$work/windows" TONLARK_MPRIS=off \
     TONLARK_SCRIPT="$work/script" TONLARK_AUDIO=null "$player" "$file") > "$fifo" 2> "$work/stderr" &
  pid=$!
  exec 3< "$fifo"
  while IFS= read -r line <&3; do
    if [[ $line == *'"event":"mark"'* ]]; then marked=1; break; fi
  done
  ((marked)) || fail "the player ended before its maps could be read: $(cat "$work/stderr")"
  awk 'NF >= 6 { n = split($6, parts, "/"); print parts[n] }' "/proc/$pid/maps" | sort -u > "$work/maps.$file"
  cat <&3 > "$work/rest.$file"
  exec 3<&-
  wait "$pid" || fail "the player failed on $file: $(cat "$work/stderr")"
  cat "$work/maps.$file"
}

display_libraries="tonlark-display.so tonlark-soundcard.so libSDL2 libSDL2_ttf libharfbuzz libfreetype libfontconfig libwayland libX11 libxcb libasound libpulse"
maps_after_playing tone.wav > "$work/wav"
for library in $display_libraries tonlark-midi.so tonlark-decode.so tonlark-bus.so tonlark-enqueue.so tonlark-atspi.so tonlark-resample.so libsoxr libfluidsynth libinstpatch libjack libreadline libgio-2.0 libgobject-2.0; do
  if grep -q "^$library" "$work/wav"; then fail "a WAVE-only run maps $library"; fi
done
grep -q '^libc\.so' "$work/wav" || fail "the maps were not read: $(head -3 "$work/wav")"
if [[ -n $test_player ]]; then
  maps_after_playing tone.wav "$test_player" > "$work/wav.test"
  for library in $display_libraries; do
    if grep -q "^$library" "$work/wav.test"; then fail "a WAVE-only run of $test_player maps $library"; fi
  done
  grep -q '^libc\.so' "$work/wav.test" || fail "the maps were not read: $(head -3 "$work/wav.test")"
fi

maps_after_playing tone.ogg > "$work/ogg"
grep -q '^tonlark-decode\.so' "$work/ogg" || fail "playing an Ogg file did not load the decoder module"
grep -q '^libvorbis' "$work/ogg" || fail "playing an Ogg file did not map libvorbis"
if grep -q '^tonlark-midi\.so' "$work/ogg"; then fail "playing an Ogg file loaded the synthesizer"; fi
for library in $display_libraries; do
  if grep -q "^$library" "$work/ogg"; then fail "a headless run with an Ogg file maps $library"; fi
done

# The sdl display without a desktop: the module loads (every symbol it calls in the player is
# there) and SDL finds no display; a player without its modules cannot load it and says so.
display_error() {
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" TONLARK_WINDIR="$work/windows" TONLARK_MPRIS=off \
     TONLARK_DISPLAY=sdl SDL_AUDIODRIVER=dummy "$1") > /dev/null 2> "$work/stderr" && fail "$1 started without a display"
  cat "$work/stderr"
}
error=$(display_error "$player")
grep -q 'no display is available' <<<"$error" || fail "the sdl display without a desktop: $error"

maps_after_playing low.wav > "$work/low"
grep -q '^tonlark-resample\.so' "$work/low" || fail "playing an 11 kHz WAVE file did not load the rate converter's module"
grep -q '^libsoxr' "$work/low" || fail "playing an 11 kHz WAVE file did not map libsoxr"

if [[ -n $soundfont ]]; then
  maps_after_playing note.mid > "$work/mid"
  grep -q '^tonlark-midi\.so' "$work/mid" || fail "playing a MIDI file did not load the synthesizer module"
  grep -q '^libfluidsynth' "$work/mid" || fail "playing a MIDI file did not map FluidSynth"
fi
# A player without its modules beside it still plays WAVE files; a MIDI or Ogg file fails to
# open with the driver error, which the log tells.
mkdir -p "$work/bare/bin"
cp "$player" "$work/bare/bin/tonlark"
error=$(display_error "$work/bare/bin/tonlark")
grep -q '^tonlark: the display module (tonlark-display.so) cannot be loaded: not found; run with TONLARK_DISPLAY=headless' <<<"$error" ||
  fail "a player without its display module: $error"
printf 'wait 6000\nmark "played"\n' > "$work/script"
for file in note.mid tone.ogg tone.wav; do
  (cd "$work/music" && env -i PATH=/usr/bin:/bin HOME="$work" TONLARK_WINDIR="$work/windows" TONLARK_MPRIS=off \
     TONLARK_SCRIPT="$work/script" TONLARK_AUDIO=null "$work/bare/bin/tonlark" "$file") > "$work/bare.log" 2> "$work/stderr" ||
    fail "the player without modules failed on $file: $(cat "$work/stderr")"
  case $file in
    note.mid) module=midi ;;
    tone.ogg) module=decode ;;
    *) module= ;;
  esac
  if [[ -n $module ]]; then
    grep -q "\"event\":\"module-error\",\"module\":\"$module\"" "$work/bare.log" || fail "no module-error for $file: $(cat "$work/bare.log")"
    # 266: MCIERR_CANNOT_LOAD_DRIVER, and the player says it cannot open the device.
    grep -q '"command":"MCI_OPEN".*"result":266' "$work/bare.log" || fail "not the driver error for $file: $(cat "$work/bare.log")"
    grep -q '"event":"msgbox"' "$work/bare.log" || fail "no message for $file: $(cat "$work/bare.log")"
  else
    grep -q '"event":"wave-done"' "$work/bare.log" || fail "the WAVE file did not play without the modules"
    if grep -q '"module-error"' "$work/bare.log"; then fail "a WAVE file asked for a module"; fi
  fi
done

# Without the rate converter's module an 11 kHz WAVE file still plays, through the mapper's own filter.
(cd "$work/music" && env -i PATH=/usr/bin:/bin HOME="$work" TONLARK_WINDIR="$work/windows" TONLARK_MPRIS=off \
   TONLARK_SCRIPT="$work/script" TONLARK_AUDIO=null "$work/bare/bin/tonlark" low.wav) > "$work/bare.log" 2> "$work/stderr" ||
  fail "the player without modules failed on low.wav: $(cat "$work/stderr")"
grep -q '"event":"wave-done"' "$work/bare.log" || fail "an 11 kHz WAVE file did not play without the modules"
grep -q '"event":"module-error","module":"resample"' "$work/bare.log" || fail "no module-error for low.wav: $(cat "$work/bare.log")"

echo "startup_maps: a WAVE-only run maps $(wc -l < "$work/wav") objects, none of the modules"
