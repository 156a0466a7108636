//
// Images loaded on worker threads (Fl_SVG_Image::Load::in_background): a
// window's first paint shows nothing where they are, then each appears as
// its pixels are ready, the same pixels as an image loaded at once, in
// every kind of window; failures, images deleted or restyled while their
// load runs, drawing elsewhere than into a window, and documents that keep
// a worker busy past the time limit. Also, as this file runs on a scaled
// screen too: a render that fails there keeps the image's size in units.
//

#include "support/files.H"
#include "support/x11.H"

#include "Fl_SVG_Image.H"
#include "document/parsed.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Overlay_Window.H>
#include <FL/Fl_Window.H>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using vantrel::Fl_SVG_Image;
using Load = Fl_SVG_Image::Load;

// A 24 x 24 document: a disc of the given colour on a transparent ground.
std::string disc(unsigned rgb) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%06x", rgb & 0xffffff);
  return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='24' "
                     "height='24'><circle cx='12' cy='12' r='10' fill='") +
         colour + "'/></svg>";
}

// Runs FLTK's loop until done() holds or 20 seconds pass.
template <class Done> bool wait_until(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.005);
  }
  Fl::flush();
  return true;
}

// Boxes in a row, each showing one image.
struct Row {
  Fl_Window win;
  std::vector<Fl_Box *> boxes;
  explicit Row(int n) : win(n * 30 + 10, 40, "background") {
    win.color(FL_WHITE);
    for (int i = 0; i < n; ++i)
      boxes.push_back(new Fl_Box(FL_NO_BOX, 10 + 30 * i, 8, 24, 24, nullptr));
    win.end();
  }
};

TEST(BackgroundLoad, FirstPaintShowsNothingThenEachImageAsItsPixelsAreReady) {
  vt::open_display();
  const int n = 16;
  std::vector<std::unique_ptr<vt::TempFile>> files;
  std::vector<std::unique_ptr<Fl_SVG_Image>> images;
  Row row(n);
  vt::show_and_wait(row.win);
  for (int i = 0; i < n; ++i) {
    files.push_back(
        std::make_unique<vt::TempFile>(disc(0x102030u * (i + 1) + 0x400000u)));
    images.push_back(std::make_unique<Fl_SVG_Image>(
        files.back()->path(), 24, 24, FL_WHITE, Load::in_background));
    row.boxes[i]->image(images.back().get());
  }
  // The first paint with the images, without running FLTK's loop (whose
  // timeout would let a second paint take the workers' results): it handed
  // every image to the workers and drew nothing.
  row.win.redraw();
  Fl::flush();
  const vt::Capture first = vt::read_window(row.win, 0, 0, row.win.w(), 40);
  int drawn = 0;
  for (size_t i = 0; i < first.rgb.size(); ++i) drawn += first.rgb[i] != 255;
  EXPECT_EQ(drawn, 0);
  for (const auto &img : images) EXPECT_FALSE(img->rendered());

  // Each is shown once ready, without anything but FLTK's loop running.
  ASSERT_TRUE(wait_until([&] {
    for (const auto &img : images)
      if (!img->rendered()) return false;
    return true;
  }));
  const vt::Capture later = vt::read_window(row.win, 0, 0, row.win.w(), 40);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    Fl_SVG_Image now(files[i]->path(), 24, 24, FL_WHITE);
    const vt::Capture want = vt::draw_offscreen(now, 24, 24);
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        for (int k = 0; k < 3; ++k)
          wrong += std::abs(int(later.at(10 + 30 * i + x, 8 + y)[k]) -
                            int(want.at(x, y)[k])) > 2;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(images[i]->pt_width(), 24);
  }
  row.win.hide();
}

