#!/usr/bin/env bash
# Compares two folders of audio captures kept by the tests (run the suite with
# TONLARK_TEST_KEEP_CAPTURES=FOLDER, once before a change and once after), file by file by SHA-256.
#
#   scripts/compare-captures.sh BEFORE AFTER [LIST]
#
# LIST, a file of capture names one a line, limits the check to those (for instance the captures
# that come out the same from run to run); without it every file of either folder is checked.
# Prints each differing or missing file and a summary; exits 1 when any file differs or is
# missing, 2 on wrong use.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 || ! -d "$1" || ! -d "$2" ]]; then
  echo "usage: $0 BEFORE-FOLDER AFTER-FOLDER [NAME-LIST]" >&2
  exit 2
fi
before=$1 after=$2

if [[ $# -eq 3 ]]; then
  mapfile -t names < <(grep -v '^[[:space:]]*$' "$3" | sort -u)
else
  mapfile -t names < <( (ls -A "$before"; ls -A "$after") | sort -u)
fi

identical=0 differing=0 missing=0
for name in "${names[@]}"; do
  if [[ ! -f "$before/$name" || ! -f "$after/$name" ]]; then
    side=both
    [[ -f "$before/$name" ]] && side=after
    [[ -f "$after/$name" ]] && side=before
    echo "missing ($side): $name"
    missing=$((missing + 1))
  elif [[ $(sha256sum <"$before/$name") == $(sha256sum <"$after/$name") ]]; then
    identical=$((identical + 1))
  else
    echo "differs: $name"
    differing=$((differing + 1))
  fi
done

echo "$identical identical, $differing differing, $missing missing"
[[ $differing -eq 0 && $missing -eq 0 ]]
