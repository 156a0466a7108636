//
// Following the desktop with the real parts, in the private session of
// tests/support/desktop_session.sh: a private D-Bus session bus, the real
// xdg-desktop-portal with its GTK backend reading GSettings from a keyfile
// (`gsettings set` flips what it says), and a real XSETTINGS manager
// (xsettingsd, made to read its file again by SIGHUP). A program follows
// while the settings flip; its pixels are read back.
//
// RealPortal.*: the real portal (Debian 12's: version 1, Read, no accent).
// Scripted*: a portal played by the test on the same bus, for what the
// real one on this system may not give (version 2's ReadOne, the accent
// colour, contrast); the session runs no real portal then.
//

#include "support/x11.H"

#include "Fl_Desktop.H"
#include "Fl_Icon_Theme.H"
#include "Fl_SVG_Skin.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <dbus/dbus.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The selection colour a shipped skin's drawing gives (its root's
// data-selection="#rrggbb"), or 0.
unsigned skin_selection(const char *name) {
  std::ifstream in(std::string(VANTREL_SKINS_DIR) + "/" + name);
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  const std::string attribute = "data-selection=\"#";
  const size_t at = text.find(attribute);
  if (at == std::string::npos) return 0;
  return static_cast<unsigned>(
      std::strtoul(text.substr(at + attribute.size(), 6).c_str(), nullptr, 16));
}

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// The session's missing parts among \p needed, or "".
std::string missing(std::initializer_list<const char *> needed) {
  const std::string m = " " + env("VANTREL_DESKTOP_MISSING") + " ";
  std::string out;
  if (env("DBUS_SESSION_BUS_ADDRESS").empty()) out += "a private session ";
  for (const char *n : needed) {
    if (m.find(std::string(" ") + n + " ") != std::string::npos)
      out += std::string(n) + " ";
    else if (std::strcmp(n, "xsettingsd") == 0 &&
             env("VANTREL_XSETTINGS_CONF").empty())
      out += "xsettingsd (no X display) ";
  }
  return out;
}

#define SKIP_WITHOUT(...) \
  do { \
    const std::string m = missing({__VA_ARGS__}); \
    if (!m.empty()) \
      GTEST_SKIP() << "not installed or not started: " << m \
                   << "(run under tests/support/desktop_session.sh)"; \
  } while (0)

void gsettings(const std::string &key, const std::string &value) {
  const std::string cmd =
      "gsettings set org.gnome.desktop.interface " + key + " '" + value + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

void xsettings(const std::string &text) {
  const std::string conf = env("VANTREL_XSETTINGS_CONF");
  ASSERT_FALSE(conf.empty());
  std::ofstream(conf) << text;
  ASSERT_EQ(kill(std::atoi(env("VANTREL_XSETTINGS_PID").c_str()), SIGHUP), 0);
}

// Runs FLTK's loop until \p done or \p seconds passed. \return done().
bool within(double seconds, const std::function<bool()> &done) {
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(seconds));
  while (!done()) {
    if (Clock::now() >= end) return false;
    Fl::wait(0.01);
  }
  return true;
}

unsigned rgb_of(Fl_Color c) { return Fl::get_color(c) >> 8; }

int luma(unsigned long rgb) {
  return int((rgb >> 16 & 255) * 3 + (rgb >> 8 & 255) * 6 + (rgb & 255)) / 10;
}

bool close_to(unsigned long a, unsigned long b, int tol = 3) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int(a >> s & 255) - int(b >> s & 255)) > tol) return false;
  return true;
}

// A program following the desktop: a selection-coloured box, a symbolic
// icon, a themed icon it gets again after every change, and the window's
// own background.
struct Program {
  Fl_Double_Window win{200, 70, "follows"};
  Fl_Box selection{0, 0, 60, 60};
  Fl_Box symbolic{70, 5, 50, 50};
  Fl_Box icon{130, 5, 50, 50};
  Fl_Icon_Theme theme;  // the desktop's, followed
  std::unique_ptr<Fl_Image> symbolic_image, icon_image;
  std::string icon_file;

