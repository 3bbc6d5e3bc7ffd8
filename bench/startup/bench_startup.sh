#!/usr/bin/env bash
# Start-up, each beside its peer, the best and the median of RUNS runs each (the first frame's
# runs interleaved), with a row of `make bench`'s table for each comparison:
# - a headless session: the player started on a script that ends at once (to the player's first
#   dialog and out again), beside sox playing a 1-second file to nowhere; and the shared objects
#   the player needs at exec;
# - on Xvfb: exec to the splash's first frame, beside a minimal SDL program (one window, one
#   frame: the floor for any SDL program here); the player must be within 1.5 times of it;
# - a MIDI file without notes with the FluidR3 soundfont, headless to its end, beside
#   `fluidsynth -ni -F` rendering the same file with it; the player must take at most as long.
# A missing peer (Xvfb, fluidsynth, the soundfont) is said and its comparison skipped.
#   bench_startup [PLAYER [RUNS]]   (the player of this build tree by default)
set -euo pipefail

here=$(dirname "$(realpath "$0")")
player=$(realpath "${1:-$here/../../tonlark}")
runs=${2:-30}
work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
failed=0
mkdir -p "$work/windows"
sox -n -r 44100 -c 2 -b 16 "$work/one-second.wav" synth 1 sine 440
printf 'end\n' > "$work/script"

# The best and the median of microsecond figures on standard input, as text, then the median alone.
summary() {
  sort -n | awk '{t[NR] = $1} END {printf "best %7.2f ms  median %7.2f ms %d\n", t[1] / 1000, t[int((NR + 1) / 2)] / 1000, t[int((NR + 1) / 2)]}'
}

# Wall time of running "$@" RUNS times, summarised.
timed() {
  local start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
  done | summary
}

# A row of `make bench`'s table: row NAME OURS PEER RATIO BOUND
row() {
  printf '| %s | %s | %s | %s | %s | load %s |\n' "$1" "$2" "$3" "$4" "$5" "$(cut -d' ' -f1 /proc/loadavg)"
}

# "NAME  best .. median .." and, with a limit, the ratio of the medians and whether it holds; and its row.
report() {  # report NAME OURS THEIRS-NAME THEIRS LIMIT
  local ours=$2 theirs=$4 ratio verdict
  printf '%-56s %s\n' "$1" "${ours% *}"
  printf '%-56s %s\n' "$3" "${theirs% *}"
  ratio=$(awk -v a="${ours##* }" -v b="${theirs##* }" 'BEGIN {printf "%.2f", a / b}')
  verdict=$(awk -v r="$ratio" -v l="$5" 'BEGIN {print (r <= l) ? "ok" : "FAILED"}')
  [[ $verdict == ok ]] || failed=1
  printf '%-56s %s (limit %s) %s\n' "  ratio of the medians" "$ratio" "$5" "$verdict"
  row "$1" "$(awk -v t="${ours##* }" 'BEGIN {printf "%.1f ms", t / 1000}')" \
      "$3: $(awk -v t="${theirs##* }" 'BEGIN {printf "%.1f ms", t / 1000}')" "$ratio" "<= ${5}x"
}

ours=$(timed env HOME="$work" TONLARK_WINDIR="$work/windows" TONLARK_MPRIS=off TONLARK_SCRIPT="$work/script" \
       TONLARK_AUDIO=null "$player")
theirs=$(timed sox -q "$work/one-second.wav" -t null -)
printf '%-56s %s\n' "tonlark, headless, to the dialog and out" "${ours% *}"
printf '%-56s %s\n' "sox one-second.wav -t null -" "${theirs% *}"
row "headless start to exit, wall (not interleaved)" "$(awk -v t="${ours##* }" 'BEGIN {printf "%.1f ms", t / 1000}')" \
    "sox one-second.wav -t null: $(awk -v t="${theirs##* }" 'BEGIN {printf "%.1f ms", t / 1000}')" \
    "$(awk -v a="${ours##* }" -v b="${theirs##* }" 'BEGIN {printf "%.2f", a / b}')" "none set"
printf 'shared objects the player needs at exec (ldd): %d\n' "$(ldd "$player" | grep -c '=>')"

if command -v Xvfb > /dev/null; then
  display=$((500 + $$ % 400))
  Xvfb ":$display" -nolisten tcp > /dev/null 2>&1 &
  server=$!
  for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
  # Each run: a fresh folder for the picture, and the time to it; the player and one_frame in turn.
  : > "$work/ours.times"
  : > "$work/theirs.times"
  for run in $(seq "$runs"); do
    rm -rf "$work/frames/$run" && mkdir -p "$work/frames/$run/ours" "$work/frames/$run/theirs"
    env DISPLAY=":$display" SDL_AUDIODRIVER=dummy HOME="$work" TONLARK_WINDIR="$work/windows" TONLARK_MPRIS=off \
      TONLARK_SDL_SNAPSHOT="$work/frames/$run/ours" "$here/first_frame" "$work/frames/$run/ours" "$player" \
      >> "$work/ours.times"
    env DISPLAY=":$display" "$here/first_frame" "$work/frames/$run/theirs" "$here/one_frame" \
      "$work/frames/$run/theirs" >> "$work/theirs.times"
  done
  ours=$(summary < "$work/ours.times")
  theirs=$(summary < "$work/theirs.times")
  report "tonlark on Xvfb, exec to the splash's first frame" "$ours" "one_frame: one SDL window, one frame" "$theirs" 1.5
  kill "$server" 2>/dev/null; server=
else
  echo "Xvfb is missing (scripts/install-bench-deps.sh): the first-frame comparison is skipped"
fi

fluidr3=/usr/share/sounds/sf2/FluidR3_GM.sf2
if command -v fluidsynth > /dev/null && [[ -f $fluidr3 ]]; then
  # A tempo and the end of the track a beat later: a MIDI file without notes.
  printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\14\0\377\121\3\7\241\40\203\140\377\57\0' > "$work/silent.mid"
  mkdir -p "$work/midi-windows"
  printf '[mci]\nsoundfont=%s\n' "$fluidr3" > "$work/midi-windows/win.ini"
  # The splash takes 3 s of the virtual clock, the file half a second after it.
  printf 'wait 4500\nend\n' > "$work/midi-script"
  saved_runs=$runs
  runs=$((runs < 10 ? runs : 10))
  ours=$(cd "$work" && timed env HOME="$work" TONLARK_WINDIR="$work/midi-windows" TONLARK_MPRIS=off \
         TONLARK_SCRIPT="$work/midi-script" TONLARK_AUDIO=null "$player" silent.mid)
  theirs=$(timed fluidsynth -ni -q -F "$work/silent.wav" "$fluidr3" "$work/silent.mid")
  runs=$saved_runs
  report "tonlark, headless, a MIDI file without notes (FluidR3)" "$ours" "fluidsynth -ni -F out.wav FluidR3_GM.sf2 same file" "$theirs" 1.0
else
  echo "fluidsynth or the FluidR3 soundfont is missing (scripts/install-bench-deps.sh): the MIDI comparison is skipped"
fi
exit "$failed"
