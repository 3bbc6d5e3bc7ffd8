#!/usr/bin/env bash
# Makes the .deb (make package), checks that apt would install it here (its dependencies
# resolve on this Debian), unpacks it into a scratch root and checks that install.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}

make package BUILD="$build" >/dev/null
deb=$(ls -t "$build"/tonlark_*.deb | head -n 1)
echo "check-package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ Depends: /depends: /p'
apt-get install --simulate --no-install-recommends "./$deb" >/dev/null || { echo "apt would not install $deb" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
packaging/check-install.sh "$root"