  Program() {
    win.end();
    selection.box(FL_FLAT_BOX);
    selection.color(FL_SELECTION_COLOR);
    // Following first: the icons then come from the theme the desktop
    // gives now.
    Fl_Desktop::callback([](void *p) { static_cast<Program *>(p)->reload(); },
                         this);
    Fl_Desktop::follow();
    symbolic_image.reset(theme.get("go-next-symbolic", 48, &symbolic));
    symbolic.image(symbolic_image.get());
    reload();
    vt::show_and_wait(win);
  }
  ~Program() {
    Fl_Desktop::callback(nullptr);
    Fl_Desktop::unfollow();
    vantrel::Fl_SVG_Skin::restore();
    win.hide();
    Fl::check();
  }
  void reload() {
    icon_file = theme.file("document-open-symbolic", 48);
    icon_image.reset(theme.get("document-open-symbolic", 48));
    icon.image(icon_image.get());
    icon.redraw();
  }
  unsigned long background() {
    return vt::read_device(win, 195, 65, 1, 1).at(0, 0);
  }
  unsigned long selection_pixel() {
    return vt::read_device(win, 30, 30, 1, 1).at(0, 0);
  }
  // Whether some pixel of the symbolic icon is \p rgb.
  bool symbolic_drawn_in(unsigned long rgb) {
    const vt::Device d = vt::read_device(win, 70, 5, 50, 50);
    for (unsigned long p : d.px)
      if (close_to(p, rgb, 2)) return true;
    return false;
  }
  std::vector<unsigned long> icon_pixels() {
    return vt::read_device(win, 130, 5, 50, 50).px;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The real portal and its GTK backend

TEST(RealPortal, DarkModeAndIconThemeFollowedLive) {
  SKIP_WITHOUT("dbus-daemon", "xdg-desktop-portal", "xdg-desktop-portal-gtk",
               "gsettings");
  gsettings("color-scheme", "default");
  gsettings("icon-theme", "Adwaita");
  Program p;
  // D-Bus starts the portal and its backend at the first call.
  ASSERT_TRUE(within(20, [] { return Fl_Desktop::portal_version() >= 1; }))
      << "the portal never answered";
  ASSERT_TRUE(within(5, [] { return Fl_Desktop::icon_theme() == "Adwaita"; }));
  EXPECT_FALSE(Fl_Desktop::dark());
  EXPECT_GT(luma(p.background()), 150);
  EXPECT_TRUE(p.symbolic_drawn_in(rgb_of(FL_FOREGROUND_COLOR)));
  EXPECT_NE(p.icon_file.find("/Adwaita/"), std::string::npos) << p.icon_file;

  // Dark mode: the dark skin, its light text in the symbolic icon.
  const unsigned long changes = Fl_Desktop::changes();
  gsettings("color-scheme", "prefer-dark");
  ASSERT_TRUE(within(1, [&] { return luma(p.background()) < 100; }))
      << "still " << std::hex << p.background();
  EXPECT_TRUE(Fl_Desktop::dark());
  EXPECT_GT(Fl_Desktop::changes(), changes);
  EXPECT_GT(luma(rgb_of(FL_FOREGROUND_COLOR)), 150);
  EXPECT_TRUE(p.symbolic_drawn_in(rgb_of(FL_FOREGROUND_COLOR)));

  // The icon theme: the program's icons come from Tango now.
  const std::vector<unsigned long> adwaita = p.icon_pixels();
  gsettings("icon-theme", "Tango");
  ASSERT_TRUE(within(1, [&] { return p.icon_pixels() != adwaita; }));
  EXPECT_EQ(Fl_Desktop::icon_theme(), "Tango");
  EXPECT_STREQ(p.theme.name(), "Tango");
  EXPECT_NE(p.icon_file.find("/Tango/"), std::string::npos) << p.icon_file;

  // And back to light.
  gsettings("color-scheme", "prefer-light");
  ASSERT_TRUE(within(1, [&] { return luma(p.background()) > 150; }));
  EXPECT_TRUE(p.symbolic_drawn_in(rgb_of(FL_FOREGROUND_COLOR)));
}

// The portal comes before XSETTINGS: the manager's icon theme is not used
// while the portal gives one.
TEST(RealPortal, ComesBeforeXsettings) {
  SKIP_WITHOUT("dbus-daemon", "xdg-desktop-portal", "xdg-desktop-portal-gtk",
               "gsettings", "xsettingsd");
  gsettings("icon-theme", "Tango");
  xsettings("Net/IconThemeName \"HighContrast\"\n");
  Program p;
  ASSERT_TRUE(within(20, [] { return Fl_Desktop::portal_version() >= 1; }));
  EXPECT_TRUE(within(5, [] { return Fl_Desktop::icon_theme() == "Tango"; }))
      << Fl_Desktop::icon_theme();
}

// ---------------------------------------------------------------------------
// XSETTINGS alone (no portal on the bus)

TEST(Xsettings, IconThemeAndDarkThemeFollowedLive) {
  SKIP_WITHOUT("dbus-daemon", "xsettingsd");
  xsettings("Net/IconThemeName \"Adwaita\"\nNet/ThemeName \"Adwaita\"\n");
  Program p;
  ASSERT_TRUE(within(5, [] { return Fl_Desktop::gtk_theme() == "Adwaita"; }));
  EXPECT_EQ(Fl_Desktop::portal_version(), -1);
  EXPECT_GT(luma(p.background()), 150);

  xsettings("Net/IconThemeName \"Adwaita\"\nNet/ThemeName \"Adwaita-dark\"\n");
  ASSERT_TRUE(within(1, [&] { return luma(p.background()) < 100; }));
  EXPECT_TRUE(Fl_Desktop::dark());
  const std::vector<unsigned long> adwaita = p.icon_pixels();
  xsettings("Net/IconThemeName \"Tango\"\nNet/ThemeName \"Adwaita-dark\"\n");
  ASSERT_TRUE(within(1, [&] { return p.icon_pixels() != adwaita; }));
  EXPECT_NE(p.icon_file.find("/Tango/"), std::string::npos) << p.icon_file;
  EXPECT_TRUE(p.symbolic_drawn_in(rgb_of(FL_FOREGROUND_COLOR)));
}

// ---------------------------------------------------------------------------
// No session bus, no manager: settings.ini, then the default.

TEST(NoDesktop, FallsBackToSettingsIniAndTheLightSkin) {
  SKIP_WITHOUT("xsettingsd");
  xsettings("");
  const std::string saved = env("DBUS_SESSION_BUS_ADDRESS");
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  const std::string ini = env("XDG_CONFIG_HOME") + "/gtk-3.0";
  ASSERT_EQ(std::system(("mkdir -p " + ini).c_str()), 0);
  std::ofstream(ini + "/settings.ini")
      << "[Settings]\ngtk-icon-theme-name=Tango\n";
  {
    Program p;
    EXPECT_EQ(Fl_Desktop::portal_version(), -1);
    EXPECT_EQ(Fl_Desktop::icon_theme(), "Tango");
    EXPECT_FALSE(Fl_Desktop::dark());
    EXPECT_GT(luma(p.background()), 150);
    EXPECT_NE(p.icon_file.find("/Tango/"), std::string::npos);
  }
  std::remove((ini + "/settings.ini").c_str());
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

// ---------------------------------------------------------------------------
// A portal played by the test: version 2 (ReadOne), an accent colour and
// contrast, which the real portal of this system may not give.

namespace {

class Scripted_Portal {
  DBusConnection *c_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  uint32_t scheme_ = 0, contrast_ = 0;
  double accent_[3] = {0.2, 0.6, 0.2};
  // Version 2 answers ReadAll and ReadOne; version 1 (as an old portal
  // whose backend fails ReadAll) only Read, the value in two variants.
  uint32_t version_;

  void append(DBusMessageIter *it, const char *key) {
    DBusMessageIter v, st;
    if (std::strcmp(key, "accent-color") == 0) {
      dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "(ddd)", &v);
      dbus_message_iter_open_container(&v, DBUS_TYPE_STRUCT, nullptr, &st);
      for (double d : accent_)
        dbus_message_iter_append_basic(&st, DBUS_TYPE_DOUBLE, &d);
      dbus_message_iter_close_container(&v, &st);
    } else {
      const uint32_t u =
          std::strcmp(key, "contrast") == 0 ? contrast_ : scheme_;
      dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "u", &v);
      dbus_message_iter_append_basic(&v, DBUS_TYPE_UINT32, &u);
    }
    dbus_message_iter_close_container(it, &v);
  }

  DBusMessage *answer(DBusMessage *m) {
    std::lock_guard<std::mutex> lock(m_);
    DBusMessage *r = dbus_message_new_method_return(m);
    DBusMessageIter it;
    dbus_message_iter_init_append(r, &it);
    const char *a = nullptr, *b = nullptr;
    if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties",
                                    "Get")) {
      DBusMessageIter v;
      dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "u", &v);
      dbus_message_iter_append_basic(&v, DBUS_TYPE_UINT32, &version_);
      dbus_message_iter_close_container(&it, &v);
    } else if (version_ >= 2 &&
               dbus_message_is_method_call(m, "org.freedesktop.portal.Settings",
                                           "ReadAll")) {
      DBusMessageIter outer, e, inner, kv;
      const char *ns = "org.freedesktop.appearance";
      dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sa{sv}}",
                                       &outer);
      dbus_message_iter_open_container(&outer, DBUS_TYPE_DICT_ENTRY, nullptr,
                                       &e);
      dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &ns);
      dbus_message_iter_open_container(&e, DBUS_TYPE_ARRAY, "{sv}", &inner);
      for (const char *key : {"color-scheme", "accent-color", "contrast"}) {
        dbus_message_iter_open_container(&inner, DBUS_TYPE_DICT_ENTRY, nullptr,
                                         &kv);
        dbus_message_iter_append_basic(&kv, DBUS_TYPE_STRING, &key);
        append(&kv, key);
        dbus_message_iter_close_container(&inner, &kv);
      }
      dbus_message_iter_close_container(&e, &inner);
      dbus_message_iter_close_container(&outer, &e);
      dbus_message_iter_close_container(&it, &outer);
    } else if (dbus_message_is_method_call(m, "org.freedesktop.portal.Settings",
                                           version_ >= 2 ? "ReadOne"
                                                         : "Read") &&
               dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &a,
                                     DBUS_TYPE_STRING, &b, DBUS_TYPE_INVALID) &&
               std::strcmp(a, "org.freedesktop.appearance") == 0) {
      if (version_ >= 2) {
        append(&it, b);
      } else {
        DBusMessageIter outer;
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "v", &outer);
        append(&outer, b);
        dbus_message_iter_close_container(&it, &outer);
      }
    } else {
      dbus_message_unref(r);
      r = dbus_message_new_error(m, "org.freedesktop.DBus.Error.UnknownMethod",
                                 "not played");
    }
    return r;
  }

  static DBusHandlerResult filter(DBusConnection *c, DBusMessage *m,
                                  void *data) {
    if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL ||
        std::strcmp(dbus_message_get_destination(m)
                        ? dbus_message_get_destination(m)
                        : "",
                    "org.freedesktop.portal.Desktop") != 0)
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessage *r = static_cast<Scripted_Portal *>(data)->answer(m);
    dbus_connection_send(c, r, nullptr);
    dbus_message_unref(r);
    return DBUS_HANDLER_RESULT_HANDLED;
  }

