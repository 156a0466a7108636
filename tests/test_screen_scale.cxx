//
// Drawing on a scaled screen (FLTK 1.4: FLTK_SCALING_FACTOR, and under
// Wayland the compositor's output scale on top): an image (and a button's
// face) drawn at W x H of FLTK's units is rendered at the screen's
// resolution, round(W x s) x round(H x s) pixels, and fills W x H units
// crisply; w(), h() and hit() stay in units. CTest runs this on Xvfb at
// scales 1, 1.5 and 2 (only 1 with FLTK 1.3, which does not scale), and with
// the Wayland tests on outputs of scale 1 and 2.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Button.H"
#include "Fl_SVG_Image.H"
#include "support/documents.H"
#include "support/x11.H"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A widget that draws its image at the widget's own size, as a program
// calling draw(X, Y, W, H) does.
class Canvas : public Fl_Widget {
public:
  vantrel::Fl_SVG_Image *image = nullptr;
  Canvas(int X, int Y, int W, int H) : Fl_Widget(X, Y, W, H) {}
  void draw() override {
    if (image) image->draw(x(), y(), w(), h(), 0, 0);
  }
};

TEST(ScreenScale, ImagesFillTheirUnitsAtTheScreensResolution) {
  vt::open_display();
  // The image: 40 x 40 units at (10, 10); a button whose face is 40 x 40
  // units at (60, 10).
  const int U = 40, at = 10, bx = 2 * at + U;
  Fl_Window win(bx + U + 3 + at, U + 3 + 2 * at, "scale");
  win.box(FL_FLAT_BOX);
  win.color(FL_WHITE);
  Canvas canvas(at, at, U, U);
  vantrel::Fl_SVG_Button button(bx, at, U + 3, U + 3);
  button.color(FL_WHITE);
  button.visible_focus(0);
  win.end();
  win.show();
  for (int i = 0; i < 40; ++i) Fl::wait(0.02);
  // FLTK's scale times, under Wayland, the compositor's.
  const double s = vt::window_scale(win);
  SCOPED_TRACE("scale " + std::to_string(s));
#if FL_API_VERSION >= 10400
  const char *env = std::getenv("FLTK_SCALING_FACTOR");
  if (env) {
    ASSERT_FLOAT_EQ(Fl::screen_scale(win.screen_num()),
                    std::strtof(env, nullptr));
  }
  const char *want = std::getenv("VANTREL_EXPECT_SCALE");
  if (want) {
    ASSERT_DOUBLE_EQ(s, std::strtod(want, nullptr));
  }
#endif

  // A bar one device pixel high at y = 20 units, and a bar one unit high
  // at y = 30 units, black on transparent, across the width.
  std::ostringstream thin;
  thin << 1.0 / s;
  const std::string doc = vt::svg_doc(
      "40", "40",
      "<rect x='0' y='20' width='40' height='" + thin.str() +
          "' fill='#000000'/>"
          "<rect x='0' y='30' width='40' height='1' fill='#000000'/>");
  vantrel::Fl_SVG_Image image(doc.data(), doc.size(), 0, 0, FL_WHITE);
  ASSERT_TRUE(image.has_document());
  canvas.image = &image;
  vantrel::Fl_SVG_Image *face =
      new vantrel::Fl_SVG_Image(doc.data(), doc.size(), 0, 0, FL_WHITE);
  button.up_image(face);
  win.redraw();
  for (int i = 0; i < 20; ++i) Fl::wait(0.02);
  Fl::flush();

  // Units stay units; the pixels are the screen's.
  EXPECT_EQ(image.w(), U);
  EXPECT_EQ(image.h(), U);
  EXPECT_EQ(face->w(), U);
#if FL_API_VERSION >= 10400
  EXPECT_EQ(image.data_w(), int(std::lround(U * s)));
  EXPECT_EQ(image.data_h(), int(std::lround(U * s)));
  EXPECT_EQ(face->data_w(), int(std::lround(U * s)));
#endif
  EXPECT_FALSE(image.hit(5, 29, 128));
  EXPECT_TRUE(image.hit(5, 30, 128));
  EXPECT_FALSE(image.hit(5, 31, 128));
  EXPECT_FALSE(image.hit(5, 10, 128));

  // The window's device pixels (FLTK rounds their number its own way).
  const vt::Device d = vt::read_device(win, 0, 0, win.w(), win.h());
  ASSERT_GT(d.w, 0);
  EXPECT_LE(std::abs(d.w - win.w() * s), 1.0);
  // Each device row of a drawing whose top left corner is at (x0, y0)
  // units: wholly inside a bar, pure black across the drawing's columns;
  // wholly outside both bars, white. Rows a bar only partly covers (a
  // one-unit bar at scale 1.5) are not checked.
  auto check = [&](const char *what, int x0, int y0) {
    SCOPED_TRACE(what);
    const double top = y0 * s, left = x0 * s, right = (x0 + U) * s;
    struct Bar {
      double y0, y1;  // device rows the bar spans
    } bars[] = {{top + 20 * s, top + 20 * s + 1}, {top + 30 * s, top + 31 * s}};
    int black_rows = 0, white_rows = 0;
    for (int row = int(std::ceil(top)); row < int(top + U * s) - 1; ++row) {
      double cover = 0;
      for (const Bar &b : bars)
        cover += std::max(0.0, std::min(row + 1.0, b.y1) -
                                   std::max(double(row), b.y0));
      if (cover > 0 && cover < 1) continue;
      const unsigned long want = cover >= 1 ? 0x000000 : 0xffffff;
      int wrong = 0;
      for (int x = int(std::ceil(left)); x < int(right) - 1; ++x)
        wrong += d.at(x, row) != want;
      EXPECT_EQ(wrong, 0) << "device row " << row << " should be "
                          << (want ? "white" : "black");
      (want ? white_rows : black_rows) += 1;
    }
    EXPECT_EQ(black_rows, 1 + int(std::floor(s)));  // one thin, s thick
    EXPECT_GT(white_rows, int(U * s) - 6);
  };
  check("the image", at, at);
  check("the button's face", bx, at);

#if FL_API_VERSION >= 10400
  // The window's screen changes scale (as when the window moves to another
  // screen): the next draw renders at the new resolution.
  const float fltk = Fl::screen_scale(win.screen_num());
  const float other = fltk == 2.0f ? 1.0f : 2.0f;
  Fl::screen_scale(win.screen_num(), other);
  win.redraw();
  for (int i = 0; i < 20; ++i) Fl::wait(0.02);
  Fl::flush();
  const double now = vt::window_scale(win);
  EXPECT_DOUBLE_EQ(now, s / fltk * other);
  EXPECT_EQ(image.w(), U);
  EXPECT_EQ(image.data_w(), int(std::lround(U * now)));
  EXPECT_EQ(face->data_w(), int(std::lround(U * now)));
  EXPECT_TRUE(image.hit(5, 30, 128));
#endif
  win.hide();
}

}  // namespace
