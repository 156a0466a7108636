#!/usr/bin/env bash
# Runs a command in a private desktop session: a private D-Bus session bus,
# the real XDG desktop portal with its GTK backend (started by D-Bus
# activation from the bus's service folders, no systemd), GSettings kept
# in a keyfile in a temporary folder, and, on an X display, a real
# XSETTINGS manager (xsettingsd).
#   desktop_session.sh COMMAND...
# The command sees:
#   DBUS_SESSION_BUS_ADDRESS   the private bus
#   XDG_CONFIG_HOME            the temporary folder GSettings' keyfile is in
#                              (`gsettings set` changes what the portal says)
#   VANTREL_XSETTINGS_CONF     xsettingsd's file; VANTREL_XSETTINGS_PID its
#                              process (SIGHUP makes it read the file again)
# With VANTREL_DESKTOP_PORTAL=none the bus activates no portal (a test may
# own the portal's name itself). A part that is not installed is left out, and the command is told in
# VANTREL_DESKTOP_MISSING (the names, space-separated), so that a test can
# skip saying why.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: desktop_session.sh COMMAND..." >&2
  exit 2
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-desktop.XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
  done
  for p in "${pids[@]}"; do
    wait "$p" 2>/dev/null || true
  done
  # What the bus started ends with it; a folder it still holds is left to
  # the system's clean-up of $TMPDIR, not made the command's failure.
  rm -rf "$dir" 2>/dev/null || true
}
trap cleanup EXIT

missing=()
mkdir -p "$dir/config" "$dir/runtime" "$dir/services"
chmod 700 "$dir/runtime"
export XDG_CONFIG_HOME="$dir/config"
# A compositor's socket is named relative to XDG_RUNTIME_DIR: keep one set.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$dir/runtime}"
export GSETTINGS_BACKEND=keyfile
# The GTK backend serves desktops that name themselves GNOME (UseIn=gnome).
export XDG_CURRENT_DESKTOP=GNOME
# The backend itself must not ask the portal, nor look for accessibility.
export GTK_USE_PORTAL=0 NO_AT_BRIDGE=1
unset DBUS_SESSION_BUS_ADDRESS

portal=/usr/libexec/xdg-desktop-portal
backend=/usr/libexec/xdg-desktop-portal-gtk
command -v dbus-daemon >/dev/null || missing+=(dbus-daemon)
[ -x "$portal" ] || missing+=(xdg-desktop-portal)
[ -x "$backend" ] || missing+=(xdg-desktop-portal-gtk)
command -v gsettings >/dev/null || missing+=(gsettings)

if command -v dbus-daemon >/dev/null; then
  # Only the portal's services are activatable: nothing else of the
  # machine's session starts on this bus.
  services=()
  if [ "${VANTREL_DESKTOP_PORTAL:-}" != none ]; then
    # Not the document portal: the Settings interface needs none, and it
    # mounts a FUSE file system in XDG_RUNTIME_DIR.
    services=(org.freedesktop.portal.Desktop
      org.freedesktop.impl.portal.desktop.gtk
      org.freedesktop.impl.portal.PermissionStore)
  fi
  for s in "${services[@]}"; do
    f=/usr/share/dbus-1/services/$s.service
    [ -f "$f" ] && grep -v '^SystemdService=' "$f" >"$dir/services/$s.service"
  done
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/runtime/bus</listen>
  <servicedir>$dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  mkfifo "$dir/address"
  dbus-daemon --config-file="$dir/bus.conf" --nofork --print-address=3 \
    3>"$dir/address" 2>"$dir/bus.log" &
  pids+=($!)
  read -r address <"$dir/address"
  export DBUS_SESSION_BUS_ADDRESS="$address"
fi

if [ -n "${DISPLAY:-}" ]; then
  if command -v xsettingsd >/dev/null; then
    export VANTREL_XSETTINGS_CONF="$dir/xsettingsd.conf"
    : >"$VANTREL_XSETTINGS_CONF"
    xsettingsd -c "$VANTREL_XSETTINGS_CONF" 2>/dev/null &
    pids+=($!)
    export VANTREL_XSETTINGS_PID=$!
    # It takes the selection once it has read its file: a test waits for
    # what the file says to show up.
  else
    missing+=(xsettingsd)
  fi
fi

export VANTREL_DESKTOP_MISSING="${missing[*]}"
"$@"
