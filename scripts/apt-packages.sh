# shellcheck shell=bash
# Sourced by the install scripts: which Debian packages of a list are missing, and apt-get run as
# root, never asking, waiting for the package lock another install may hold.

# Prints each package of the arguments that is not installed, one a line.
missing_packages() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || echo "$package"
  done
}

# Runs the command given as root: through sudo unless it is root already.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

apt_get() {
  DEBIAN_FRONTEND=noninteractive as_root apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# Installs the packages named, quietly; fails when apt-get does.
apt_install() {
  apt_get install -y -qq --no-install-recommends "$@" >/dev/null
}