TEST(BackgroundLoad, FailuresShowThePlaceholderOnceTheWorkersGiveUp) {
  vt::open_display();
  vt::TempFile broken("<svg xmlns='http://www.w3.org/2000/svg'");
  vt::TempFile text("plain text, not a document");
  const struct {
    const char *path;
    int fail;
  } cases[] = {
      {broken.path(), int(Fl_Image::ERR_FORMAT)},
      {text.path(), int(Fl_Image::ERR_FORMAT)},
      {"/nonexistent/icon.svg", int(Fl_Image::ERR_FILE_ACCESS)},
  };
  Row row(3);
  std::vector<std::unique_ptr<Fl_SVG_Image>> images;
  for (int i = 0; i < 3; ++i) {
    images.push_back(std::make_unique<Fl_SVG_Image>(
        cases[i].path, 24, 24, FL_WHITE, Load::in_background));
    row.boxes[i]->image(images.back().get());
  }
  vt::show_and_wait(row.win);
  ASSERT_TRUE(wait_until([&] {
    for (const auto &img : images)
      if (img->has_document()) return false;
    return true;
  }));
  const vt::Capture shot = vt::read_window(row.win, 0, 0, row.win.w(), 40);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(images[i]->fail(), cases[i].fail);
    // The placeholder's black outline, at the image's corner.
    EXPECT_TRUE(shot.is(10 + 30 * i, 8, 0, 0, 0));
    EXPECT_TRUE(shot.is(10 + 30 * i + 23, 8 + 23, 0, 0, 0));
  }
  row.win.hide();
}

TEST(BackgroundLoad, ImagesDeletedOrRestyledWhileTheirLoadRuns) {
  vt::open_display();
  vt::TempFile file(disc(0xff0000));
  const int n = 40;
  Row row(n);
  std::vector<std::unique_ptr<Fl_SVG_Image>> images;
  for (int i = 0; i < n; ++i) {
    images.push_back(std::make_unique<Fl_SVG_Image>(
        file.path(), 24, 24, FL_WHITE, Load::in_background));
    row.boxes[i]->image(images.back().get());
  }
  vt::show_and_wait(row.win);
  // Restyled: the load under the former stylesheet is forgotten.
  images[0]->stylesheet("circle { fill: #0000ff }");
  // Deleted: the workers' results go nowhere.
  for (int i = 1; i < n; ++i) {
    row.boxes[i]->image(nullptr);
    images[i].reset();
  }
  row.win.redraw();
  ASSERT_TRUE(wait_until([&] { return images[0]->rendered(); }));
  EXPECT_STREQ(images[0]->stylesheet(), "circle { fill: #0000ff }");
  const vt::Capture shot = vt::read_window(row.win, 10, 8, 24, 24);
  EXPECT_TRUE(shot.is(12, 12, 0, 0, 255));
  row.win.hide();
}

TEST(BackgroundLoad, OffscreenDrawsAndCopiesLoadAtOnce) {
  vt::open_display();
  vt::TempFile file(disc(0x00ff00));
  Fl_SVG_Image drawn(file.path(), 24, 24, FL_WHITE, Load::in_background);
  EXPECT_TRUE(vt::draw_offscreen(drawn, 24, 24).is(12, 12, 0, 255, 0));
  EXPECT_TRUE(drawn.rendered());

  Fl_SVG_Image copied(file.path(), 24, 24, FL_WHITE, Load::in_background);
  std::unique_ptr<Fl_Image> copy(copied.copy(12, 12));
  ASSERT_NE(copy->data(), nullptr);
  const unsigned char *centre =
      reinterpret_cast<const unsigned char *>(copy->data()[0]) +
      (6 * 12 + 6) * 4;
  EXPECT_EQ(centre[0], 0);
  EXPECT_EQ(centre[1], 255);
  EXPECT_EQ(centre[3], 255);
}

