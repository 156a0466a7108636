//
// Images on backgrounds the library cannot know: edges that keep their
// alpha (flatten(false)) blended by FLTK over gradients, checkerboards and
// help pages as cairo composites them; flattened images following a
// change of their colour's value; buttons without a box on a dark window.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Button.H"
#include "Fl_SVG_Image.H"
#include "support/documents.H"
#include "support/x11.H"

#include <FL/Fl_Button.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Window.H>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using vt::svg_doc;

// 64 x 48: a soft shadow (a blurred translucent ellipse), a translucent
// disc over it and a thin stroke: partial alpha of every degree.
const std::string kShadow = svg_doc(
    "64", "48",
    "<defs><filter id='b' x='-50%' y='-50%' width='200%' height='200%'>"
    "<feGaussianBlur stdDeviation='3'/></filter></defs>"
    "<ellipse cx='34' cy='38' rx='22' ry='6' fill='#000' fill-opacity='0.6'"
    " filter='url(#b)'/>"
    "<circle cx='30' cy='20' r='14' fill='#3a7bd5' fill-opacity='0.85'/>"
    "<path d='M4 4 L60 30' stroke='#e05020' stroke-width='0.8'/>");

std::unique_ptr<vantrel::Fl_SVG_Image> load(const std::string &doc,
                                            Fl_Color bg = FL_WHITE) {
  return std::make_unique<vantrel::Fl_SVG_Image>(doc.data(), doc.size(), 0, 0,
                                                 bg);
}

// R, G, B bytes of W x H pixels.
typedef std::vector<unsigned char> Rgb;

Rgb gradient(int W, int H) {
  Rgb p(size_t(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      unsigned char *q = &p[(size_t(y) * W + x) * 3];
      q[0] = static_cast<unsigned char>(255 * x / (W - 1));
      q[1] = static_cast<unsigned char>(255 * y / (H - 1));
      q[2] = static_cast<unsigned char>(255 - 255 * x / (W - 1));
    }
  return p;
}

Rgb checkerboard(int W, int H) {
  Rgb p(size_t(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char v = ((x / 4 + y / 4) & 1) ? 250 : 20;
      unsigned char *q = &p[(size_t(y) * W + x) * 3];
      q[0] = v;
      q[1] = static_cast<unsigned char>(255 - v);
      q[2] = v;
    }
  return p;
}

Rgb flat(int W, int H, unsigned char r, unsigned char g, unsigned char b) {
  Rgb p(size_t(W) * H * 3);
  for (size_t i = 0; i < p.size(); i += 3) {
    p[i] = r;
    p[i + 1] = g;
    p[i + 2] = b;
  }
  return p;
}

// cairo drawing the document at W x H over the given opaque pixels, read
// back as R, G, B: the picture a correct blend must give.
Rgb cairo_over(const std::string &doc, int W, int H, const Rgb &under) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
  unsigned char *data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  cairo_surface_flush(s);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char *q = &under[(size_t(y) * W + x) * 3];
      const uint32_t v = uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
      std::memcpy(data + size_t(y) * stride + 4 * size_t(x), &v, 4);
    }
  cairo_surface_mark_dirty(s);
  cairo_t *cr = cairo_create(s);
  RsvgHandle *h = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(doc.data()), doc.size(), nullptr);
  EXPECT_NE(h, nullptr);
  if (h) {
    rsvg_handle_set_dpi(h, 100);
    double w = 0, hh = 0;
    EXPECT_TRUE(rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hh));
    cairo_scale(cr, W / w, H / hh);
    const RsvgRectangle viewport = {0, 0, w, hh};
    EXPECT_TRUE(rsvg_handle_render_document(h, cr, &viewport, nullptr));
    g_object_unref(h);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  Rgb out(size_t(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint32_t v;
      std::memcpy(&v, data + size_t(y) * stride + 4 * size_t(x), 4);
      unsigned char *q = &out[(size_t(y) * W + x) * 3];
      q[0] = (v >> 16) & 0xff;
      q[1] = (v >> 8) & 0xff;
      q[2] = v & 0xff;
    }
  cairo_surface_destroy(s);
  return out;
}