public:
  explicit Scripted_Portal(uint32_t version = 2) : version_(version) {}
  bool start() {
    dbus_threads_init_default();
    DBusError err;
    dbus_error_init(&err);
    c_ = dbus_connection_open_private(env("DBUS_SESSION_BUS_ADDRESS").c_str(),
                                      &err);
    if (!c_ || !dbus_bus_register(c_, &err) ||
        dbus_bus_request_name(c_, "org.freedesktop.portal.Desktop",
                              DBUS_NAME_FLAG_DO_NOT_QUEUE,
                              &err) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      dbus_error_free(&err);
      return false;
    }
    dbus_connection_add_filter(c_, filter, this, nullptr);
    thread_ = std::thread([this] {
      while (!stop_ && dbus_connection_read_write_dispatch(c_, 20)) {
      }
    });
    return true;
  }
  ~Scripted_Portal() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (c_) {
      dbus_connection_close(c_);
      dbus_connection_unref(c_);
    }
  }
  // Changes \p key and says so, as the portal does.
  void change(const char *key, uint32_t u, double r = 0, double g = 0,
              double b = 0) {
    DBusMessage *s = dbus_message_new_signal("/org/freedesktop/portal/desktop",
                                             "org.freedesktop.portal.Settings",
                                             "SettingChanged");
    {
      std::lock_guard<std::mutex> lock(m_);
      if (std::strcmp(key, "accent-color") == 0) {
        accent_[0] = r;
        accent_[1] = g;
        accent_[2] = b;
      } else if (std::strcmp(key, "contrast") == 0) {
        contrast_ = u;
      } else {
        scheme_ = u;
      }
      DBusMessageIter it;
      dbus_message_iter_init_append(s, &it);
      const char *ns = "org.freedesktop.appearance";
      dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ns);
      dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &key);
      append(&it, key);
    }
    // Written by the thread's next round (a flush here would wait for the
    // thread's hold of the socket).
    dbus_connection_send(c_, s, nullptr);
    dbus_message_unref(s);
  }
};

}  // namespace

