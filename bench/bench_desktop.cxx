//
// Following the desktop: what follow() costs at start-up (a window shown
// and painted, against the same window without following; with the
// session's bus, with none, with one that never answers), and the time
// from a setting's change to the repainted window (the real portal told by
// `gsettings set`, against applying the same skin directly and painting).
// scripts/bench.sh runs the benchmarks in a private desktop session
// (tests/support/desktop_session.sh): the real portal when installed.
//

#include "bench_support.H"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/x.H>
#include <Fl_Desktop.H>
#include <Fl_SVG_Skin.H>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

using vantrel::Fl_SVG_Skin;

namespace {

Fl_Double_Window *make_window() {
  Fl_Double_Window *win = new Fl_Double_Window(300, 200, "desktop");
  new Fl_Button(10, 10, 80, 26, "Button");
  new Fl_Input(100, 10, 190, 26);
  Fl_Hold_Browser *b = new Fl_Hold_Browser(10, 46, 280, 144);
  for (const char *item : {"One", "Two", "Three"}) b->add(item);
  b->select(2);
  win->end();
  return win;
}

void paint(Fl_Window *win) {
  win->redraw();
  Fl::flush();
  XSync(fl_display, False);
}

// A window shown and painted, following the desktop or not.
bool start(bool follow) {
  std::unique_ptr<Fl_Double_Window> win(make_window());
  if (follow) Fl_Desktop::follow();
  win->show();
  win->wait_for_expose();
  paint(win.get());
  const bool ok = !follow || Fl_Desktop::following();
  if (follow) Fl_Desktop::unfollow();
  Fl_SVG_Skin::restore();
  win->hide();
  Fl::check();
  return ok;
}

// A bus that takes connections and never answers: a socket listening,
// nobody accepting.
struct Hung_Bus {
  std::string path, address;
  int fd = -1;
  Hung_Bus() {
    char dir[] = "/tmp/vantrel-hung-bus.XXXXXX";
    if (!mkdtemp(dir)) return;
    path = std::string(dir) + "/bus";
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        listen(fd, 64) == 0)
      address = "unix:path=" + path;
  }
  ~Hung_Bus() {
    if (fd >= 0) close(fd);
    if (!path.empty()) {
      unlink(path.c_str());
      rmdir(path.substr(0, path.rfind('/')).c_str());
    }
  }
};

// Arg 0: the session as it is (the real portal under scripts/bench.sh);
// 1: no session bus; 2: a bus that never answers.
void BM_DesktopFollowStartup(benchmark::State &state) {
  if (!vb::display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  const char *was = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = was ? was : "";
  Hung_Bus hung;
  if (state.range(0) == 1) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  } else if (state.range(0) == 2) {
    if (hung.address.empty()) {
      state.SkipWithError("could not make a socket");
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", hung.address.c_str(), 1);
  }
  // The portal (when there is one) is started by D-Bus at the first call:
  // a desktop runs it already.
  start(true);
  vb::run_paired(
      state, [] {}, [] { return start(true); }, [] { return start(false); },
      vb::wall_seconds);
  if (was)
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// `gsettings set ... color-scheme VALUE`, or with null `gsettings get`.
bool gsettings(const char *value) {
  const char *argv[] = {"gsettings",
                        value ? "set" : "get",
                        "org.gnome.desktop.interface",
                        "color-scheme",
                        value,
                        nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "gsettings", nullptr, nullptr,
                   const_cast<char **>(argv), environ) != 0)
    return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void BM_DesktopChangeToRepaint(benchmark::State &state) {
  if (!vb::display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  std::unique_ptr<Fl_Double_Window> win(make_window());
  gsettings("default");
  Fl_Desktop::follow();
  win->show();
  win->wait_for_expose();
  const double give_up = vb::wall_seconds() + 20;
  while (Fl_Desktop::portal_version() < 1 && vb::wall_seconds() < give_up)
    Fl::wait(0.01);
  if (Fl_Desktop::portal_version() < 1) {
    Fl_Desktop::unfollow();
    state.SkipWithError(
        "no portal (run under tests/support/desktop_session.sh)");
    return;
  }
  // What the gsettings process alone takes (started, read, ended): the
  // part of the subject that is not the portal's or the library's.
  std::vector<double> alone;
  for (int i = 0; i < 9; ++i) {
    const double t0 = vb::wall_seconds();
    gsettings(nullptr);
    alone.push_back(vb::wall_seconds() - t0);
  }
  Fl_SVG_Skin light(Fl_SVG_Skin::Builtin::light),
      dark(Fl_SVG_Skin::Builtin::dark);
  bool to_dark = true;
  vb::run_paired(
      state, [] {},
      [&] {
        const unsigned long before = Fl_Desktop::changes();
        if (!gsettings(to_dark ? "prefer-dark" : "prefer-light")) return false;
        const double end = vb::wall_seconds() + 5;
        while (Fl_Desktop::changes() == before && vb::wall_seconds() < end)
          Fl::wait(0.001);
        Fl::flush();
        XSync(fl_display, False);
        const bool ok = Fl_Desktop::dark() == to_dark;
        to_dark = !to_dark;
        return ok;
      },
      [&] {
        (to_dark ? dark : light).apply();
        paint(win.get());
        return true;
      },
      vb::wall_seconds);
  state.counters["gsettings_alone"] = vb::median(alone);
  Fl_Desktop::unfollow();
  Fl_SVG_Skin::restore();
  win->hide();
  Fl::check();
}

}  // namespace

BENCHMARK(BM_DesktopFollowStartup)
    ->Apply(vb::paired_setup)
    ->Iterations(20)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2);
BENCHMARK(BM_DesktopChangeToRepaint)->Apply(vb::paired_setup)->Iterations(10);