// The largest difference of any channel, and where.
struct Difference {
  int most = 0, x = -1, y = -1;
};

Difference compare(const Rgb &a, const Rgb &b, int W) {
  Difference d;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int v = std::abs(int(a[i]) - int(b[i]));
    if (v > d.most) {
      d.most = v;
      d.x = int(i / 3) % W;
      d.y = int(i / 3) / W;
    }
  }
  return d;
}

// --- edges that keep their alpha --------------------------------------------

TEST(Unflattened, PixelsKeepTheirAlphaInStraightColour) {
  // Pixel-aligned squares with fill-opacity k/255 give alpha k exactly.
  const std::string doc = svg_doc(
      "4", "1",
      "<rect width='1' height='1' fill='#ff0000' fill-opacity='0.50196'/>"
      "<rect x='1' width='1' height='1' fill='rgb(100,60,200)'"
      " fill-opacity='0.25098'/>"
      "<rect x='2' width='1' height='1' fill='#204060'/>");
  std::unique_ptr<vantrel::Fl_SVG_Image> img = load(doc);
  ASSERT_TRUE(img->flatten());
  img->flatten(false);
  EXPECT_FALSE(img->flatten());
  const std::vector<unsigned char> got = vt::drawn_raster(*img, 4, 1);
  // cairo keeps 128 x (255, 0, 0) / 255 and 64 x (100, 60, 200) / 255,
  // rounded; straight colour gives them back within rounding.
  const std::vector<unsigned char> want = {255, 0,  0,  128, 100, 60, 199, 64,
                                           32,  64, 96, 255, 0,   0,  0,   0};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(img->hit(0, 0, 127));
  EXPECT_FALSE(img->hit(1, 0, 127));
  EXPECT_TRUE(img->hit(1, 0, 63));
  EXPECT_FALSE(img->hit(3, 0, 0));

  // The setting goes with copies, stylesheets, elements and effects.
  ASSERT_EQ(img->stylesheet("rect { fill: #00ff00 }"), 0);
  EXPECT_EQ(vt::drawn_raster(*img, 4, 1)[1], 255);
  EXPECT_EQ(vt::drawn_raster(*img, 4, 1)[3], 128);
  img->color_average(FL_BLACK, 0.5f);
  EXPECT_EQ(vt::drawn_raster(*img, 4, 1)[3], 128);
  std::unique_ptr<Fl_Image> copy(img->copy(8, 2));
  EXPECT_FALSE(static_cast<vantrel::Fl_SVG_Image *>(copy.get())->flatten());

  // Flattened again at the next draw.
  img->flatten(true);
  EXPECT_FALSE(img->rendered());
  EXPECT_EQ(vt::drawn_raster(*img, 4, 1)[3], 255);
}

TEST(Unflattened, OverGradientsAndCheckerboardsEqualsCairoCompositing) {
  const struct {
    const char *what;
    Rgb (*under)(int, int);
    int W, H;
  } cases[] = {
      {"a gradient, own size", gradient, 64, 48},
      {"a gradient, enlarged", gradient, 160, 120},
      {"a checkerboard, own size", checkerboard, 64, 48},
      {"a checkerboard, reduced", checkerboard, 40, 30},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Rgb under = c.under(c.W, c.H);
    std::unique_ptr<vantrel::Fl_SVG_Image> img = load(kShadow, FL_WHITE);
    img->flatten(false);
    const vt::Capture shown = vt::capture(c.W, c.H, [&] {
      fl_draw_image(under.data(), 0, 0, c.W, c.H, 3);
      img->draw(0, 0, c.W, c.H, 0, 0);
    });
    const Difference d =
        compare(shown.rgb, cairo_over(kShadow, c.W, c.H, under), c.W);
    EXPECT_LE(d.most, 2) << "at " << d.x << ", " << d.y;

    // Flattened onto white, the same image shows a white halo there: the
    // comparison can tell the two apart.
    std::unique_ptr<vantrel::Fl_SVG_Image> flattened = load(kShadow, FL_WHITE);
    const vt::Capture halo = vt::capture(c.W, c.H, [&] {
      fl_draw_image(under.data(), 0, 0, c.W, c.H, 3);
      flattened->draw(0, 0, c.W, c.H, 0, 0);
    });
    EXPECT_GT(compare(halo.rgb, cairo_over(kShadow, c.W, c.H, under), c.W).most,
              40);
  }
}

