#!/usr/bin/env bash
# Makes the .deb (make package), checks it as Debian would take it (lintian --pedantic and the
# AppStream validator: any error or warning fails), checks that apt would install it here (its
# dependencies resolve on this Debian), unpacks it into a scratch root and checks that install.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DEB_BUILD:-build-deb}

make package DEB_BUILD="$build" >/dev/null
deb=$(ls -t "$build"/tonlark_*.deb | head -n 1)
echo "check-package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ Depends: /depends: /p'

# Errors and warnings fail; the pedantic and informational notes are printed for the reader.
report=$(lintian --pedantic --info --tag-display-limit 0 "$deb" 2>&1 || true)
[[ -z $report ]] || echo "$report"
if grep -qE '^[EW]: ' <<<"$report"; then echo "lintian found errors or warnings in $deb" >&2; exit 1; fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
metainfo=$root/usr/share/metainfo/org.tonlark.Tonlark.metainfo.xml
appstream=$(appstreamcli validate --pedantic --strict --no-net "$metainfo" 2>&1) ||
  { echo "$appstream" >&2; exit 1; }
if grep -qE '^[EW]: ' <<<"$appstream"; then echo "$appstream" >&2; exit 1; fi

apt-get install --simulate --no-install-recommends "./$deb" >/dev/null || { echo "apt would not install $deb" >&2; exit 1; }
packaging/check-install.sh "$root"