// Isolated images are loaded by the helper, one at a time, as when_drawn
// images are: their first paint in a window shows them.
TEST(BackgroundLoad, IsolatedImagesLoadThroughTheHelperWhenDrawn) {
  vt::open_display();
  vt::TempFile file(disc(0x0000ff));
  if (!Fl_SVG_Image::isolation(true)) GTEST_SKIP() << "built without isolation";
  Fl_SVG_Image img(file.path(), 24, 24, FL_WHITE, Load::in_background);
  Fl_SVG_Image::isolation(false);
  Row row(1);
  vt::show_and_wait(row.win);
  row.boxes[0]->image(&img);
  row.win.redraw();
  Fl::flush();
  EXPECT_TRUE(img.isolated());
  EXPECT_TRUE(img.rendered());
  EXPECT_TRUE(vt::read_window(row.win, 10, 8, 24, 24).is(12, 12, 0, 0, 255));
  row.win.hide();
}

// --- every kind of window ---------------------------------------------------

// A window of some kind showing n images in a row, 24 x 24 units each, at
// (10 + 30 i, 8).
struct Host {
  std::unique_ptr<Fl_Window> window;
  std::function<void(int, Fl_Image *)> image;
  Fl_Window *inner = nullptr;  // a subwindow holding the images
  // Everything redrawn: a window's redraw() leaves its subwindows alone.
  void redraw() {
    window->redraw();
    if (inner) inner->redraw();
  }
};

// Boxes showing the images, in parent.
std::function<void(int, Fl_Image *)> boxes_in(Fl_Group &parent, int n, int dx,
                                              int dy) {
  std::vector<Fl_Box *> boxes;
  parent.begin();
  for (int i = 0; i < n; ++i)
    boxes.push_back(
        new Fl_Box(FL_NO_BOX, 10 + 30 * i - dx, 8 - dy, 24, 24, nullptr));
  parent.end();
  return [boxes](int i, Fl_Image *img) { boxes[i]->image(img); };
}

template <class W> Host plain_host(int n) {
  Host host;
  host.window = std::make_unique<W>(n * 30 + 10, 40, "background");
  host.window->end();
  host.image = boxes_in(*host.window, n, 0, 0);
  return host;
}

// The images drawn by draw_overlay() (none unless given).
class Overlay_Images : public Fl_Overlay_Window {
public:
  std::vector<Fl_Image *> images;
  Overlay_Images(int W, int H, const char *l) : Fl_Overlay_Window(W, H, l) {}
  void draw_overlay() override {
    for (size_t i = 0; i < images.size(); ++i)
      if (images[i]) images[i]->draw(10 + 30 * int(i), 8, 24, 24);
  }
};

Host overlay_host(int n) {
  Host host;
  auto *win = new Overlay_Images(n * 30 + 10, 40, "overlay");
  win->end();
  win->images.resize(n);
  host.window.reset(win);
  host.image = [win](int i, Fl_Image *img) {
    win->images[i] = img;
    win->redraw_overlay();
  };
  return host;
}

// A subwindow covering the row, inside a double-buffered window.
Host subwindow_host(int n) {
  Host host;
  host.window = std::make_unique<Fl_Double_Window>(n * 30 + 10, 40, "outer");
  auto *sub = new Fl_Window(5, 4, n * 30, 32);
  sub->color(FL_WHITE);
  sub->end();
  host.window->end();
  host.inner = sub;
  host.image = boxes_in(*sub, n, 5, 4);
  return host;
}

// The window's device pixels (0xRRGGBB), read from the X server: on a
// scaled screen (FLTK 1.4) there are more of them than units.
struct Device {
  int w = 0, h = 0;
  std::vector<unsigned long> px;
  unsigned long at(int x, int y) const { return px[size_t(y) * w + x]; }
};

Device device_pixels(Fl_Window &win) {
  Fl::flush();
  XSync(fl_display, False);
  Device d;
  XWindowAttributes a;
  if (!XGetWindowAttributes(fl_display, fl_xid(&win), &a)) return d;
  XImage *xi = XGetImage(fl_display, fl_xid(&win), 0, 0, a.width, a.height,
                         AllPlanes, ZPixmap);
  if (!xi) return d;
  d.w = a.width;
  d.h = a.height;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      d.px.push_back(XGetPixel(xi, x, y) & 0xffffff);
  XDestroyImage(xi);
  return d;
}