TEST(Unflattened, SharedImageInAHelpPageOnWhiteEqualsLibrsvgOntoWhite) {
  fl_register_svg_images();
  vt::open_display();
  char dir[] = "/tmp/vantrel-test-shadow-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string icon_path = std::string(dir) + "/shadow.svg";
  const std::string page_path = std::string(dir) + "/page.html";
  {
    FILE *f = std::fopen(icon_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kShadow.data(), 1, kShadow.size(), f);
    std::fclose(f);
    f = std::fopen(page_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<html><body bgcolor=\"#ffffff\">"
               "<p><img src=\"shadow.svg\"></p></body></html>",
               f);
    std::fclose(f);
  }
  const int WW = 200, WH = 120;
  Fl_Window win(WW, WH, "help view");
  Fl_Help_View help(0, 0, WW, WH);
  win.end();
  ASSERT_EQ(help.load(page_path.c_str()), 0);
  vt::show_and_wait(win);
  const vt::Capture shot = vt::read_window(win, 0, 0, WW, WH);
  win.hide();
  unlink(icon_path.c_str());
  unlink(page_path.c_str());
  rmdir(dir);

  // The image is where the picture differs least from cairo's drawing of
  // the document onto white.
  const Rgb want = cairo_over(kShadow, 64, 48, flat(64, 48, 255, 255, 255));
  Difference best;
  best.most = 256;
  for (int y0 = 0; y0 + 48 <= WH; ++y0)
    for (int x0 = 0; x0 + 64 <= WW; ++x0) {
      int most = 0;
      for (int y = 0; y < 48 && most <= best.most; ++y)
        for (int x = 0; x < 64; ++x)
          for (int k = 0; k < 3; ++k)
            most = std::max(most, std::abs(int(shot.at(x0 + x, y0 + y)[k]) -
                                           int(want[(y * 64 + x) * 3 + k])));
      if (most < best.most) best = {most, x0, y0};
    }
  EXPECT_LE(best.most, 2) << "best at " << best.x << ", " << best.y;
}

// --- a colour's value changes -----------------------------------------------

