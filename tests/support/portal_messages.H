//
// Test support: D-Bus messages as the XDG desktop portal's Settings
// interface sends them (replies and signals), built with libdbus, and the
// XSETTINGS property's bytes.
//

#ifndef vantrel_test_support_portal_messages_H
#define vantrel_test_support_portal_messages_H

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vt {

/// A message that unrefs itself.
struct Message {
  DBusMessage *m = nullptr;
  explicit Message(DBusMessage *msg = nullptr) : m(msg) {}
  Message(Message &&o) noexcept : m(o.m) { o.m = nullptr; }
  Message &operator=(Message &&o) noexcept {
    std::swap(m, o.m);
    return *this;
  }
  ~Message() {
    if (m) dbus_message_unref(m);
  }
  DBusMessage *get() const { return m; }
};

/// A method return whose arguments \p fill appends.
inline Message reply(const std::function<void(DBusMessageIter *)> &fill) {
  Message call(dbus_message_new_method_call(
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "ReadAll"));
  dbus_message_set_serial(call.get(), 7);
  Message r(dbus_message_new_method_return(call.get()));
  DBusMessageIter it;
  dbus_message_iter_init_append(r.get(), &it);
  fill(&it);
  return r;
}

/// The SettingChanged signal, its value appended by \p fill.
inline Message
setting_changed(const char *ns, const char *key,
                const std::function<void(DBusMessageIter *)> &fill) {
  Message s(dbus_message_new_signal("/org/freedesktop/portal/desktop",
                                    "org.freedesktop.portal.Settings",
                                    "SettingChanged"));
  DBusMessageIter it;
  dbus_message_iter_init_append(s.get(), &it);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ns);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &key);
  fill(&it);
  return s;
}

/// A variant holding a value of \p sig that \p fill appends.
inline void variant(DBusMessageIter *it, const char *sig,
                    const std::function<void(DBusMessageIter *)> &fill) {
  DBusMessageIter v;
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, sig, &v);
  fill(&v);
  dbus_message_iter_close_container(it, &v);
}

inline std::function<void(DBusMessageIter *)> u32(uint32_t u) {
  return [u](DBusMessageIter *it) {
    variant(it, "u", [u](DBusMessageIter *v) {
      dbus_message_iter_append_basic(v, DBUS_TYPE_UINT32, &u);
    });
  };
}

inline std::function<void(DBusMessageIter *)> str(const char *s) {
  return [s](DBusMessageIter *it) {
    variant(it, "s", [s](DBusMessageIter *v) {
      dbus_message_iter_append_basic(v, DBUS_TYPE_STRING, &s);
    });
  };
}

inline std::function<void(DBusMessageIter *)> rgb(double r, double g,
                                                  double b) {
  return [r, g, b](DBusMessageIter *it) {
    variant(it, "(ddd)", [r, g, b](DBusMessageIter *v) {
      DBusMessageIter st;
      dbus_message_iter_open_container(v, DBUS_TYPE_STRUCT, nullptr, &st);
      for (double d : {r, g, b})
        dbus_message_iter_append_basic(&st, DBUS_TYPE_DOUBLE, &d);
      dbus_message_iter_close_container(v, &st);
    });
  };
}

/// One more variant around \p inner (Read of version 1 wraps so).
inline std::function<void(DBusMessageIter *)>
wrapped(const std::function<void(DBusMessageIter *)> &inner) {
  return [inner](DBusMessageIter *it) {
    DBusMessageIter v;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "v", &v);
    inner(&v);
    dbus_message_iter_close_container(it, &v);
  };
}

/// One namespace's settings for a ReadAll reply: key and value.
struct Entry {
  const char *key;
  std::function<void(DBusMessageIter *)> value;
};
struct Namespace {
  const char *ns;
  std::vector<Entry> entries;
};

/// A ReadAll reply's a{sa{sv}}.
inline std::function<void(DBusMessageIter *)>
read_all(const std::vector<Namespace> &spaces) {
  return [spaces](DBusMessageIter *it) {
    DBusMessageIter outer;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sa{sv}}", &outer);
    for (const Namespace &n : spaces) {
      DBusMessageIter e, inner;
      dbus_message_iter_open_container(&outer, DBUS_TYPE_DICT_ENTRY, nullptr,
                                       &e);
      dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &n.ns);
      dbus_message_iter_open_container(&e, DBUS_TYPE_ARRAY, "{sv}", &inner);
      for (const Entry &kv : n.entries) {
        DBusMessageIter p;
        dbus_message_iter_open_container(&inner, DBUS_TYPE_DICT_ENTRY, nullptr,
                                         &p);
        dbus_message_iter_append_basic(&p, DBUS_TYPE_STRING, &kv.key);
        kv.value(&p);
        dbus_message_iter_close_container(&inner, &p);
      }
      dbus_message_iter_close_container(&e, &inner);
      dbus_message_iter_close_container(&outer, &e);
    }
    dbus_message_iter_close_container(it, &outer);
  };
}

/// The XSETTINGS property's bytes, little- or big-endian.
class Xsettings_Bytes {
  std::vector<unsigned char> b_;
  bool msb_;
  uint32_t n_ = 0;

public:
  explicit Xsettings_Bytes(bool msb = false) : msb_(msb) {
    b_.push_back(msb ? 1 : 0);
    b_.insert(b_.end(), 3, 0);
    u32(1);  // serial
    u32(0);  // count, set by count()
  }
  void u8(uint8_t v) { b_.push_back(v); }
  void u16(uint16_t v) {
    if (msb_) {
      b_.push_back(uint8_t(v >> 8));
      b_.push_back(uint8_t(v));
    } else {
      b_.push_back(uint8_t(v));
      b_.push_back(uint8_t(v >> 8));
    }
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b_.push_back(uint8_t(msb_ ? v >> (24 - 8 * i) : v >> (8 * i)));
  }
  void text(const std::string &s) {
    b_.insert(b_.end(), s.begin(), s.end());
    while (b_.size() % 4) b_.push_back(0);
  }
  void head(uint8_t type, const std::string &name) {
    u8(type);
    u8(0);
    u16(uint16_t(name.size()));
    text(name);
    u32(0);  // last change serial
    ++n_;
  }
  Xsettings_Bytes &string(const std::string &name, const std::string &v) {
    head(1, name);
    u32(uint32_t(v.size()));
    text(v);
    return *this;
  }
  Xsettings_Bytes &integer(const std::string &name, int32_t v) {
    head(0, name);
    u32(uint32_t(v));
    return *this;
  }
  Xsettings_Bytes &color(const std::string &name) {
    head(2, name);
    for (int i = 0; i < 4; ++i) u16(uint16_t(0x1111 * (i + 1)));
    return *this;
  }
  /// The bytes, with the count of settings added (or \p count instead).
  std::vector<unsigned char> bytes(int64_t count = -1) const {
    std::vector<unsigned char> out = b_;
    const uint32_t n = count < 0 ? n_ : uint32_t(count);
    for (int i = 0; i < 4; ++i)
      out[8 + size_t(i)] = uint8_t(msb_ ? n >> (24 - 8 * i) : n >> (8 * i));
    return out;
  }
};

}  // namespace vt

#endif
