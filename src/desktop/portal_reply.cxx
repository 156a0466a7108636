//
// The XDG desktop portal's Settings replies and signals, read.
//

#include "desktop/portal_reply.H"

#include "theme/icon_name.H"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace vantrel {

// Turns the portal's Settings messages into Desktop_Look fields, with one look for each namespace.
// ReadAll replies, single reads and change signals have their shape checked here and then go
// through portal_setting(), the one place that maps a key to a field. The order of this list
// matters: its index is the slot in by_namespace, the n that portal_setting() tests, and the rank
// in look(), where a lower slot wins.
const char *const portal_namespaces[3] = {"org.freedesktop.appearance",
                                          "org.gnome.desktop.interface",
                                          "org.gnome.desktop.a11y.interface"};

namespace {

// More entries than any portal sends; a reply beyond them is read no further.
constexpr int max_entries = 4096;

int namespace_index(const char *ns) {
  for (int i = 0; i < 3; ++i)
    if (std::strcmp(ns, portal_namespaces[i]) == 0) return i;
  return -1;
}

// Steps into variants (at most two deep) to the value they hold.
bool unwrap(DBusMessageIter *in, DBusMessageIter *out) {
  *out = *in;
  // ReadAll holds a value in one variant and Read can hold it in two; a value still wrapped after
  // that is refused.
  for (int depth = 0; dbus_message_iter_get_arg_type(out) == DBUS_TYPE_VARIANT;
       ++depth) {
    if (depth == 2) return false;
    DBusMessageIter inner;
    dbus_message_iter_recurse(out, &inner);
    *out = inner;
  }
  return true;
}

bool get_uint32(DBusMessageIter *it, uint32_t &v) {
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_UINT32) return false;
  dbus_message_iter_get_basic(it, &v);
  return true;
}

bool get_string(DBusMessageIter *it, std::string &s) {
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRING) return false;
  const char *p = nullptr;
  dbus_message_iter_get_basic(it, &p);
  // p points into the message, so the text is copied before the message is released.
  s = p ? p : "";
  return true;
}

// (ddd), each in [0, 1], as 0xRRGGBB.
bool get_accent(DBusMessageIter *it, unsigned &rgb) {
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRUCT) return false;
  DBusMessageIter f;
  dbus_message_iter_recurse(it, &f);
  unsigned out = 0;
  for (int i = 0; i < 3; ++i) {
    if (dbus_message_iter_get_arg_type(&f) != DBUS_TYPE_DOUBLE) return false;
    double d = 0;
    dbus_message_iter_get_basic(&f, &d);
    if (!(d >= 0.0 && d <= 1.0)) return false;  // NaN too
    // (1.0, 0.5, 0.0) gives 255, 128 and 0, and so 0xff8000.
    out = out << 8 | static_cast<unsigned>(std::lround(d * 255.0));
    dbus_message_iter_next(&f);
  }
  // A fourth member means this is not a color. rgb is written only after every check has passed.
  if (dbus_message_iter_get_arg_type(&f) != DBUS_TYPE_INVALID) return false;
  rgb = out;
  return true;
}

}  // namespace

// An unset scheme in slot 0 lets the one in slot 1 through, while no_preference counts as set and
// stops there.
Desktop_Look Portal_Look::look() const {
  return merged_look(by_namespace[0],
                     merged_look(by_namespace[1], by_namespace[2]));
}

// Returns whether the key is one it knows, not whether the value was good: a known key with a bad
// value resets its field to unset, so that a lower source can fill it. For an unknown namespace or
// key, look stays as it was.
bool portal_setting(const char *ns, const char *key, DBusMessageIter *value,
                    Portal_Look &look) {
  const int n = ns && key ? namespace_index(ns) : -1;
  if (n < 0) return false;
  Desktop_Look &l = look.by_namespace[n];
  DBusMessageIter v;
  const bool ok = unwrap(value, &v);
  uint32_t u = 0;
  std::string s;
  if (n == 0 && std::strcmp(key, "color-scheme") == 0) {
    // Values the portal does not name (above 2) count as no preference.
    l.scheme = !ok || !get_uint32(&v, u) ? int(Desktop_Look::unset)
               : u <= 2                  ? int(u)
                                         : int(Desktop_Look::no_preference);
  } else if (n == 0 && std::strcmp(key, "contrast") == 0) {
    // 1 is high contrast, any other number is an answer of 0, and a wrong type is -1, no answer.
    l.contrast = !ok || !get_uint32(&v, u) ? -1 : u == 1 ? 1 : 0;
  } else if (n == 0 && std::strcmp(key, "accent-color") == 0) {
    l.has_accent = ok && get_accent(&v, l.accent);
  } else if (n == 1 && std::strcmp(key, "icon-theme") == 0) {
    // A name that is_icon_name() refuses is stored as empty, which merged_look() takes as missing.
    l.icon_theme = ok && get_string(&v, s) && is_icon_name(s) ? s : "";
  } else if (n == 1 && std::strcmp(key, "gtk-theme") == 0) {
    l.gtk_theme = ok && get_string(&v, s) && is_icon_name(s) ? s : "";
  } else if (n == 1 && std::strcmp(key, "color-scheme") == 0) {
    // GSettings' own key: "default", "prefer-dark", "prefer-light".
    l.scheme = !ok || !get_string(&v, s) ? int(Desktop_Look::unset)
               : s == "prefer-dark"      ? int(Desktop_Look::dark)
               : s == "prefer-light"     ? int(Desktop_Look::light)
                                         : int(Desktop_Look::no_preference);
  } else if (n == 2 && std::strcmp(key, "high-contrast") == 0) {
    // libdbus writes a whole dbus_bool_t, which is wider than bool, so b must have that type.
    dbus_bool_t b = false;
    const bool is_bool =
        ok && dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_BOOLEAN;
    if (is_bool) dbus_message_iter_get_basic(&v, &b);
    l.contrast = is_bool ? (b ? 1 : 0) : -1;
  } else {
    return false;
  }
  return true;
}