TEST(ScriptedPortal, AccentAndContrastFollowedLive) {
  SKIP_WITHOUT("dbus-daemon");
  Scripted_Portal portal;
  ASSERT_TRUE(portal.start()) << "could not own the portal's name";
  Program p;
  ASSERT_TRUE(within(2, [] { return Fl_Desktop::portal_version() == 2; }));
  ASSERT_TRUE(within(1, [&] { return Fl_Desktop::has_accent(); }));
  EXPECT_TRUE(close_to(p.selection_pixel(), 0x339933))
      << std::hex << p.selection_pixel();
  EXPECT_FALSE(Fl_Desktop::high_contrast());
  EXPECT_EQ(rgb_of(FL_FOREGROUND_COLOR), 0x1d1d1du);  // the light skin's

  portal.change("accent-color", 0, 0.8, 0.2, 0.4);
  EXPECT_TRUE(
      within(1, [&] { return close_to(p.selection_pixel(), 0xcc3366); }))
      << std::hex << p.selection_pixel();

  // High contrast: black text (the light skin's contrast version), the
  // symbolic icon drawn in it.
  portal.change("contrast", 1);
  ASSERT_TRUE(within(1, [&] { return Fl_Desktop::high_contrast(); }));
  EXPECT_EQ(rgb_of(FL_FOREGROUND_COLOR), 0x000000u);
  EXPECT_TRUE(p.symbolic_drawn_in(0x000000));
  EXPECT_TRUE(close_to(p.selection_pixel(), 0xcc3366));

  // Dark at high contrast: white text.
  portal.change("color-scheme", 1);
  ASSERT_TRUE(within(1, [&] { return luma(p.background()) < 30; }));
  EXPECT_EQ(rgb_of(FL_FOREGROUND_COLOR), 0xffffffu);
  EXPECT_TRUE(p.symbolic_drawn_in(0xffffff));

  // An accent out of range is no accent: the skin's own selection colour.
  portal.change("accent-color", 0, 1.5, 0, 0);
  const unsigned own = skin_selection("dark-contrast.svg");
  ASSERT_NE(own, 0xcc3366u);
  EXPECT_TRUE(within(1, [&] { return close_to(p.selection_pixel(), own); }))
      << std::hex << p.selection_pixel();
  EXPECT_FALSE(Fl_Desktop::has_accent());
}

