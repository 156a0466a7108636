//
// The XSETTINGS property, parsed.
//

#include "desktop/xsettings.H"

#include "theme/icon_name.H"

#include <cstdint>

namespace vantrel {

namespace {

// Reads the property front to back; any read past the end fails it.
class Reader {
  const unsigned char *p_;
  size_t left_;
  bool msb_ = false;

public:
  Reader(const unsigned char *p, size_t n) : p_(p), left_(n) {}
  void msb(bool on) { msb_ = on; }
  size_t left() const { return left_; }
  bool skip(size_t n) {
    if (n > left_) return false;
    p_ += n;
    left_ -= n;
    return true;
  }
  bool u8(uint8_t &v) {
    if (left_ < 1) return false;
    v = p_[0];
    return skip(1);
  }
  bool u16(uint16_t &v) {
    if (left_ < 2) return false;
    v = msb_ ? uint16_t(p_[0] << 8 | p_[1]) : uint16_t(p_[1] << 8 | p_[0]);
    return skip(2);
  }
  bool u32(uint32_t &v) {
    if (left_ < 4) return false;
    v = msb_ ? (uint32_t(p_[0]) << 24 | uint32_t(p_[1]) << 16 |
                uint32_t(p_[2]) << 8 | p_[3])
             : (uint32_t(p_[3]) << 24 | uint32_t(p_[2]) << 16 |
                uint32_t(p_[1]) << 8 | p_[0]);
    return skip(4);
  }
  // n bytes and the padding to the next multiple of 4.
  bool text(size_t n, std::string &s) {
    const size_t padded = (n + 3) & ~size_t(3);
    if (n > xsettings_max_string || padded > left_) return false;
    s.assign(reinterpret_cast<const char *>(p_), n);
    return skip(padded);
  }
};

bool parse_one(Reader &r, Xsetting &s) {
  uint8_t type = 0, pad = 0;
  uint16_t name_len = 0;
  uint32_t serial = 0;
  if (!r.u8(type) || !r.u8(pad) || !r.u16(name_len)) return false;
  if (type > Xsetting::color) return false;
  s.type = static_cast<Xsetting::Type>(type);
  if (!r.text(name_len, s.name) || !r.u32(serial)) return false;
  switch (s.type) {
  case Xsetting::integer: {
    uint32_t v = 0;
    if (!r.u32(v)) return false;
    s.integer_value = static_cast<int32_t>(v);
    return true;
  }
  case Xsetting::string: {
    uint32_t n = 0;
    return r.u32(n) && r.text(n, s.string_value);
  }
  case Xsetting::color:
    return r.u16(s.rgba[0]) && r.u16(s.rgba[1]) && r.u16(s.rgba[2]) &&
           r.u16(s.rgba[3]);
  }
  return false;
}

}  // namespace

bool parse_xsettings(const unsigned char *data, size_t len,
                     std::vector<Xsetting> &out) {
  out.clear();
  if (!data) return false;
  Reader r(data, len);
  uint8_t order = 0;
  uint32_t serial = 0, n = 0;
  if (!r.u8(order) || order > 1) return false;
  r.msb(order == 1);
  if (!r.skip(3) || !r.u32(serial) || !r.u32(n)) return false;
  // Each setting takes at least 12 bytes: a count beyond that is a lie.
  if (n > xsettings_max_settings || n > r.left() / 12) return false;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    Xsetting s;
    if (!parse_one(r, s)) {
      out.clear();
      return false;
    }
    out.push_back(std::move(s));
  }
  return true;
}

Desktop_Look xsettings_look(const std::vector<Xsetting> &settings) {
  Desktop_Look look;
  for (const Xsetting &s : settings) {
    if (s.type != Xsetting::string) continue;
    if (s.name == "Net/IconThemeName" && is_icon_name(s.string_value))
      look.icon_theme = s.string_value;
    else if (s.name == "Net/ThemeName" && is_icon_name(s.string_value))
      look.gtk_theme = s.string_value;
  }
  return look;
}

}  // namespace vantrel
