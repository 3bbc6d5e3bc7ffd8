#!/usr/bin/env bash
# Runs every benchmark of a build tree (BUILD/bench/*/bench_*), each with all its output in a log of
# its own under BUILD/bench-logs/, and prints the rows they gave as one table at the end. A row is a
# line that a benchmark prints in the form
#   | row | ours | peer: figure | ratio ours/peer | bound | load 1.23 |
#   scripts/bench-table.sh [BUILD [NAME...]]   (build by default; only the benchmarks named, as
#                                              bench_midi, when some are)
set -uo pipefail

build=${1:-build}
shift || true
only=" $* "
logs="$build/bench-logs"
mkdir -p "$logs"
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

for bench in "$build"/bench/*/bench_*; do
  [[ -x $bench ]] || continue
  name=$(basename "$bench")
  [[ $only == "  " || $only == *" $name "* ]] || continue
  log="$logs/$name.log"
  printf '%s ... ' "$name" >&2
  "$bench" > "$log" 2>&1
  status=$?
  found=$(grep -c '^| ' "$log")
  printf '%d rows, exit %d (log: %s)\n' "$found" "$status" "$log" >&2
  grep '^| ' "$log" >> "$rows"
  [[ $status -eq 0 ]] || printf '| %s | exited with %d | - | - | see %s | load %s |\n' "$name" "$status" "$log" \
                           "$(cut -d' ' -f1 /proc/loadavg)" >> "$rows"
done

echo
echo "| row | ours | peer | ratio | bound | load |"
echo "|---|---|---|---|---|---|"
cat "$rows"