// How many pixels of a and b differ by more than 2 in a channel.
int differing(const Device &a, const Device &b) {
  if (a.w != b.w || a.h != b.h) return -1;
  int n = 0;
  for (size_t i = 0; i < a.px.size(); ++i)
    for (int k = 0; k < 24; k += 8)
      if (std::abs(int((a.px[i] >> k) & 0xff) - int((b.px[i] >> k) & 0xff)) >
          2) {
        ++n;
        break;
      }
  return n;
}

TEST(WindowKinds, ImagesLoadInTheBackgroundInEveryKindOfWindow) {
  vt::open_display();
  const int n = 6;
  const struct {
    const char *name;
    Host (*make)(int);
  } kinds[] = {
      {"Fl_Window", plain_host<Fl_Window>},
      {"Fl_Double_Window", plain_host<Fl_Double_Window>},
      {"Fl_Overlay_Window", plain_host<Overlay_Images>},
      {"Fl_Overlay_Window's overlay", overlay_host},
      {"Fl_Window in an Fl_Double_Window", subwindow_host},
  };
  std::vector<std::unique_ptr<vt::TempFile>> files;
  for (int i = 0; i < n; ++i)
    files.push_back(
        std::make_unique<vt::TempFile>(disc(0x2040a0u + 0x301000u * i)));
  for (const auto &kind : kinds) {
    SCOPED_TRACE(kind.name);
    Host host = kind.make(n);
    host.window->color(FL_WHITE);
    vt::show_and_wait(*host.window);
    const Device blank = device_pixels(*host.window);
    ASSERT_FALSE(blank.px.empty());

    std::vector<std::unique_ptr<Fl_SVG_Image>> later, now;
    for (int i = 0; i < n; ++i) {
      later.push_back(std::make_unique<Fl_SVG_Image>(
          files[i]->path(), 24, 24, FL_WHITE, Load::in_background));
      now.push_back(
          std::make_unique<Fl_SVG_Image>(files[i]->path(), 24, 24, FL_WHITE));
      host.image(i, later.back().get());
    }
    // The first paint hands every image to the workers and draws none.
    host.redraw();
    EXPECT_EQ(differing(device_pixels(*host.window), blank), 0);
    for (const auto &img : later) EXPECT_FALSE(img->rendered());

    // Each is shown once ready, as the same image loaded at once shows.
    bool ok = wait_until([&] {
      for (const auto &img : later)
        if (!img->rendered()) return false;
      return true;
    });
    ASSERT_TRUE(ok);
    const Device shown = device_pixels(*host.window);
    for (int i = 0; i < n; ++i) host.image(i, now[i].get());
    host.redraw();
    const Device want = device_pixels(*host.window);
    EXPECT_GT(differing(want, blank), n * 100);
    EXPECT_EQ(differing(shown, want), 0);
    host.window->hide();
    Fl::check();
  }
}

// --- documents that take too long
// ---------------------------------------------

// A document whose own stylesheet keeps librsvg busy: every one of n rules
// is matched against every one of n elements (n = 20000: some ten seconds
// to minutes, depending on the machine; n = 5000: more than half a second,
// in some 8 MB). salt makes each text distinct.
std::string slow_document(int salt, int n = 20000) {
  std::string doc = "<svg xmlns='http://www.w3.org/2000/svg' width='24' "
                    "height='24'><style>";
  for (int i = 0; i < n; ++i) doc += "rect:not(.c" + std::to_string(i) + "){}";
  doc += "</style><!-- " + std::to_string(salt) + " -->";
  for (int i = 0; i < n; ++i) doc += "<rect/>";
  return doc + "</svg>";
}