TEST(Flattened, RendersAgainWhenTheBackgroundColoursValueChanges) {
  vt::open_display();
  uchar r0 = 0, g0 = 0, b0 = 0;
  Fl::get_color(FL_BACKGROUND_COLOR, r0, g0, b0);
  const Fl_Color custom = 200;  // a colour-map entry of the user's
  uchar cr = 0, cg = 0, cb = 0;
  Fl::get_color(custom, cr, cg, cb);

  const struct {
    const char *what;
    Fl_Color colour;
    void (*change)(Fl_Color);
  } cases[] = {
      {"Fl::background()", FL_BACKGROUND_COLOR,
       [](Fl_Color) { Fl::background(40, 40, 40); }},
      {"Fl::set_color()", custom,
       [](Fl_Color c) { Fl::set_color(c, 30, 60, 20); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<vantrel::Fl_SVG_Image> img = load(kShadow, c.colour);
    const std::vector<unsigned char> before = vt::drawn_raster(*img, 64, 48);
    ASSERT_TRUE(img->rendered());
    c.change(c.colour);
    EXPECT_FALSE(img->rendered());
    const std::vector<unsigned char> after = vt::drawn_raster(*img, 64, 48);
    EXPECT_TRUE(img->rendered());
    EXPECT_NE(before, after);
    // As an image made after the change.
    std::unique_ptr<vantrel::Fl_SVG_Image> fresh = load(kShadow, c.colour);
    EXPECT_EQ(after, vt::drawn_raster(*fresh, 64, 48));
  }
  Fl::background(r0, g0, b0);
  Fl::set_color(custom, cr, cg, cb);
}

// --- buttons without a box ---------------------------------------------------

// 40 x 40 with a disc of radius 12 in the middle: the rest is transparent.
const std::string kDisc =
    svg_doc("40", "40", "<circle cx='20' cy='20' r='12' fill='#f0c020'/>");

TEST(ButtonBox, NoBoxOnADarkWindowShowsNoSquareActiveOrInactive) {
  vt::open_display();
  const Fl_Color dark = fl_rgb_color(30, 34, 40);
  Fl_Window win(120, 80, "no box");
  win.color(dark);
  vantrel::Fl_SVG_Button flat_face(10, 10, 43, 43);
  vantrel::Fl_SVG_Button soft_face(60, 10, 43, 43);
  win.end();
  for (vantrel::Fl_SVG_Button *b : {&flat_face, &soft_face}) {
    b->box(FL_NO_BOX);
    b->shaped(false);
  }
  flat_face.up_image(load(kDisc).release());
  vantrel::Fl_SVG_Image *soft = load(kDisc).release();
  soft->flatten(false);
  soft_face.up_image(soft);
  vt::show_and_wait(win);

  // The disc drawn by cairo onto the window's colour.
  const Rgb want = cairo_over(kDisc, 40, 40, flat(40, 40, 30, 34, 40));
  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "inactive");
    for (vantrel::Fl_SVG_Button *b : {&flat_face, &soft_face}) {
      if (active)
        b->activate();
      else
        b->deactivate();
    }
    win.redraw();
    for (vantrel::Fl_SVG_Button *b : {&flat_face, &soft_face}) {
      const vt::Capture shot = vt::read_window(win, b->x(), b->y(), 43, 43);
      // Away from the disc, the window's colour everywhere.
      int off = 0;
      for (int y = 0; y < 43; ++y)
        for (int x = 0; x < 43; ++x) {
          const int dx = x - 20, dy = y - 20;
          if (dx * dx + dy * dy > 14 * 14) off += !shot.is(x, y, 30, 34, 40);
        }
      EXPECT_EQ(off, 0);
      const unsigned char *centre = shot.at(20, 20);
      if (active) {
        // Flattened onto the window's colour (the nearest one with a box),
        // or blended by FLTK: cairo's picture either way.
        Rgb face(size_t(40) * 40 * 3);
        for (int y = 0; y < 40; ++y)
          for (int x = 0; x < 40; ++x)
            std::memcpy(&face[(size_t(y) * 40 + x) * 3], shot.at(x, y), 3);
        EXPECT_LE(compare(face, want, 40).most, 2);
      } else {
        // Dimmed towards FLTK's grey, as FLTK dims inactive images.
        EXPECT_LT(centre[0], 0xf0 - 10);
        EXPECT_GT(centre[2], 0x20 + 10);
      }
    }
  }
  win.hide();
}

// With a box, the box is drawn as Fl_Button draws it, up and down.
TEST(ButtonBox, OtherBoxTypesAreDrawnAsFlButtonDrawsThem) {
  vt::open_display();
  const Fl_Boxtype boxes[] = {FL_UP_BOX, FL_THIN_DOWN_BOX, FL_ROUND_UP_BOX,
                              FL_BORDER_BOX};
  for (Fl_Boxtype box : boxes) {
    for (int value : {0, 1}) {
      SCOPED_TRACE(testing::Message()
                   << "box " << int(box) << ", value " << value);
      Fl_Window win(120, 60, "boxes");
      vantrel::Fl_SVG_Button svg(10, 10, 40, 40);
      Fl_Button plain(70, 10, 40, 40);
      win.end();
      for (Fl_Button *b : {static_cast<Fl_Button *>(&svg), &plain}) {
        b->box(box);
        b->color(fl_rgb_color(90, 140, 200));
        b->selection_color(fl_rgb_color(200, 90, 60));
        b->value(value);
      }
      vt::show_and_wait(win);
      const vt::Capture a = vt::read_window(win, 10, 10, 40, 40);
      const vt::Capture b = vt::read_window(win, 70, 10, 40, 40);
      EXPECT_EQ(compare(a.rgb, b.rgb, 40).most, 0);
      win.hide();
    }
  }
}

}  // namespace
