//
// toolbar: two toolbars of icon buttons cut from one sprite sheet,
// toolbar.svg, and styled for a dark and for a light background.
//
//   toolbar [--exit-after SECONDS] [SHEET]
//
// Each icon of the sheet is a group with an id, drawn in currentColor; a
// face is the sheet with element(id) to cut out the icon and stylesheet()
// to colour it. A click prints the toolbar and the icon ("dark save") and
// shows it in the status line. With --exit-after the window closes by
// itself after that many seconds. SHEET defaults to the toolbar.svg beside
// this file (the build passes its path in TOOLBAR_SHEET).
//

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <Fl_SVG_Button.H>
#include <Fl_SVG_Image.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef TOOLBAR_SHEET
#define TOOLBAR_SHEET "toolbar.svg"
#endif

// The ids of the icons in the sheet, in toolbar order.
static const char *const icon_ids[] = {"new", "open", "save",
                                       "cut", "copy", "paste"};
static const int icon_count = sizeof icon_ids / sizeof icon_ids[0];

// A theme: the toolbar's colours and a stylesheet for each face.
struct Theme {
  const char *name;
  Fl_Color background;  // the toolbar, and the button's box
  Fl_Color pressed;     // the button's box while pressed
  Fl_Color text;        // the toolbar's label
  const char *up_css;
  const char *hover_css;
  const char *down_css;
};

static const Theme themes[] = {
    {"dark", fl_rgb_color(0x2b, 0x2b, 0x2b), fl_rgb_color(0x1e, 0x3a, 0x52),
     fl_rgb_color(0x9e, 0x9e, 0x9e), "svg { color: #e0e0e0 }",
     "svg { color: #4fc3f7 }", "svg { color: #ffffff }"},
    {"light", fl_rgb_color(0xf2, 0xf2, 0xf2), fl_rgb_color(0xd0, 0xdc, 0xf0),
     fl_rgb_color(0x61, 0x61, 0x61), "svg { color: #37474f }",
     "svg { color: #1565c0 }", "svg { color: #0d47a1 }"},
};

// Icons are drawn at the sheet's 24 x 24; a button shows its face 3 pixels
// narrower and lower than itself.
static const int button_side = 27;
static const int gap = 4;
static const int bar_height = button_side + 2 * 6;

static Fl_Box *status;

// One icon of the sheet, styled; null when the sheet or the icon is missing.
static vantrel::Fl_SVG_Image *icon(const char *sheet, const char *id,
                                   const char *css, Fl_Color background) {
  vantrel::Fl_SVG_Image *img =
      new vantrel::Fl_SVG_Image(sheet, 0, 0, background);
  if (img->element(id) != 0 || img->stylesheet(css) != 0) {
    delete img;
    return nullptr;
  }
  return img;
}

// data: what the button reports, "theme id".
static void clicked_cb(Fl_Widget *, void *data) {
  const std::string &text = *static_cast<std::string *>(data);
  std::puts(text.c_str());
  std::fflush(stdout);
  status->copy_label(("Clicked: " + text).c_str());
}

// A toolbar at y: its background, one button per icon, and its name.
static bool add_toolbar(const char *sheet, const Theme &theme, int y, int W,
                        std::string *clicks) {
  Fl_Group *bar = new Fl_Group(0, y, W, bar_height);
  bar->box(FL_FLAT_BOX);
  bar->color(theme.background);
  int x = 8;
  for (int i = 0; i < icon_count; ++i) {
    vantrel::Fl_SVG_Image *up =
        icon(sheet, icon_ids[i], theme.up_css, theme.background);
    vantrel::Fl_SVG_Image *hover =
        icon(sheet, icon_ids[i], theme.hover_css, theme.background);
    vantrel::Fl_SVG_Image *down =
        icon(sheet, icon_ids[i], theme.down_css, theme.pressed);
    if (!up || !hover || !down) {
      delete up;
      delete hover;
      delete down;
      bar->end();
      return false;
    }
    Fl_SVG_Button *button =
        new Fl_SVG_Button(x, y + 6, button_side, button_side);
    // Icons have holes and margins: the whole square takes clicks.
    button->shaped(false);
    button->clear_visible_focus();  // no keyboard focus frame on icons
    button->color(theme.background);
    button->selection_color(theme.pressed);
    button->up_image(up);
    button->focus_image(hover);
    button->down_image(down);
    button->tooltip(icon_ids[i]);
    clicks[i] = std::string(theme.name) + " " + icon_ids[i];
    button->callback(clicked_cb, &clicks[i]);
    x += button_side + gap;
  }
  Fl_Box *name = new Fl_Box(x + 8, y, W - x - 16, bar_height, theme.name);
  name->align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT);
  name->labelcolor(theme.text);
  bar->resizable(name);
  bar->end();
  return true;
}

static void close_cb(void *window) { static_cast<Fl_Window *>(window)->hide(); }

static double exit_after = -1;

// Fl::args() offers each argument here first: the program's own options.
// FLTK's (-scheme, -geometry, -bg...) it takes itself.
static int own_arg(int argc, char **argv, int &i) {
  if (!std::strcmp(argv[i], "--exit-after") && i + 1 < argc) {
    exit_after = std::atof(argv[i + 1]);
    i += 2;
    return 2;
  }
  return 0;
}

int main(int argc, char **argv) {
  const char *sheet = TOOLBAR_SHEET;
  // Options first, then at most one sheet.
  int i = 1;
  const int stop = Fl::args(argc, argv, i, own_arg);
  if (stop && i < argc) sheet = argv[i++];
  if (!stop || i < argc) {
    std::fprintf(stderr,
                 "usage: toolbar [--exit-after SECONDS] [FLTK's options] "
                 "[SHEET.svg]\n%s\n",
                 Fl::help);
    return 2;
  }

  const int W = 320;
  Fl_Window *window = new Fl_Window(W, 2 * bar_height + 28, "Toolbar");
  static std::string clicks[2][icon_count];
  for (int t = 0; t < 2; ++t)
    if (!add_toolbar(sheet, themes[t], t * bar_height, W, clicks[t])) {
      std::fprintf(stderr, "toolbar: cannot cut the icons from %s\n", sheet);
      delete window;
      return 1;
    }
  status = new Fl_Box(8, 2 * bar_height, W - 16, 28, "Click an icon");
  status->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  window->resizable(status);
  window->end();
  window->show(argc, argv);
  if (exit_after >= 0) Fl::add_timeout(exit_after, close_cb, window);
  int result = Fl::run();
  delete window;  // and with it the buttons, which delete their faces
  return result;
}
