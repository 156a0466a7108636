//
// libFuzzer target: the XDG desktop portal's Settings replies and signals
// as they arrive from the bus, read by each of our readers:
// portal_version_reply(), portal_read_all_reply(), portal_read_reply()
// for every key and portal_setting_changed(). The first byte chooses how
// the rest becomes a message: even, a D-Bus message on the wire
// (dbus_message_demarshal(), which checks the wire format as libdbus does
// for every message it reads); odd, values the bytes choose (types,
// nesting, namespaces and keys the readers know, numbers and strings)
// built into a ReadAll reply, a Read reply or a SettingChanged signal,
// which reaches every reader's type checks quickly.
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
#include <string>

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

// The fuzzer's bytes, taken one by one (zeros once they run out).
struct Bytes {
  const uint8_t *p;
  size_t n;
  uint8_t next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  bool left() const { return n > 0; }
};

const char *const names[] = {"org.freedesktop.appearance",
                             "org.gnome.desktop.interface",
                             "org.gnome.desktop.a11y.interface",
                             "color-scheme",
                             "accent-color",
                             "contrast",
                             "icon-theme",
                             "gtk-theme",
                             "high-contrast",
                             "other"};

// One value of a type the bytes choose, at most \p depth containers deep.
void value(Bytes &b, DBusMessageIter *it, int depth) {
  const uint8_t t = b.next() % (depth > 0 ? 8 : 5);
  switch (t) {
  case 0: {
    uint32_t u = b.next() % 4 == 0 ? uint32_t(b.next()) << 24 : b.next() % 4;
    dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &u);
    break;
  }
  case 1: {
    char s[17];
    const size_t len = b.next() % 17;
    for (size_t i = 0; i < len; ++i) {
      const char c = char(b.next());
      s[i] = c == 0 ? 'a' : c;
    }
    s[len] = 0;
    const char *p = s;
    // libdbus takes valid UTF-8 only; a string it refuses is left out.
    if (dbus_validate_utf8(s, nullptr))
      dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
    break;
  }
  case 2: {
    double d = (b.next() - 64) / 128.0;
    dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &d);
    break;
  }
  case 3: {
    dbus_bool_t v = b.next() & 1;
    dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &v);
    break;
  }
  case 4: {
    int32_t i = int32_t(b.next()) - 128;
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &i);
    break;
  }
  case 5: {  // (ddd) or a struct of other doubles
    DBusMessageIter st;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &st);
    const int fields = 1 + b.next() % 4;
    for (int i = 0; i < fields; ++i) {
      double d = (b.next() - 32) / 192.0;
      dbus_message_iter_append_basic(&st, DBUS_TYPE_DOUBLE, &d);
    }
    dbus_message_iter_close_container(it, &st);
    break;
  }
  default: {  // a variant around a value of a type chosen now
    const uint8_t inner = b.next() % 4;
    const char *sig = inner == 0   ? "u"
                      : inner == 1 ? "s"
                      : inner == 2 ? "v"
                                   : "(ddd)";
    DBusMessageIter v;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, sig, &v);
    if (inner == 0) {
      uint32_t u = b.next() % 4;
      dbus_message_iter_append_basic(&v, DBUS_TYPE_UINT32, &u);
    } else if (inner == 1) {
      const char *p = names[b.next() % 10];
      dbus_message_iter_append_basic(&v, DBUS_TYPE_STRING, &p);
    } else if (inner == 2) {
      DBusMessageIter w;
      dbus_message_iter_open_container(&v, DBUS_TYPE_VARIANT, "u", &w);
      uint32_t u = b.next() % 4;
      dbus_message_iter_append_basic(&w, DBUS_TYPE_UINT32, &u);
      dbus_message_iter_close_container(&v, &w);
    } else {
      DBusMessageIter st;
      dbus_message_iter_open_container(&v, DBUS_TYPE_STRUCT, nullptr, &st);
      for (int i = 0; i < 3; ++i) {
        double d = b.next() / 200.0;
        dbus_message_iter_append_basic(&st, DBUS_TYPE_DOUBLE, &d);
      }
      dbus_message_iter_close_container(&v, &st);
    }
    dbus_message_iter_close_container(it, &v);
    break;
  }
  }
}

// A variant holding one value (whose signature is found by building it in
// a scratch message first).
void variant(Bytes &b, DBusMessageIter *it) {
  const Bytes saved = b;
  DBusMessage *scratch = dbus_message_new_signal("/a", "a.b", "c");
  DBusMessageIter s;
  dbus_message_iter_init_append(scratch, &s);
  value(b, &s, 2);
  const Bytes after = b;
  const char *sig = dbus_message_get_signature(scratch);
  // Nothing appended (a string libdbus would refuse): a number instead.
  const bool empty = !sig || !*sig;
  const std::string signature = empty ? "u" : sig;
  dbus_message_unref(scratch);
  DBusMessageIter v;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, signature.c_str(),
                                   &v);
  if (empty) {
    uint32_t u = 0;
    dbus_message_iter_append_basic(&v, DBUS_TYPE_UINT32, &u);
    b = after;
  } else {
    b = saved;
    value(b, &v, 2);
  }
  dbus_message_iter_close_container(it, &v);
}

DBusMessage *built(Bytes &b) {
  const uint8_t kind = b.next() % 3;
  DBusMessage *m;
  DBusMessageIter it;
  if (kind == 2) {
    m = dbus_message_new_signal("/org/freedesktop/portal/desktop",
                                "org.freedesktop.portal.Settings",
                                "SettingChanged");
    dbus_message_iter_init_append(m, &it);
    const char *ns = names[b.next() % 10], *key = names[b.next() % 10];
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ns);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &key);
    variant(b, &it);
    return m;
  }
  DBusMessage *call = dbus_message_new_method_call("a.b", "/a", "a.b", "c");
  dbus_message_set_serial(call, 1);
  m = dbus_message_new_method_return(call);
  dbus_message_unref(call);
  dbus_message_iter_init_append(m, &it);
  if (kind == 1) {  // Read or ReadOne
    variant(b, &it);
    return m;
  }
  DBusMessageIter outer;
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sa{sv}}", &outer);
  for (int n = b.next() % 4; n > 0 && b.left(); --n) {
    DBusMessageIter e, inner;
    dbus_message_iter_open_container(&outer, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
    const char *ns = names[b.next() % 10];
    dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &ns);
    dbus_message_iter_open_container(&e, DBUS_TYPE_ARRAY, "{sv}", &inner);
    for (int k = b.next() % 6; k > 0 && b.left(); --k) {
      DBusMessageIter kv;
      dbus_message_iter_open_container(&inner, DBUS_TYPE_DICT_ENTRY, nullptr,
                                       &kv);
      const char *key = names[b.next() % 10];
      dbus_message_iter_append_basic(&kv, DBUS_TYPE_STRING, &key);
      variant(b, &kv);
      dbus_message_iter_close_container(&inner, &kv);
    }
    dbus_message_iter_close_container(&e, &inner);
    dbus_message_iter_close_container(&outer, &e);
  }
  dbus_message_iter_close_container(&it, &outer);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  DBusMessage *m = nullptr;
  if (data[0] & 1) {
    Bytes b{data + 1, size - 1};
    m = built(b);
  } else {
    DBusError err;
    dbus_error_init(&err);
    m = dbus_message_demarshal(reinterpret_cast<const char *>(data + 1),
                               static_cast<int>(size - 1), &err);
    dbus_error_free(&err);
  }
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
