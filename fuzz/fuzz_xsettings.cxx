//
// libFuzzer target: the XSETTINGS property (parse_xsettings()) and the look
// read from it (xsettings_look()).
//
// A property accepted holds no more settings than its bytes can, no name
// or string beyond the limit; written out again in either byte order it
// parses to the same settings. A property refused leaves nothing. The look
// holds only valid theme names.
//

#include "check.H"
#include "desktop/xsettings.H"
#include "theme/icon_name.H"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using fuzz::check;
using vantrel::Xsetting;

namespace {

struct Writer {
  bool msb;
  std::vector<unsigned char> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) {
    u8(uint8_t(msb ? v >> 8 : v));
    u8(uint8_t(msb ? v : v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      u8(uint8_t(msb ? v >> (24 - 8 * i) : v >> (8 * i)));
  }
  void text(const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    while (b.size() % 4) b.push_back(0);
  }
};

std::vector<unsigned char> written(const std::vector<Xsetting> &settings,
                                   bool msb) {
  Writer w{msb, {}};
  w.u8(msb ? 1 : 0);
  w.u8(0);
  w.u8(0);
  w.u8(0);
  w.u32(0);
  w.u32(uint32_t(settings.size()));
  for (const Xsetting &s : settings) {
    w.u8(uint8_t(s.type));
    w.u8(0);
    w.u16(uint16_t(s.name.size()));
    w.text(s.name);
    w.u32(0);
    switch (s.type) {
    case Xsetting::integer: w.u32(uint32_t(s.integer_value)); break;
    case Xsetting::string:
      w.u32(uint32_t(s.string_value.size()));
      w.text(s.string_value);
      break;
    case Xsetting::color:
      for (uint16_t c : s.rgba) w.u16(c);
      break;
    }
  }
  return w.b;
}

bool same(const std::vector<Xsetting> &a, const std::vector<Xsetting> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Xsetting &x = a[i], &y = b[i];
    if (x.type != y.type || x.name != y.name ||
        x.integer_value != y.integer_value || x.string_value != y.string_value)
      return false;
    for (int c = 0; c < 4; ++c)
      if (x.rgba[c] != y.rgba[c]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<Xsetting> settings;
  if (!vantrel::parse_xsettings(data, size, settings)) {
    check(settings.empty());
    return 0;
  }
  check(settings.size() <= vantrel::xsettings_max_settings);
  check(settings.size() * 12 + 12 <= size);
  for (const Xsetting &s : settings) {
    check(s.name.size() <= vantrel::xsettings_max_string);
    check(s.string_value.size() <= vantrel::xsettings_max_string);
    check(s.type == Xsetting::string || s.string_value.empty());
  }
  for (bool msb : {false, true}) {
    const std::vector<unsigned char> again = written(settings, msb);
    std::vector<Xsetting> back;
    check(vantrel::parse_xsettings(again.data(), again.size(), back));
    check(same(settings, back));
  }
  const vantrel::Desktop_Look look = vantrel::xsettings_look(settings);
  check(look.icon_theme.empty() || vantrel::is_icon_name(look.icon_theme));
  check(look.gtk_theme.empty() || vantrel::is_icon_name(look.gtk_theme));
  return 0;
}
