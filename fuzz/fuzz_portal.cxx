//
// libFuzzer target: the XDG desktop portal's Settings replies and signals
// as they arrive from the bus: the bytes are a D-Bus message on the wire
// (dbus_message_demarshal(), which checks the wire format as libdbus does
// for every message it reads), read by each of our readers:
// portal_version_reply(), portal_read_all_reply(), portal_read_reply()
// for every key and portal_setting_changed().
//
// Whatever the message, each field of the look stays in its range (scheme
// -1..2, contrast -1..1, an accent of 24 bits), theme names are valid ones,
// and a reader that refuses a message leaves the look as it was.
//

#include "check.H"
#include "desktop/portal_reply.H"
#include "theme/icon_name.H"

#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>

using fuzz::check;
using vantrel::Desktop_Look;
using vantrel::Portal_Look;

namespace {

const char *const keys[][2] = {
    {"org.freedesktop.appearance", "color-scheme"},
    {"org.freedesktop.appearance", "accent-color"},
    {"org.freedesktop.appearance", "contrast"},
    {"org.gnome.desktop.interface", "icon-theme"},
    {"org.gnome.desktop.interface", "gtk-theme"},
    {"org.gnome.desktop.interface", "color-scheme"},
    {"org.gnome.desktop.a11y.interface", "high-contrast"},
};

void check_look(const Portal_Look &p) {
  for (const Desktop_Look &l : p.by_namespace) {
    check(l.scheme >= -1 && l.scheme <= 2);
    check(l.contrast >= -1 && l.contrast <= 1);
    check(!l.has_accent || l.accent <= 0xffffffu);
    check(l.icon_theme.empty() || vantrel::is_icon_name(l.icon_theme));
    check(l.gtk_theme.empty() || vantrel::is_icon_name(l.gtk_theme));
  }
}

bool same(const Portal_Look &a, const Portal_Look &b) {
  for (int i = 0; i < 3; ++i)
    if (a.by_namespace[i] != b.by_namespace[i]) return false;
  return true;
}

// A look with every field set, so that a reader that clears a field shows.
Portal_Look full() {
  Portal_Look p;
  for (Desktop_Look &l : p.by_namespace) {
    l.scheme = 1;
    l.contrast = 1;
    l.has_accent = true;
    l.accent = 0x123456;
    l.icon_theme = "Before";
    l.gtk_theme = "Before";
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  DBusError err;
  dbus_error_init(&err);
  DBusMessage *m = dbus_message_demarshal(reinterpret_cast<const char *>(data),
                                          static_cast<int>(size), &err);
  dbus_error_free(&err);
  if (!m) return 0;
  const int v = vantrel::portal_version_reply(m);
  check(v >= -1 && v <= 1000);

  Portal_Look p = full();
  if (!vantrel::portal_read_all_reply(m, p)) check(same(p, full()));
  check_look(p);
  for (const auto &k : keys) {
    Portal_Look one = full();
    if (!vantrel::portal_read_reply(m, k[0], k[1], one))
      check(same(one, full()));
    check_look(one);
  }
  Portal_Look changed = full();
  const Portal_Look before = changed;
  if (!vantrel::portal_setting_changed(m, changed))
    check(same(changed, before));
  check_look(changed);
  dbus_message_unref(m);
  return 0;
}
