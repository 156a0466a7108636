#!/usr/bin/env bash
# Installs everything Vantrel needs to build, test, check, benchmark and
# fuzz on Debian 12 or 13 (and Ubuntu). Does nothing when every package is
# already present. Packages a release names differently (the sanitizer
# runtime of its clang) are chosen for the release that runs.
#   install-deps.sh           install what is missing (with sudo unless root)
#   install-deps.sh --check   install nothing; fail, naming what is missing
#   VANTREL_FLTK=1.4          FLTK 1.4 instead of 1.3 (the two -dev packages
#                             replace each other)
#   VANTREL_WAYLAND=1         also a headless Wayland compositor (sway) and
#                             its screenshot tool (grim), for the Wayland
#                             tests (FLTK 1.4)
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

case "${VANTREL_FLTK:-1.3}" in
  1.3) fltk=libfltk1.3-dev ;;
  1.4) fltk=libfltk1.4-dev ;;
  *)
    echo "VANTREL_FLTK must be 1.3 or 1.4, not '$VANTREL_FLTK'" >&2
    exit 2
    ;;
esac

# The clang that the release's `clang` package brings, for its sanitizer
# runtime (libclang-rt-N-dev): 14 on Debian 12, 19 on Debian 13; elsewhere
# asked of apt.
clang_major() {
  # shellcheck disable=SC1091
  case "$(. /etc/os-release && echo "${VERSION_ID:-}")" in
    12) echo 14 ;;
    13) echo 19 ;;
    *)
      apt-cache depends clang 2>/dev/null |
        sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n1
      ;;
  esac
}

packages=(
  cmake g++ make pkg-config
  "$fltk" librsvg2-dev libcairo2-dev zlib1g-dev
  libseccomp-dev libfontconfig-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils
  clang qemu-user
  valgrind doxygen clang-format shellcheck debootstrap
  build-essential debhelper dpkg-dev fakeroot lintian
  tango-icon-theme adwaita-icon-theme hicolor-icon-theme
  libdbus-1-dev libxcb1-dev dbus-daemon xdg-desktop-portal xdg-desktop-portal-gtk
  xsettingsd gsettings-desktop-schemas libglib2.0-bin
)
if [ "${VANTREL_WAYLAND:-}" = 1 ]; then
  packages+=(sway grim)
fi
major=$(clang_major)
if [ -n "$major" ]; then
  packages+=("libclang-rt-$major-dev")
elif [ "${1:-}" != "--check" ]; then
  # No package lists yet: read them, then ask again.
  $SUDO apt-get update -qq
  major=$(clang_major)
  [ -z "$major" ] || packages+=("libclang-rt-$major-dev")
fi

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

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
