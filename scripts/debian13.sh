#!/usr/bin/env bash
# Runs the README's test command on Debian 13 (trixie), in a chroot made
# with debootstrap from the package mirror this machine is configured
# with. Needs root. The chroot is kept for the next run.
#   debian13.sh [COMMAND...]   default: bash scripts/test.sh
#   VANTREL_FLTK=1.4           test with FLTK 1.4 instead of 1.3
#   VANTREL_TRIXIE_DIR         the chroot (default: /var/tmp/vantrel-trixie)
#   VANTREL_WAYLAND=1          the Wayland tests too (FLTK 1.4; sway and grim
#                              are installed in the chroot)
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
# This machine needs only debootstrap; the chroot installs the rest.
if ! command -v debootstrap >/dev/null; then
  echo "debootstrap is missing: bash scripts/install-deps.sh installs it" >&2
  exit 1
fi

root="${VANTREL_TRIXIE_DIR:-/var/tmp/vantrel-trixie}"

# The mirror of this machine's own package lists (deb822 or one-line form).
mirror() {
  local m=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    m=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources |
        grep -v security | head -n1)
  fi
  if [ -z "$m" ] && [ -f /etc/apt/sources.list ]; then
    m=$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list)
  fi
  echo "${m:-http://deb.debian.org/debian}"
}

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap trixie into $root"
  rm -rf "$root"
  debootstrap --variant=minbase trixie "$root" "$(mirror)" >/dev/null
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[$i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
for m in proc sys dev dev/pts; do
  mkdir -p "$root/$m"
  mount --bind "/$m" "$root/$m"
  mounted+=("$root/$m")
done
# Shared memory of its own (a bind of /dev leaves the host's /dev/shm mount
# out): the Wayland compositor allocates its buffers there.
mkdir -p "$root/dev/shm"
mount -t tmpfs -o size=512m,mode=1777 vantrel-shm "$root/dev/shm"
mounted+=("$root/dev/shm")

# The tree as committed plus what is changed in the work tree, without
# build folders.
mkdir -p "$root/src/vantrel"
tar -C "$VANTREL_ROOT" --exclude='./build*' --exclude='./.git' -cf - . |
  tar -C "$root/src/vantrel" -xf -

cmd=("$@")
[ ${#cmd[@]} -gt 0 ] || cmd=(bash scripts/test.sh)
echo "== Debian 13, FLTK ${VANTREL_FLTK:-1.3}: ${cmd[*]}"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 CI="${CI:-}" VANTREL_FLTK="${VANTREL_FLTK:-1.3}" \
  VANTREL_WAYLAND="${VANTREL_WAYLAND:-}" \
  VANTREL_BUILD_DIR="build-fltk${VANTREL_FLTK:-1.3}" \
  VANTREL_CMAKE_ARGS="${VANTREL_CMAKE_ARGS:-}" \
  bash -c 'cd /src/vantrel && "$@"' bash "${cmd[@]}"
