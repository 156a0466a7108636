//
// icon_browser: icons by name from the desktop's icon themes. Tango and
// Adwaita icons from 24 to 256 px, Adwaita's symbolic icons on a dark and
// a light panel (drawn in each panel's label colour), and every Tango icon
// at 48 px in a scrolled grid, parsed only when drawn. Prints how long the
// first full paint took.
//   icon_browser [--exit-after SECONDS]
//

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <Fl_Icon_Theme.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

static std::vector<std::unique_ptr<Fl_Image>> images;  // deleted at exit

// A box showing the image, with the label under it.
static Fl_Box *icon_box(int x, int y, int w, int h, Fl_Image *img,
                        const char *label) {
  Fl_Box *b = new Fl_Box(x, y, w, h);
  b->copy_label(label);
  b->labelsize(11);
  b->align(FL_ALIGN_BOTTOM | FL_ALIGN_INSIDE);
  if (img) {
    images.emplace_back(img);
    b->image(img);
    b->align(FL_ALIGN_IMAGE_OVER_TEXT | FL_ALIGN_BOTTOM | FL_ALIGN_INSIDE);
  }
  return b;
}

// The names of a theme's scalable icons (an icon browser lists what a theme
// has; a program that knows its icons' names just asks for them).
static std::vector<std::string> scalable_names(const char *theme) {
  std::vector<std::string> out;
  std::error_code ec;
  const std::string dir =
      std::string("/usr/share/icons/") + theme + "/scalable";
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.path().extension() == ".svg") out.push_back(e.path().stem());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

static double exit_after = 0;

// Fl::args() offers each argument here first: the program's own options.
// FLTK's (-scheme, -geometry, -bg...) it takes itself.
static int own_arg(int argc, char **argv, int &i) {
  if (std::strcmp(argv[i], "--exit-after") == 0 && i + 1 < argc) {
    exit_after = std::atof(argv[i + 1]);
    i += 2;
    return 2;
  }
  return 0;
}

int main(int argc, char **argv) {
  const auto start = std::chrono::steady_clock::now();
  int i = 1;
  if (!Fl::args(argc, argv, i, own_arg) || i < argc) {
    std::fprintf(
        stderr,
        "usage: icon_browser [--exit-after SECONDS] [FLTK's options]\n%s\n",
        Fl::help);
    return 2;
  }

  Fl_Icon_Theme tango("Tango"), adwaita("Adwaita");
  Fl_Window *window = new Fl_Window(1000, 760, "Icon Browser");

  // Tango and Adwaita by name, 24 to 256 px.
  const int sizes[] = {24, 48, 96, 128, 256};
  int x = 10;
  for (int s : sizes) {
    char label[32];
    std::snprintf(label, sizeof label, "%d px", s);
    icon_box(x, 10, s + 8, s + 20, tango.get("folder", s), label);
    x += s + 12;
  }
  x = 10;
  for (int s : {24, 48, 64, 96}) {
    char label[48];
    std::snprintf(label, sizeof label, "Adwaita %d", s);
    icon_box(x, 290, s + 30, s + 20, adwaita.get("user-trash", s), label);
    x += s + 34;
  }

  // Symbolic icons on a dark and a light panel, in the panel's label
  // colour; the warning icon keeps its warning colour.
  const char *symbolic[] = {
      "go-previous-symbolic",        "go-next-symbolic",
      "document-open-symbolic",      "edit-find-symbolic",
      "user-trash-symbolic",         "dialog-warning-symbolic",
      "preferences-system-symbolic", "mail-mark-important-symbolic"};
  const Fl_Color panel_bg[] = {fl_rgb_color(36, 36, 40),
                               fl_rgb_color(242, 242, 242)};
  const Fl_Color panel_fg[] = {fl_rgb_color(235, 235, 235),
                               fl_rgb_color(46, 52, 54)};
  for (int p = 0; p < 2; ++p) {
    Fl_Box *panel =
        new Fl_Box(FL_FLAT_BOX, 440, 290 + p * 52, 550, 48, nullptr);
    panel->color(panel_bg[p]);
    for (int i = 0; i < 8; ++i) {
      Fl_Box *b =
          new Fl_Box(FL_FLAT_BOX, 448 + i * 66, 298 + p * 52, 32, 32, nullptr);
      b->color(panel_bg[p]);
      b->labelcolor(panel_fg[p]);
      Fl_Image *img = adwaita.get(symbolic[i], 32, b);
      if (img) {
        images.emplace_back(img);
        b->image(img);
      }
    }
  }

  // Every Tango icon at 48 px, made by name; only those in view are
  // parsed and drawn, on worker threads, each shown as soon as it is ready.
  tango.load(vantrel::Fl_SVG_Image::Load::in_background);
  std::vector<vantrel::Fl_SVG_Image *> in_view;
  const std::vector<std::string> names = scalable_names("Tango");
  char heading[96];
  std::snprintf(heading, sizeof heading,
                "All %zu Tango icons at 48 px:", names.size());
  Fl_Box *title = new Fl_Box(10, 400, 980, 20);
  title->copy_label(heading);
  title->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  Fl_Scroll *scroll = new Fl_Scroll(10, 424, 980, 326);
  scroll->box(FL_DOWN_BOX);
  scroll->color(FL_WHITE);
  const int per_row = (980 - 20) / 60;
  for (size_t i = 0; i < names.size(); ++i) {
    const int col = static_cast<int>(i) % per_row;
    const int row = static_cast<int>(i) / per_row;
    Fl_Box *b =
        new Fl_Box(FL_FLAT_BOX, 14 + col * 60, 428 + row * 60, 56, 56, nullptr);
    b->color(FL_WHITE);
    b->tooltip(nullptr);
    Fl_Image *img = tango.get(names[i].c_str(), 48, b);
    if (img) {
      images.emplace_back(img);
      b->image(img);
      auto *svg = dynamic_cast<vantrel::Fl_SVG_Image *>(img);
      if (svg && b->y() < 424 + 326) in_view.push_back(svg);
    }
  }
  scroll->end();
  window->end();
  window->resizable(scroll);
  window->show(argc, argv);
  window->wait_for_expose();
  Fl::flush();
  // The first full paint: every icon in view shown.
  const auto all_shown = [&] {
    for (const vantrel::Fl_SVG_Image *svg : in_view)
      if (svg->has_document() && !svg->rendered()) return false;
    return true;
  };
  while (!all_shown() && Fl::first_window()) Fl::wait(0.001);
  const double ms = std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  std::printf("first paint: %.0f ms for %zu icons by name\n", ms, names.size());
  std::fflush(stdout);
  if (exit_after > 0)
    Fl::add_timeout(
        exit_after, [](void *w) { static_cast<Fl_Window *>(w)->hide(); },
        window);
  const int status = Fl::run();
  delete window;
  images.clear();
  return status;
}