// Run only as the child process of the test below (VANTREL_STUCK_CHILD set):
// two documents that keep both workers of a two-processor machine busy far
// past the time limit, and innocent ones, in a double-buffered window.
TEST(SlowDocuments, Child) {
  if (!std::getenv("VANTREL_STUCK_CHILD"))
    GTEST_SKIP()
        << "the child process of SlowDocuments.FailAndFreeTheirWorkers";
  vt::open_display();
  Fl_SVG_Image::isolation_limits(0.5, 0);
  const int slow = 2, innocent = 12, n = slow + innocent;
  std::vector<std::unique_ptr<vt::TempFile>> files;
  for (int i = 0; i < n; ++i)
    files.push_back(std::make_unique<vt::TempFile>(
        i < slow ? slow_document(i) : disc(0x103050u * (i + 1))));
  Host host = plain_host<Fl_Double_Window>(n);
  host.window->color(FL_WHITE);
  vt::show_and_wait(*host.window);
  std::vector<std::unique_ptr<Fl_SVG_Image>> images;
  for (int i = 0; i < n; ++i) {
    images.push_back(std::make_unique<Fl_SVG_Image>(
        files[i]->path(), 24, 24, FL_WHITE, Load::in_background));
    host.image(i, images.back().get());
  }
  host.window->redraw();
  ASSERT_TRUE(wait_until([&] {
    for (int i = 0; i < n; ++i)
      if (i < slow ? images[i]->has_document() : !images[i]->rendered())
        return false;
    return true;
  }));
  for (int i = 0; i < slow; ++i)
    EXPECT_EQ(images[i]->fail(), int(Fl_Image::ERR_FORMAT));
  const vt::Capture shot =
      vt::read_window(*host.window, 0, 0, host.window->w(), 40);
  for (int i = slow; i < n; ++i) {
    SCOPED_TRACE(i);
    Fl_SVG_Image now(files[i]->path(), 24, 24, FL_WHITE);
    const vt::Capture want = vt::draw_offscreen(now, 24, 24);
    EXPECT_TRUE(shot.is(10 + 30 * i + 12, 8 + 12, want.at(12, 12)[0],
                        want.at(12, 12)[1], want.at(12, 12)[2]));
  }
  // The placeholder where each slow document was.
  for (int i = 0; i < slow; ++i) EXPECT_TRUE(shot.is(10 + 30 * i, 8, 0, 0, 0));
  host.window->hide();
  // Returning from main now ends the process while both slow documents
  // still keep their threads busy.
}

// Runs this program's test filter in a child process with the variable
// VANTREL_STUCK_CHILD set, and waits for it to end, killing it after
// bound: an empty string when it ended with status 0, else what it did.
std::string child_outcome(const char *filter, std::chrono::seconds bound) {
  // This program's path (under valgrind, /proc/self/exe itself is
  // valgrind's).
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return "no path";
  std::string arg = std::string("--gtest_filter=") + filter;
  char *argv[] = {self, &arg[0], nullptr};
  setenv("VANTREL_STUCK_CHILD", "1", 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self, nullptr, nullptr, argv, environ);
  unsetenv("VANTREL_STUCK_CHILD");
  if (spawned != 0) return "not started";
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + bound;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < end)
    usleep(20000);
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return "the child never ended";
  }
  if (!WIFEXITED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0)
    return "exit status " + std::to_string(WEXITSTATUS(status));
  return "";
}

TEST(SlowDocuments, FailAndFreeTheirWorkersAndTheProgramStillEnds) {
  if (std::getenv("VANTREL_STUCK_CHILD")) GTEST_SKIP() << "in the child";
  // Each slow document alone takes seconds to minutes: a child that waited
  // for them would outlive this generous bound, and be killed.
  EXPECT_EQ(child_outcome("SlowDocuments.Child", std::chrono::seconds(120)),
            "");
}

