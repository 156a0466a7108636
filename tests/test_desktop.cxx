//
// The desktop's settings as other processes send them: the XSETTINGS
// property and the portal's replies and signals, and the order the sources
// count in.
//

#include "desktop/look.H"
#include "desktop/portal_reply.H"
#include "desktop/xsettings.H"
#include "support/portal_messages.H"
#include "support/themes.H"
#include "theme/environment.H"

#include <gtest/gtest.h>

#include <cstdlib>

using vantrel::Desktop_Look;
using vantrel::Portal_Look;
using vantrel::Xsetting;

namespace {

std::vector<Xsetting> parsed(const std::vector<unsigned char> &b) {
  std::vector<Xsetting> out;
  EXPECT_TRUE(vantrel::parse_xsettings(b.data(), b.size(), out));
  return out;
}

bool refused(const std::vector<unsigned char> &b) {
  std::vector<Xsetting> out(3);
  return !vantrel::parse_xsettings(b.data(), b.size(), out) && out.empty();
}

}  // namespace

// ---------------------------------------------------------------------------
// XSETTINGS

TEST(Xsettings, BothByteOrdersEveryType) {
  for (bool msb : {false, true}) {
    vt::Xsettings_Bytes b(msb);
    b.string("Net/IconThemeName", "Tango")
        .integer("Xft/DPI", -98304)
        .color("Gtk/Color")
        .string("Net/ThemeName", "Adwaita-dark");
    const std::vector<Xsetting> s = parsed(b.bytes());
    ASSERT_EQ(s.size(), 4u) << msb;
    EXPECT_EQ(s[0].name, "Net/IconThemeName");
    EXPECT_EQ(s[0].string_value, "Tango");
    EXPECT_EQ(s[1].type, Xsetting::integer);
    EXPECT_EQ(s[1].integer_value, -98304);
    EXPECT_EQ(s[2].type, Xsetting::color);
    EXPECT_EQ(s[2].rgba[0], 0x1111);
    EXPECT_EQ(s[2].rgba[3], 0x4444);
    const Desktop_Look l = vantrel::xsettings_look(s);
    EXPECT_EQ(l.icon_theme, "Tango");
    EXPECT_EQ(l.gtk_theme, "Adwaita-dark");
    EXPECT_TRUE(vantrel::look_is_dark(l));
  }
}

// Sizes come from another process: each one running past the end, a
// count the bytes cannot hold, an unknown type or byte order refuses the
// whole property.
TEST(Xsettings, LiesAboutSizesAreRefused) {
  vt::Xsettings_Bytes good;
  good.string("Net/IconThemeName", "Tango");
  const std::vector<unsigned char> g = good.bytes();
  std::vector<unsigned char> wrong_order = g, bad_type = g, long_value = g,
                             long_name = g;
  wrong_order[0] = 2;
  bad_type[12] = 3;
  long_value[12 + 4 + 20 + 4] = 0xff;  // the value's length: 255 bytes
  long_name[14] = 0xff;                // the name's length
  std::vector<unsigned char> truncated(g.begin(), g.end() - 1);
  std::vector<unsigned char> header_only(g.begin(), g.begin() + 11);
  vt::Xsettings_Bytes huge;
  huge.head(1, "Net/IconThemeName");
  huge.u32(0xfffffff0u);
  for (const auto &b :
       {wrong_order, bad_type, long_value, long_name, truncated, header_only,
        good.bytes(2), good.bytes(0x40000000), huge.bytes()})
    EXPECT_TRUE(refused(b));
  EXPECT_TRUE(refused({}));
  EXPECT_EQ(parsed(good.bytes(0)).size(), 0u);
  // A string longer than the limit, its length true.
  vt::Xsettings_Bytes big;
  big.string("Net/ThemeName",
             std::string(vantrel::xsettings_max_string + 1, 'a'));
  EXPECT_TRUE(refused(big.bytes()));
}