// An old portal (version 1) whose ReadAll fails: each key is read with
// Read, its value wrapped in one more variant, and signals still count.
TEST(ScriptedPortal, OldPortalIsReadKeyByKey) {
  SKIP_WITHOUT("dbus-daemon");
  Scripted_Portal portal(1);
  ASSERT_TRUE(portal.start()) << "could not own the portal's name";
  Program p;
  ASSERT_TRUE(within(2, [] { return Fl_Desktop::has_accent(); }));
  EXPECT_EQ(Fl_Desktop::portal_version(), 1);
  EXPECT_TRUE(close_to(p.selection_pixel(), 0x339933))
      << std::hex << p.selection_pixel();
  portal.change("color-scheme", 1);
  EXPECT_TRUE(within(1, [&] { return luma(p.background()) < 100; }));
}

// A bus that takes the connection and never answers: the program follows
// without it, and the thread waiting for it sleeps (a thread spinning on
// a socket it cannot write to would burn the whole wall time in CPU).
TEST(NoDesktop, AHungBusIsWaitedForAsleep) {
  char dir[] = "/tmp/vantrel-hung.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/bus";
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 16), 0);
  const std::string saved = env("DBUS_SESSION_BUS_ADDRESS");
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
  {
    Program p;
    EXPECT_EQ(Fl_Desktop::portal_version(), -1);
    EXPECT_GT(luma(p.background()), 150);
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    within(0.5, [] { return false; });
    getrusage(RUSAGE_SELF, &after);
    const double cpu =
        (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
        (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
        (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
        (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 0.25) << "CPU seconds over half a second of waiting";
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  close(fd);
  unlink(path.c_str());
  rmdir(dir);
}
