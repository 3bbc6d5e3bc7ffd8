#!/usr/bin/env bash
# Start-up cost of a headless session: the player started on a script that ends at once (to the
# player's first dialog and out again), beside sox playing a 1-second file to nowhere; the best
# and the median of RUNS runs each, and the shared objects the player needs at exec.
#   bench_startup [PLAYER [RUNS]]   (the player of this build tree by default)
set -euo pipefail

player=$(realpath "${1:-$(dirname "$0")/../../tonlark}")
runs=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/windows"
sox -n -r 44100 -c 2 -b 16 "$work/one-second.wav" synth 1 sine 440
printf 'end\n' > "$work/script"

# Prints the best and the median wall time in ms of running "$@" RUNS times.
timed() {
  local times=() start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR] = $1} END {printf "best %6.2f ms  median %6.2f ms", t[1] / 1000, t[int((NR + 1) / 2)] / 1000}'
}

ours=$(timed env HOME="$work" TONLARK_WINDIR="$work/windows" TONLARK_MPRIS=off TONLARK_SCRIPT="$work/script" \
       TONLARK_AUDIO=null "$player")
theirs=$(timed sox -q "$work/one-second.wav" -t null -)
printf '%-52s %s\n' "tonlark, headless, to the dialog and out" "$ours"
printf '%-52s %s\n' "sox one-second.wav -t null -" "$theirs"
printf 'shared objects the player needs at exec (ldd): %d\n' "$(ldd "$player" | grep -c '=>')"