// An image that keeps the time its longest draw took.
class Timed_Image : public Fl_SVG_Image {
public:
  using Fl_SVG_Image::draw;
  using Fl_SVG_Image::Fl_SVG_Image;
  static double longest;
  void draw(int X, int Y, int W, int H, int cx, int cy) override {
    const auto start = std::chrono::steady_clock::now();
    Fl_SVG_Image::draw(X, Y, W, H, cx, cy);
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    longest = std::max(longest, took.count());
  }
};
double Timed_Image::longest = 0;

// Run only as the child process of the test below: more slow documents
// than the workers and the threads left behind with them ever numbered,
// drawn before 100 innocent ones, in a double-buffered window of a grid.
TEST(ManySlowDocuments, Child) {
  if (!std::getenv("VANTREL_STUCK_CHILD"))
    GTEST_SKIP() << "the child process of ManySlowDocuments.NeverHoldADraw";
  vt::open_display();
  const double limit = 0.25;
  Fl_SVG_Image::isolation_limits(limit, 0);
  const int slow =
      std::max(100, 4 * static_cast<int>(std::thread::hardware_concurrency()));
  const int innocent = 100, n = slow + innocent, columns = 25;
  std::vector<std::unique_ptr<vt::TempFile>> files;
  for (int i = 0; i < n; ++i)
    files.push_back(std::make_unique<vt::TempFile>(
        i < slow ? slow_document(i, 5000) : disc(0x010305u * (i + 1))));
  Fl_Double_Window win(columns * 30 + 10, (n + columns - 1) / columns * 30 + 10,
                       "slow");
  win.color(FL_WHITE);
  std::vector<Fl_Box *> boxes;
  for (int i = 0; i < n; ++i)
    boxes.push_back(new Fl_Box(FL_NO_BOX, 10 + 30 * (i % columns),
                               8 + 30 * (i / columns), 24, 24, nullptr));
  win.end();
  vt::show_and_wait(win);
  std::vector<std::unique_ptr<Timed_Image>> images;
  for (int i = 0; i < n; ++i) {
    images.push_back(std::make_unique<Timed_Image>(
        files[i]->path(), 24, 24, FL_WHITE, Load::in_background));
    boxes[i]->image(images.back().get());
  }
  win.redraw();
  // Every slow document failed and every innocent one is shown, however
  // long that takes (one time limit per round of workers).
  const auto settled = [&] {
    for (int i = 0; i < n; ++i)
      if (i < slow ? images[i]->has_document() : !images[i]->rendered())
        return false;
    return true;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!settled() && std::chrono::steady_clock::now() < end) Fl::wait(0.005);
  Fl::flush();
  int slow_left = 0, innocent_left = 0, innocent_failed = 0;
  for (int i = 0; i < n; ++i) {
    if (i < slow ? images[i]->has_document() : !images[i]->rendered())
      ++(i < slow ? slow_left : innocent_left);
    innocent_failed += i >= slow && images[i]->fail() != 0;
  }
  ASSERT_TRUE(settled()) << slow_left << " slow documents not failed, "
                         << innocent_left << " innocent ones not shown, "
                         << innocent_failed << " failed";
  // No draw waited for a document.
  EXPECT_LT(Timed_Image::longest, limit);
  for (int i = 0; i < slow; ++i)
    EXPECT_EQ(images[i]->fail(), int(Fl_Image::ERR_FORMAT));
  const vt::Capture shot = vt::read_window(win, 0, 0, win.w(), win.h());
  for (int i = slow; i < n; ++i) {
    SCOPED_TRACE(i);
    Fl_SVG_Image now(files[i]->path(), 24, 24, FL_WHITE);
    const vt::Capture want = vt::draw_offscreen(now, 24, 24);
    EXPECT_TRUE(shot.is(10 + 30 * (i % columns) + 12,
                        8 + 30 * (i / columns) + 12, want.at(12, 12)[0],
                        want.at(12, 12)[1], want.at(12, 12)[2]));
  }

  // A source known to be slow is not parsed again, while the limit stays:
  // not by a worker (drawn into the window), not here (drawn offscreen,
  // copied).
  const unsigned long parses = vantrel::Parsed::parse_count();
  Fl_SVG_Image offscreen(files[0]->path(), 24, 24, FL_WHITE,
                         Load::in_background);
  vt::draw_offscreen(offscreen, 24, 24);
  EXPECT_EQ(offscreen.fail(), int(Fl_Image::ERR_FORMAT));
  Fl_SVG_Image copied(files[1]->path(), 24, 24, FL_WHITE, Load::in_background);
  std::unique_ptr<Fl_Image> copy(copied.copy(24, 24));
  EXPECT_EQ(copy->fail(), int(Fl_Image::ERR_FORMAT));
  Timed_Image again(files[2]->path(), 24, 24, FL_WHITE, Load::in_background);
  boxes[0]->image(&again);
  win.redraw();
  const auto failed = [&] { return !again.has_document(); };
  while (!failed() && std::chrono::steady_clock::now() < end) Fl::wait(0.005);
  EXPECT_EQ(again.fail(), int(Fl_Image::ERR_FORMAT));
  EXPECT_EQ(vantrel::Parsed::parse_count(), parses);
  EXPECT_LT(Timed_Image::longest, limit);
  boxes[0]->image(nullptr);
  win.hide();
  // Returning from main ends the process while threads left behind still
  // parse slow documents.
}

