#!/usr/bin/env bash
# Installs everything Vantrel needs to build, test, check, benchmark and
# fuzz on Debian 12 / Ubuntu. Does nothing when every package is already
# present.
#   install-deps.sh           install what is missing (with sudo unless root)
#   install-deps.sh --check   install nothing; fail, naming what is missing
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libfltk1.3-dev librsvg2-dev libcairo2-dev zlib1g-dev
  libseccomp-dev libfontconfig-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils
  clang libclang-rt-14-dev qemu-user
  valgrind doxygen clang-format shellcheck
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "${1:-}" = "--check" ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: bash scripts/install-deps.sh" >&2
  exit 1
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