// Gives -1 for an error or a malformed reply. Properties.Get wraps its result in a variant, hence
// the recurse; the limit of 1000 keeps the cast to int in range.
int portal_version_reply(DBusMessage *reply) {
  if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
    return -1;
  DBusMessageIter it, v;
  if (!dbus_message_iter_init(reply, &it) ||
      dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
    return -1;
  dbus_message_iter_recurse(&it, &v);
  uint32_t u = 0;
  if (!get_uint32(&v, u) || u > 1000) return -1;
  return static_cast<int>(u);
}

// False leaves look untouched, and the client then falls back to reading key by key. The signature
// check is what allows the loops to read dict keys as strings without testing each type.
bool portal_read_all_reply(DBusMessage *reply, Portal_Look &look) {
  if (!reply ||
      dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
      !dbus_message_has_signature(reply, "a{sa{sv}}"))
    return false;
  // The reply is the whole state: a key it leaves out is unset.
  Portal_Look all;
  DBusMessageIter it, outer;
  if (!dbus_message_iter_init(reply, &it)) return false;
  dbus_message_iter_recurse(&it, &outer);
  for (int i = 0; i < max_entries && dbus_message_iter_get_arg_type(&outer) ==
                                         DBUS_TYPE_DICT_ENTRY;
       ++i, dbus_message_iter_next(&outer)) {
    DBusMessageIter entry, inner;
    dbus_message_iter_recurse(&outer, &entry);
    const char *ns = nullptr;
    dbus_message_iter_get_basic(&entry, &ns);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &inner);
    for (int j = 0; j < max_entries && dbus_message_iter_get_arg_type(&inner) ==
                                           DBUS_TYPE_DICT_ENTRY;
         ++j, dbus_message_iter_next(&inner)) {
      DBusMessageIter kv;
      dbus_message_iter_recurse(&inner, &kv);
      const char *key = nullptr;
      dbus_message_iter_get_basic(&kv, &key);
      dbus_message_iter_next(&kv);
      // The result is ignored because unknown keys are simply passed over.
      portal_setting(ns, key, &kv, all);
    }
  }
  look = all;
  return true;
}

// Changes at most one field, unlike ReadAll. ns and key come from the request, since the reply
// carries just the value.
bool portal_read_reply(DBusMessage *reply, const char *ns, const char *key,
                       Portal_Look &look) {
  if (!reply ||
      dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
      !dbus_message_has_signature(reply, "v"))
    return false;
  DBusMessageIter it;
  if (!dbus_message_iter_init(reply, &it)) return false;
  return portal_setting(ns, key, &it, look);
}

bool portal_setting_changed(DBusMessage *signal, Portal_Look &look) {
  if (!signal ||
      !dbus_message_is_signal(signal, "org.freedesktop.portal.Settings",
                              "SettingChanged") ||
      !dbus_message_has_signature(signal, "ssv"))
    return false;
  DBusMessageIter it;
  if (!dbus_message_iter_init(signal, &it)) return false;
  const char *ns = nullptr, *key = nullptr;
  dbus_message_iter_get_basic(&it, &ns);
  dbus_message_iter_next(&it);
  dbus_message_iter_get_basic(&it, &key);
  dbus_message_iter_next(&it);
  // Kept so that a signal repeating the current value reports no change.
  const Portal_Look before = look;
  if (!portal_setting(ns, key, &it, look)) return false;
  for (int i = 0; i < 3; ++i)
    if (before.by_namespace[i] != look.by_namespace[i]) return true;
  return false;
}

}  // namespace vantrel
