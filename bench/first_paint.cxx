//
// A program's start up to the first paint of a window of icons: a toolbar
// of 50 buttons with 24 px icons, or a scrolled grid of every icon at
// 48 px, the icons from SVG files (Fl_SVG_Image, loaded at once) or PNG
// files (Fl_PNG_Image). vantrel_bench runs it in fresh processes, with the
// raster cache cold, warm or off, to time what the cache saves at start-up.
//
//   vantrel_first_paint toolbar|grid svg|png LIST
//   vantrel_first_paint background LIMIT LIST SLOW|-
//
// LIST is a file naming one icon file a line. The results are printed as
// "key=value" lines: the seconds from main() to the end of the first paint
// (start_to_paint) and from the first icon made to then (icons_to_paint),
// the processor time of the latter, all threads (icons_cpu), the documents
// parsed, and the icons in view that showed pixels. The exit
// status is 0 when every icon in view was drawn, 1 when one was not, 2 on
// a usage error.
//
// "background" shows the documents of the file SLOW (none for "-"), then
// the icons of LIST, all 24 px, loaded in the background under a time
// limit of LIMIT seconds, and runs FLTK's loop until every icon shows:
// icons_to_paint is the time from the first image made to then,
// longest_draw the longest one draw() of an image took, painted_at the
// monotonic clock then (the caller times the exit from it), and the
// program returns from main() at once.
//

#include "Fl_SVG_Image.H"
#include "document/parsed.H"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor time the process has used so far, all its threads.
double cpu() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// An image that keeps the time its longest draw took.
class Timed_Image : public vantrel::Fl_SVG_Image {
public:
  using vantrel::Fl_SVG_Image::draw;
  using vantrel::Fl_SVG_Image::Fl_SVG_Image;
  static double longest;
  void draw(int X, int Y, int W, int H, int cx, int cy) override {
    const double t0 = now();
    vantrel::Fl_SVG_Image::draw(X, Y, W, H, cx, cy);
    longest = std::max(longest, now() - t0);
  }
};
double Timed_Image::longest = 0;

std::vector<std::string> read_list(const char *path) {
  std::vector<std::string> files;
  std::ifstream list(path);
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) files.push_back(line);
  return files;
}

int background(int argc, char **argv) {
  if (argc != 5) return 2;
  const double limit = std::atof(argv[2]);
  const std::vector<std::string> icons = read_list(argv[3]);
  const std::vector<std::string> slow = std::strcmp(argv[4], "-") == 0
                                            ? std::vector<std::string>()
                                            : read_list(argv[4]);
  if (icons.empty() || limit <= 0) return 2;
  vantrel::Fl_SVG_Image::isolation_limits(limit, 0);
  fl_open_display();
  const double icons_start = now();
  std::vector<std::string> files(slow);
  files.insert(files.end(), icons.begin(), icons.end());
  const int columns = 25, cell = 30;
  const int rows = (static_cast<int>(files.size()) + columns - 1) / columns;
  std::vector<std::unique_ptr<Timed_Image>> images;
  Fl_Window win(columns * cell, rows * cell, "background");
  for (size_t i = 0; i < files.size(); ++i) {
    images.emplace_back(
        new Timed_Image(files[i].c_str(), 24, 24, FL_BACKGROUND_COLOR,
                        vantrel::Fl_SVG_Image::Load::in_background));
    const int col = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    Fl_Button *b = new Fl_Button(col * cell, row * cell, cell, cell);
    b->box(FL_FLAT_BOX);
    b->image(images.back().get());
  }
  win.end();
  win.show();
  const auto shown = [&] {
    for (size_t i = slow.size(); i < images.size(); ++i)
      if (!images[i]->rendered()) return false;
    return true;
  };
  const double give_up = now() + 600;
  while (!shown() && now() < give_up) Fl::wait(0.001);
  Fl::flush();
  XSync(fl_display, False);
  const double painted = now();
  size_t failed = 0;
  for (size_t i = 0; i < slow.size(); ++i) failed += !images[i]->has_document();
  std::printf("icons_to_paint=%.6f\nlongest_draw=%.6f\npainted_at=%.6f\n"
              "slow=%zu\nslow_failed=%zu\n",
              painted - icons_start, Timed_Image::longest, painted, slow.size(),
              failed);
  std::fflush(stdout);
  win.hide();
  return shown() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  const double start = now();
  if (argc >= 2 && std::strcmp(argv[1], "background") == 0)
    return background(argc, argv);
  if (argc != 4) return 2;
  const bool grid = std::strcmp(argv[1], "grid") == 0;
  const bool svg = std::strcmp(argv[2], "svg") == 0;
  std::vector<std::string> files;
  std::ifstream list(argv[3]);
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) files.push_back(line);
  if (files.empty()) return 2;
  fl_open_display();

  const double icons_start = now(), icons_cpu = cpu();
  const int side = grid ? 48 : 24, cell = grid ? 56 : 30;
  const int columns = grid ? 14 : 25;
  const int win_w = columns * cell + (grid ? 20 : 0);
  const int win_h = grid ? 600 : 2 * cell;
  std::vector<std::unique_ptr<Fl_Image>> images;
  Fl_Window win(win_w, win_h, "icons");
  Fl_Scroll *scroll = grid ? new Fl_Scroll(0, 0, win_w, win_h) : nullptr;
  for (size_t i = 0; i < files.size(); ++i) {
    if (svg)
      images.emplace_back(new vantrel::Fl_SVG_Image(files[i].c_str(), side,
                                                    side, FL_BACKGROUND_COLOR));
    else
      images.emplace_back(new Fl_PNG_Image(files[i].c_str()));
    const int col = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    Fl_Button *b = new Fl_Button(col * cell, row * cell, cell, cell);
    b->box(FL_FLAT_BOX);
    b->image(images.back().get());
  }
  if (scroll) scroll->end();
  win.end();
  win.show();
  win.wait_for_expose();
  Fl::flush();
  XSync(fl_display, False);
  const double painted = now(), painted_cpu = cpu();

  // Every icon in view shows pixels.
  const size_t in_view =
      static_cast<size_t>(columns) * static_cast<size_t>(win_h / cell + 1);
  size_t shown = 0;
  for (size_t i = 0; i < in_view && i < images.size(); ++i) {
    auto *s = dynamic_cast<vantrel::Fl_SVG_Image *>(images[i].get());
    shown += s ? s->rendered() : images[i]->w() == side && images[i]->d() > 0;
  }
  const size_t expected = std::min(in_view, images.size());
  std::printf("start_to_paint=%.6f\nicons_to_paint=%.6f\n"
              "icons_cpu=%.6f\nparses=%lu\nicons=%zu\nshown=%zu\n",
              painted - start, painted - icons_start, painted_cpu - icons_cpu,
              vantrel::Parsed::parse_count(), images.size(), shown);
  win.hide();
  return shown == expected ? 0 : 1;
}
