#!/bin/sh
# What an executable of the platform exports for the modules made of the platform's own drivers
# (the display and the sound card): the symbols those modules leave undefined that the platform's
# libraries define, and nothing else.
#   module_imports.sh NM LIST SCRIPT MODULE... -- ARCHIVE...
# writes LIST, a dynamic list (ld --dynamic-list) that exports them, and SCRIPT, a linker script
# whose EXTERN links them into the executable even where nothing of its own calls them. Each file
# is replaced only when it changes, so that the executables are linked again only then.
set -eu
nm=$1 list=$2 script=$3
shift 3
modules=
while [ "$1" != "--" ]; do
  modules="$modules $1"
  shift
done
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086 # one word per module
"$nm" -D -P --undefined-only $modules | awk 'NF >= 2 && $2 == "U" { print $1 }' | sort -u > "$work/called"
"$nm" -P --defined-only --extern-only "$@" | awk 'NF >= 2 && $2 ~ /^[TDBRGSVW]$/ { print $1 }' | sort -u > "$work/defined"
comm -12 "$work/called" "$work/defined" > "$work/imports"
[ -s "$work/imports" ] || { echo "module_imports.sh: the modules call nothing of the platform" >&2; exit 1; }

{ echo "{"; sed 's/.*/  "&";/' "$work/imports"; echo "};"; } > "$work/list"
{ echo "EXTERN("; cat "$work/imports"; echo ")"; } > "$work/script"
cmp -s "$work/list" "$list" || cp "$work/list" "$list"
cmp -s "$work/script" "$script" || cp "$work/script" "$script"