TEST(Xsettings, OnlyValidThemeNamesAreTaken) {
  vt::Xsettings_Bytes b;
  b.string("Net/IconThemeName", "../../etc").integer("Net/ThemeName", 3);
  const Desktop_Look l = vantrel::xsettings_look(parsed(b.bytes()));
  EXPECT_EQ(l.icon_theme, "");
  EXPECT_EQ(l.gtk_theme, "");
}

// ---------------------------------------------------------------------------
// The portal

TEST(Portal, ReadAllGivesEachKeyOrClearsIt) {
  const vt::Message r = vt::reply(vt::read_all(
      {{"org.freedesktop.appearance",
        {{"color-scheme", vt::u32(1)},
         {"accent-color", vt::rgb(0.0, 0.5, 1.0)},
         {"contrast", vt::u32(1)},
         {"unknown", vt::str("x")}}},
       {"org.gnome.desktop.interface",
        {{"icon-theme", vt::str("Tango")}, {"gtk-theme", vt::str("Adw")}}},
       {"org.other", {{"icon-theme", vt::str("Wrong")}}}}));
  Portal_Look p;
  ASSERT_TRUE(vantrel::portal_read_all_reply(r.get(), p));
  const Desktop_Look l = p.look();
  EXPECT_EQ(l.scheme, Desktop_Look::dark);
  EXPECT_TRUE(l.has_accent);
  EXPECT_EQ(l.accent, 0x0080ffu);
  EXPECT_EQ(l.contrast, 1);
  EXPECT_EQ(l.icon_theme, "Tango");
  EXPECT_EQ(l.gtk_theme, "Adw");

  // Values of the wrong type or out of range clear their field.
  const vt::Message bad = vt::reply(vt::read_all(
      {{"org.freedesktop.appearance",
        {{"color-scheme", vt::str("dark")},
         {"accent-color", vt::rgb(0.0, 1.5, 0.0)},
         {"contrast", vt::str("high")}}},
       {"org.gnome.desktop.interface", {{"icon-theme", vt::str("a/b")}}}}));
  ASSERT_TRUE(vantrel::portal_read_all_reply(bad.get(), p));
  EXPECT_EQ(p.look(), Desktop_Look());

  // A reply of another signature is not a ReadAll reply.
  const vt::Message other = vt::reply(vt::u32(2));
  EXPECT_FALSE(vantrel::portal_read_all_reply(other.get(), p));
}

// Version 1's Read wraps the value in one more variant than version 2's
// ReadOne; both read the same.
TEST(Portal, ReadOfVersionOneAndReadOneOfVersionTwo) {
  struct Case {
    const char *ns, *key;
    std::function<void(DBusMessageIter *)> value;
    std::function<bool(const Desktop_Look &)> check;
  };
  const Case cases[] = {
      {"org.freedesktop.appearance", "color-scheme", vt::u32(2),
       [](const Desktop_Look &l) { return l.scheme == Desktop_Look::light; }},
      {"org.freedesktop.appearance", "color-scheme", vt::u32(9),
       [](const Desktop_Look &l) {
         return l.scheme == Desktop_Look::no_preference;
       }},
      {"org.gnome.desktop.interface", "color-scheme", vt::str("prefer-dark"),
       [](const Desktop_Look &l) { return l.scheme == Desktop_Look::dark; }},
      {"org.freedesktop.appearance", "accent-color", vt::rgb(1, 0, 0),
       [](const Desktop_Look &l) {
         return l.has_accent && l.accent == 0xff0000u;
       }},
      {"org.gnome.desktop.interface", "icon-theme", vt::str("Tango"),
       [](const Desktop_Look &l) { return l.icon_theme == "Tango"; }},
  };
  for (const Case &c : cases)
    for (bool v1 : {true, false}) {
      const vt::Message r = vt::reply(v1 ? vt::wrapped(c.value) : c.value);
      Portal_Look p;
      ASSERT_TRUE(vantrel::portal_read_reply(r.get(), c.ns, c.key, p));
      EXPECT_TRUE(c.check(p.look())) << c.key << " v1=" << v1;
    }
  // Three variants deep is not a value.
  const vt::Message deep =
      vt::reply(vt::wrapped(vt::wrapped(vt::str("Tango"))));
  Portal_Look p;
  vantrel::portal_read_reply(deep.get(), "org.gnome.desktop.interface",
                             "icon-theme", p);
  EXPECT_EQ(p.look().icon_theme, "");
}

