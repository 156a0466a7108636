//
// hello_svg: one SVG image and one shaped SVG button in a window.
//
//   hello_svg [--exit-after SECONDS] [--isolated]
//
// With --exit-after the window closes by itself after that many seconds.
// With --isolated the emblem is parsed and rendered in Vantrel's sandboxed
// helper process; the program fails at once if that cannot be had.
// Build it with CMake (CMakeLists.txt beside this file) or with pkg-config:
//
//   c++ -std=c++17 hello_svg.cxx $(pkg-config --cflags --static --libs vantrel)
//

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <Fl_SVG_Button.H>
#include <Fl_SVG_Image.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Documents can come from memory (as here) or from a file:
// new vantrel::Fl_SVG_Image("emblem.svg", 0, 0, FL_BACKGROUND_COLOR).
static const char emblem_svg[] = R"(
<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120">
  <circle cx="60" cy="60" r="56" fill="#2a6fb0"/>
  <path d="M32 38 L60 88 L88 38" fill="none" stroke="#ffffff"
        stroke-width="12" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)";

// A pill: its corners are transparent, so clicks there miss the button.
static const char pill_up_svg[] = R"(
<svg xmlns="http://www.w3.org/2000/svg" width="140" height="44">
  <rect x="1" y="1" width="138" height="42" rx="21" fill="#2e8b57"
        stroke="#1d5c39" stroke-width="2"/>
</svg>)";

static const char pill_down_svg[] = R"(
<svg xmlns="http://www.w3.org/2000/svg" width="140" height="44">
  <rect x="1" y="1" width="138" height="42" rx="21" fill="#1d5c39"
        stroke="#0f3320" stroke-width="2"/>
</svg>)";

static void clicked_cb(Fl_Widget *, void *) {
  std::puts("clicked");
  std::fflush(stdout);
}

static void close_cb(void *window) { static_cast<Fl_Window *>(window)->hide(); }

static double exit_after = -1;
static bool isolated = false;

// Fl::args() offers each argument here first: the program's own options.
// FLTK's (-scheme, -geometry, -bg...) it takes itself.
static int own_arg(int argc, char **argv, int &i) {
  if (!std::strcmp(argv[i], "--exit-after") && i + 1 < argc) {
    exit_after = std::atof(argv[i + 1]);
    i += 2;
    return 2;
  }
  if (!std::strcmp(argv[i], "--isolated")) {
    isolated = true;
    i += 1;
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  int i = 1;
  if (!Fl::args(argc, argv, i, own_arg) || i < argc) {
    std::fprintf(stderr,
                 "usage: hello_svg [--exit-after SECONDS] [--isolated] [FLTK's "
                 "options]\n%s\n",
                 Fl::help);
    return 2;
  }
  // isolation(true) says whether the helper was found and sandboxed itself.
  if (isolated && !vantrel::Fl_SVG_Image::isolation(true)) {
    std::fprintf(stderr, "hello_svg: isolation is not available\n");
    return 1;
  }

  Fl_Window *window = new Fl_Window(340, 200, "Hello SVG");

  // Width and height 0: take the document's own size (120 x 120). Partly
  // transparent edges are flattened onto the window's colour. A box does
  // not own its image: this program deletes it at the end.
  vantrel::Fl_SVG_Image *emblem = new vantrel::Fl_SVG_Image(
      emblem_svg, sizeof emblem_svg - 1, 0, 0, FL_BACKGROUND_COLOR);
  vantrel::Fl_SVG_Image::isolation(false);  // for the images below
  if (isolated) {
    // A copy renders at once: proof that the helper drew the emblem.
    vantrel::Fl_SVG_Image *probe =
        static_cast<vantrel::Fl_SVG_Image *>(emblem->copy());
    const bool drawn = emblem->isolated() && probe->rendered();
    delete probe;
    if (!drawn) {
      std::fprintf(stderr, "hello_svg: the isolated emblem did not render\n");
      delete emblem;
      return 1;
    }
  }
  Fl_Box *box = new Fl_Box(20, 40, 120, 120);
  box->image(emblem);

  // The button takes its faces' shape, and owns the faces: it deletes them.
  Fl_SVG_Button *button = new Fl_SVG_Button(180, 78, 140, 44, "Press me");
  button->selection_color(FL_BACKGROUND_COLOR);  // shown around a pressed face
  button->labelcolor(FL_WHITE);
  button->up_image(new vantrel::Fl_SVG_Image(
      pill_up_svg, sizeof pill_up_svg - 1, 0, 0, FL_BACKGROUND_COLOR));
  button->down_image(new vantrel::Fl_SVG_Image(
      pill_down_svg, sizeof pill_down_svg - 1, 0, 0, FL_BACKGROUND_COLOR));
  button->callback(clicked_cb);

  window->end();
  window->show(argc, argv);
  if (exit_after >= 0) Fl::add_timeout(exit_after, close_cb, window);
  int result = Fl::run();

  delete window;  // deletes the button, which deletes its two faces
  delete emblem;
  return result;
}
