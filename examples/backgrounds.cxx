//
// One icon with a soft shadow on a gradient, twice: flattened onto the
// window's grey (left: a grey halo wherever the gradient is not that grey)
// and with its edges' alpha kept, blended by FLTK (right).
//   backgrounds [--exit-after SECONDS]
//

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <Fl_SVG_Image.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char icon_svg[] = R"svg(
<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96">
  <defs>
    <filter id="soft" x="-30%" y="-30%" width="160%" height="160%">
      <feGaussianBlur stdDeviation="4"/>
    </filter>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#8cc4ff"/>
      <stop offset="1" stop-color="#2a6ac8"/>
    </linearGradient>
  </defs>
  <ellipse cx="50" cy="82" rx="34" ry="8" fill="#000" fill-opacity="0.55"
           filter="url(#soft)"/>
  <rect x="16" y="10" width="64" height="64" rx="14" fill="url(#face)"/>
  <circle cx="48" cy="42" r="17" fill="#fff" fill-opacity="0.85"/>
  <circle cx="48" cy="42" r="8" fill="#2a6ac8"/>
</svg>)svg";

// A box painted with a diagonal gradient from dark violet to light orange.
class Gradient_Box : public Fl_Box {
  std::vector<unsigned char> pixels_;

public:
  Gradient_Box(int X, int Y, int W, int H) : Fl_Box(X, Y, W, H) {
    pixels_.resize(static_cast<size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const double t = (double(x) / W + double(y) / H) / 2;
        unsigned char *p = &pixels_[(static_cast<size_t>(y) * W + x) * 3];
        p[0] = static_cast<unsigned char>(40 + t * 215);
        p[1] = static_cast<unsigned char>(20 + t * 160);
        p[2] = static_cast<unsigned char>(90 - t * 60);
      }
  }
  void draw() override {
    fl_draw_image(pixels_.data(), x(), y(), w(), h(), 3);
    draw_label();
  }
};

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
  int i = 1;
  if (!Fl::args(argc, argv, i, own_arg) || i < argc) {
    std::fprintf(
        stderr,
        "usage: backgrounds [--exit-after SECONDS] [FLTK's options]\n%s\n",
        Fl::help);
    return 2;
  }

  Fl_Window *window = new Fl_Window(320, 170, "Vantrel backgrounds");
  Gradient_Box *under = new Gradient_Box(0, 0, 320, 140);
  (void)under;

  // Left: flattened onto the window's grey, the default.
  vantrel::Fl_SVG_Image *flattened = new vantrel::Fl_SVG_Image(
      icon_svg, sizeof icon_svg - 1, 0, 0, FL_BACKGROUND_COLOR);
  Fl_Box *left = new Fl_Box(32, 22, 96, 96);
  left->image(flattened);

  // Right: the edges keep their alpha, and FLTK blends them.
  vantrel::Fl_SVG_Image *soft = new vantrel::Fl_SVG_Image(
      icon_svg, sizeof icon_svg - 1, 0, 0, FL_BACKGROUND_COLOR);
  soft->flatten(false);
  Fl_Box *right = new Fl_Box(192, 22, 96, 96);
  right->image(soft);

  new Fl_Box(0, 140, 160, 30, "flatten(true)");
  new Fl_Box(160, 140, 160, 30, "flatten(false)");
  window->end();
  window->show(argc, argv);
  if (exit_after >= 0) Fl::add_timeout(exit_after, close_cb, window);
  const int result = Fl::run();
  delete window;  // boxes do not own their images
  delete flattened;
  delete soft;
  return result;
}
