//
// Fl_Desktop: the desktop's look, applied on FLTK's thread.
//

#include "Fl_Desktop.H"

#include "Fl_SVG_Skin.H"
#include "desktop/look.H"
#include "desktop/watcher.H"
#include "theme/environment.H"

#include <FL/Fl.H>
#if FL_API_VERSION >= 10400
#include <FL/fl_config.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantrel {

namespace {

struct State {
  std::unique_ptr<Desktop_Watcher> watcher;
  int parts = 0;
  Desktop_Look applied;
  bool applied_once = false;
  std::unique_ptr<Fl_SVG_Skin> skins[4];
  unsigned saved_selection = 0;
  Fl_Desktop::Callback *cb = nullptr;
  void *cb_data = nullptr;
  unsigned long changes = 0;
  double wait = 0.005;
  // The look read once for programs that do not follow.
  bool read_once = false;
  Desktop_Look once;
};

State &state() {
  static State s;
  return s;
}

// The X display's XSETTINGS count where FLTK draws through X11: FLTK 1.4
// takes Wayland when WAYLAND_DISPLAY is set, unless FLTK_BACKEND says x11.
bool uses_x() {
  const char *d = std::getenv("DISPLAY");
  if (!d || !*d) return false;
#if FL_API_VERSION >= 10400 && defined(FLTK_USE_WAYLAND)
  const char *w = std::getenv("WAYLAND_DISPLAY");
  const char *b = std::getenv("FLTK_BACKEND");
  if (w && *w && !(b && std::strcmp(b, "x11") == 0)) return false;
#endif
  return true;
}

int wait_ms() { return static_cast<int>(state().wait * 1000 + 0.5); }

Desktop_Look current() {
  State &s = state();
  // While following: what is applied (a change not yet applied is not
  // told before the windows show it).
  if (s.watcher) return s.applied;
  if (!s.read_once) {
    s.read_once = true;
    Desktop_Watcher w;
    if (w.start(uses_x(), wait_ms())) s.once = w.look();
  }
  return s.once;
}

Fl_SVG_Skin *skin_for(bool dark, bool contrast) {
  using B = Fl_SVG_Skin::Builtin;
  const B b = dark ? (contrast ? B::dark_contrast : B::dark)
                   : (contrast ? B::light_contrast : B::light);
  std::unique_ptr<Fl_SVG_Skin> &p = state().skins[static_cast<int>(b)];
  if (!p) p.reset(new Fl_SVG_Skin(b));
  return p.get();
}

void set_rgb(Fl_Color index, unsigned rgb) {
  Fl::set_color(index, uchar(rgb >> 16), uchar(rgb >> 8), uchar(rgb));
}

void apply(bool force) {
  State &s = state();
  if (!s.watcher) return;
  const Desktop_Look l = s.watcher->look();
  if (!force && s.applied_once && l == s.applied) return;
  const bool accent_changed = !s.applied_once ||
                              l.has_accent != s.applied.has_accent ||
                              (l.has_accent && l.accent != s.applied.accent);
  if (s.parts & Fl_Desktop::skin) {
    Fl_SVG_Skin *sk = skin_for(look_is_dark(l), look_is_high_contrast(l));
    // A new accent over the same skin: the skin's own selection colour
    // comes back with it when the accent goes.
    if (force || sk != Fl_SVG_Skin::applied() || accent_changed) sk->apply();
  }
  if (s.parts & Fl_Desktop::selection) {
    if (l.has_accent)
      set_rgb(FL_SELECTION_COLOR, l.accent);
    else if (!(s.parts & Fl_Desktop::skin))
      set_rgb(FL_SELECTION_COLOR, s.saved_selection >> 8);
  }
  s.applied = l;
  s.applied_once = true;
  ++s.changes;
  Fl::redraw();
  if (s.cb) s.cb(s.cb_data);
}

void on_notify(int, void *) {
  State &s = state();
  if (!s.watcher) return;
  s.watcher->drain();
  apply(false);
}

// FLTK 1.3 reloads its scheme at the first show(): a skin applied before
// is applied again once the event loop runs.
void after_first_show(void *) { apply(true); }

}  // namespace

void Fl_Desktop::follow(int parts) {
  State &s = state();
  parts &= everything;
  if (!s.watcher) {
    std::unique_ptr<Desktop_Watcher> w(new Desktop_Watcher);
    if (!w->start(uses_x(), wait_ms())) return;
    s.watcher = std::move(w);
    s.saved_selection = Fl::get_color(FL_SELECTION_COLOR);
    s.applied_once = false;
    Fl::add_fd(s.watcher->notify_fd(), FL_READ, on_notify);
  }
  s.parts = parts;
  apply(true);
  if (!Fl::first_window()) Fl::add_timeout(0.0, after_first_show);
}

void Fl_Desktop::unfollow() {
  State &s = state();
  if (!s.watcher) return;
  Fl::remove_timeout(after_first_show);
  Fl::remove_fd(s.watcher->notify_fd());
  s.once = s.watcher->look();
  s.read_once = true;
  s.watcher->stop();
  s.watcher.reset();
}

bool Fl_Desktop::following() { return state().watcher != nullptr; }

void Fl_Desktop::callback(Callback *cb, void *data) {
  state().cb = cb;
  state().cb_data = data;
}

bool Fl_Desktop::dark() { return look_is_dark(current()); }

bool Fl_Desktop::high_contrast() { return look_is_high_contrast(current()); }

bool Fl_Desktop::has_accent() { return current().has_accent; }

Fl_Color Fl_Desktop::accent() {
  const Desktop_Look l = current();
  return l.has_accent ? Fl_Color(l.accent << 8) : Fl_Color(0);
}

std::string Fl_Desktop::icon_theme() {
  return environment_theme(current().icon_theme);
}

std::string Fl_Desktop::gtk_theme() { return current().gtk_theme; }

unsigned long Fl_Desktop::changes() { return state().changes; }

int Fl_Desktop::portal_version() {
  State &s = state();
  if (s.watcher) return s.watcher->sources().portal_version;
  return -1;
}

void Fl_Desktop::startup_wait(double seconds) {
  state().wait = seconds < 0 ? 0 : seconds > 1 ? 1 : seconds;
}

double Fl_Desktop::startup_wait() { return state().wait; }

}  // namespace vantrel