TEST(ManySlowDocuments, NeverHoldADrawAndTheProgramStillEnds) {
  if (std::getenv("VANTREL_STUCK_CHILD")) GTEST_SKIP() << "in the child";
  EXPECT_EQ(child_outcome("ManySlowDocuments.Child", std::chrono::seconds(150)),
            "");
}

// --- a render that fails on a scaled screen
// --------------------------------------

// With FLTK 1.4 at FLTK_SCALING_FACTOR=2 a render is asked for in device
// pixels: one that fails (here, refused by the pixel limit) keeps w() and
// h() in units, so an image label draws the same placeholder every time.
TEST(FailedRender, KeepsTheImageSizeInUnits) {
  vt::open_display();
  vt::TempFile file(disc(0xff0000));
  Fl_SVG_Image img(file.path(), 24, 24, FL_WHITE);
  ASSERT_TRUE(img.has_document());
  Host host = plain_host<Fl_Window>(1);
  host.window->color(FL_WHITE);
  host.image(0, &img);
  const size_t limit = Fl_SVG_Image::max_pixels();
  Fl_SVG_Image::max_pixels(1);
  vt::show_and_wait(*host.window);
  Device first;
  for (int draw = 0; draw < 3; ++draw) {
    SCOPED_TRACE(draw);
    host.window->redraw();
    const Device d = device_pixels(*host.window);
    EXPECT_EQ(img.w(), 24);
    EXPECT_EQ(img.h(), 24);
    EXPECT_FALSE(img.rendered());
    if (draw == 0)
      first = d;
    else
      EXPECT_EQ(differing(d, first), 0);
  }
  Fl_SVG_Image::max_pixels(limit);
  // The placeholder's outline: its corners where the image's are, 24 units
  // apart, at the screen's scale.
  const double s = double(first.w) / host.window->w();
  const int x0 = int(10 * s), y0 = int(8 * s);
  const int x1 = int(34 * s) - 1, y1 = int(32 * s) - 1;
  ASSERT_FALSE(first.px.empty());
  EXPECT_EQ(first.at(x0, y0), 0u);
  EXPECT_EQ(first.at(x1, y1), 0u);
  EXPECT_EQ(first.at(x1 + int(s) + 1, y1), 0xffffffu);
  host.window->hide();
}

}  // namespace