TEST(Portal, VersionAndSettingChanged) {
  EXPECT_EQ(vantrel::portal_version_reply(vt::reply(vt::u32(1)).get()), 1);
  EXPECT_EQ(vantrel::portal_version_reply(vt::reply(vt::u32(2)).get()), 2);
  EXPECT_EQ(vantrel::portal_version_reply(vt::reply(vt::str("2")).get()), -1);
  EXPECT_EQ(vantrel::portal_version_reply(nullptr), -1);

  Portal_Look p;
  EXPECT_TRUE(vantrel::portal_setting_changed(
      vt::setting_changed("org.freedesktop.appearance", "color-scheme",
                          vt::u32(1))
          .get(),
      p));
  EXPECT_EQ(p.look().scheme, Desktop_Look::dark);
  // The same value again, or a key the look does not read, changes nothing.
  EXPECT_FALSE(vantrel::portal_setting_changed(
      vt::setting_changed("org.freedesktop.appearance", "color-scheme",
                          vt::u32(1))
          .get(),
      p));
  EXPECT_FALSE(vantrel::portal_setting_changed(
      vt::setting_changed("org.freedesktop.appearance", "other", vt::u32(1))
          .get(),
      p));
  // A reply is not a signal.
  EXPECT_FALSE(vantrel::portal_setting_changed(vt::reply(vt::u32(1)).get(), p));
}

// ---------------------------------------------------------------------------
// The order

TEST(DesktopOrder, EachFieldFromTheFirstSourceGivingIt) {
  Desktop_Look portal, xs;
  portal.scheme = Desktop_Look::no_preference;
  portal.icon_theme = "Tango";
  xs.icon_theme = "HighContrast";
  xs.gtk_theme = "HighContrastInverse";
  const Desktop_Look l = vantrel::merged_look(portal, xs);
  EXPECT_EQ(l.icon_theme, "Tango");
  // No preference: the GTK theme's name decides.
  EXPECT_TRUE(vantrel::look_is_dark(l));
  EXPECT_TRUE(vantrel::look_is_high_contrast(l));
  Desktop_Look light = l;
  light.scheme = Desktop_Look::light;
  light.contrast = 0;
  EXPECT_FALSE(vantrel::look_is_dark(light));
  EXPECT_FALSE(vantrel::look_is_high_contrast(light));
}

// VANTREL_ICON_THEME, the desktop, settings.ini, then Adwaita where it is
// installed, else hicolor.
TEST(DesktopOrder, IconThemeFallsBackToSettingsIniThenAdwaitaThenHicolor) {
  vt::Theme_Tree tree;
  tree.put("ini/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Ini\n");
  tree.put("with/icons/Adwaita/index.theme", "[Icon Theme]\nName=A\n");
  const std::string ini = tree.path("ini"), none = tree.path("none"),
                    with = tree.path("with"), without = tree.path("without");
  struct Case {
    const char *desktop, *config, *data, *expected;
  };
  const Case cases[] = {
      {"Tango", ini.c_str(), with.c_str(), "Tango"},
      {"", ini.c_str(), with.c_str(), "Ini"},
      {"../bad", none.c_str(), with.c_str(), "Adwaita"},
      {"", none.c_str(), without.c_str(), "hicolor"},
  };
  unsetenv("VANTREL_ICON_THEME");
  setenv("HOME", tree.path("home").c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  for (const Case &c : cases) {
    setenv("XDG_CONFIG_HOME", c.config, 1);
    setenv("XDG_CONFIG_DIRS", none.c_str(), 1);
    setenv("XDG_DATA_DIRS", c.data, 1);
    EXPECT_EQ(vantrel::environment_theme(c.desktop), c.expected) << c.desktop;
  }
  setenv("VANTREL_ICON_THEME", "Forced", 1);
  EXPECT_EQ(vantrel::environment_theme("Tango"), "Forced");
  unsetenv("VANTREL_ICON_THEME");
}
