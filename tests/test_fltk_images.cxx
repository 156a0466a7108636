//
// Fl_SVG_Image through FLTK's own image machinery: copies, colour effects
// kept across renders, window icons, and SVG files loaded by
// Fl_Shared_Image (also from Fl_Help_View) once fl_register_svg_images()
// has run.
//
// Built twice: test_fltk_images registers the SVG handler before FLTK's
// own (fl_register_images()), test_fltk_images_fltk_first after it
// (VANTREL_FLTK_IMAGES_FIRST), for the loading tests.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Image.H"
#include "document/root.H"
#include "support/documents.H"
#include "support/files.H"
#include "support/x11.H"
#include "support/zlib.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Multi_Label.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Window.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

using vt::svg_doc;

// 40 x 30: an opaque pixel-aligned block, a partly transparent disc with
// antialiased edges and a thin diagonal stroke; the rest transparent.
const std::string kDoc =
    svg_doc("40", "30",
            "<rect x='2' y='2' width='16' height='26' fill='rgb(51,102,153)'/>"
            "<circle cx='29' cy='15' r='8' fill='#e02020' fill-opacity='0.8'/>"
            "<path d='M20 1 L38 29' stroke='#208020' stroke-width='0.7'/>");

std::unique_ptr<vantrel::Fl_SVG_Image> load(const std::string &doc,
                                            Fl_Color bg = FL_WHITE) {
  return std::make_unique<vantrel::Fl_SVG_Image>(doc.data(), doc.size(), 0, 0,
                                                 bg);
}

// Draws the image at W x H (an Fl_SVG_Image renders at that size).
vt::Capture draw_at(Fl_Image &img, int W, int H) {
  return vt::capture(W, H, [&] { img.draw(0, 0, W, H, 0, 0); });
}

const unsigned char *pixels_of(const Fl_Image &img) {
  return reinterpret_cast<const unsigned char *>(img.data()[0]);
}

// Whether n bytes at a and b agree within tol. Two renders of the same
// document into different buffers may round an antialiased edge one step
// apart (pixman's coverage depends on the buffer's alignment); a raster
// scaled from another size is far off.
::testing::AssertionResult bytes_near(const unsigned char *a,
                                      const unsigned char *b, size_t n,
                                      int tol = 2) {
  size_t bad = 0, first = 0;
  for (size_t i = 0; i < n; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > tol && bad++ == 0) first = i;
  if (!bad) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << bad << " of " << n << " bytes differ; first at byte " << first
         << ": " << int(a[first]) << " against " << int(b[first]);
}

::testing::AssertionResult same_picture(const vt::Capture &a,
                                        const vt::Capture &b) {
  if (a.w != b.w || a.h != b.h)
    return ::testing::AssertionFailure() << "sizes differ";
  return bytes_near(a.rgb.data(), b.rgb.data(), a.rgb.size());
}

// An image's pixels as R, G, B, A (FLTK's desaturated images hold grey and
// alpha).
std::vector<unsigned char> as_rgba(const Fl_Image &img) {
  const size_t n = static_cast<size_t>(img.w()) * img.h();
  const unsigned char *p = pixels_of(img);
  std::vector<unsigned char> out(n * 4);
  for (size_t i = 0; i < n; ++i) {
    if (img.d() == 4) {
      for (int k = 0; k < 4; ++k) out[4 * i + k] = p[4 * i + k];
    } else {
      out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = p[2 * i];
      out[4 * i + 3] = p[2 * i + 1];
    }
  }
  return out;
}

// --- copy() --------------------------------------------------------------

struct CopyCase {
  const char *what;
  int draw_w, draw_h;  // drawn at this size first; 0: never drawn
  int W, H;            // copy(W, H); 0: copy()
  void (*setup)(vantrel::Fl_SVG_Image &);
};

void no_setup(vantrel::Fl_SVG_Image &) {}

void restyled(vantrel::Fl_SVG_Image &img) {
  img.bgcolor(FL_BLACK);
  img.stylesheet("circle { fill: #ffcc00 }");
  img.color_average(FL_BLUE, 0.6f);
}

// A copy's pixels keep their alpha until the copy is drawn (whoever reads
// them may put them on any background); drawn, it is flattened as the
// original would be.
TEST(Copy, EqualsAFreshImageDrawnAtThatSizeAndOutlivesTheOriginal) {
  const CopyCase cases[] = {
      {"copy() of an image never drawn", 0, 0, 0, 0, no_setup},
      {"copy(W, H) of an image never drawn", 0, 0, 80, 60, no_setup},
      {"copy(W, H) larger than the last draw", 10, 8, 120, 90, no_setup},
      {"copy(W, H) smaller than the last draw", 200, 150, 33, 25, no_setup},
      {"copy() after a draw at another size", 80, 20, 0, 0, no_setup},
      {"copy(W, H) with colour, stylesheet and effect", 10, 8, 90, 70,
       restyled},
  };
  for (const CopyCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<vantrel::Fl_SVG_Image> original = load(kDoc);
    c.setup(*original);
    if (c.draw_w) draw_at(*original, c.draw_w, c.draw_h);
    const int W = c.W ? c.W : original->w(), H = c.H ? c.H : original->h();
    std::unique_ptr<Fl_Image> copy(c.W ? original->copy(c.W, c.H)
                                       : original->copy());
    original.reset();

    ASSERT_EQ(copy->w(), W);
    ASSERT_EQ(copy->h(), H);
    ASSERT_EQ(copy->d(), 4);
    ASSERT_EQ(copy->count(), 1);
    ASSERT_NE(pixels_of(*copy), nullptr);  // FLTK reads these at once
    const size_t bytes = static_cast<size_t>(W) * H * 4;
    std::unique_ptr<vantrel::Fl_SVG_Image> straight = load(kDoc);
    c.setup(*straight);
    straight->flatten(false);
    draw_at(*straight, W, H);
    EXPECT_TRUE(bytes_near(pixels_of(*copy), straight->array, bytes));
    EXPECT_TRUE(static_cast<vantrel::Fl_SVG_Image *>(copy.get())->flatten());

    std::unique_ptr<vantrel::Fl_SVG_Image> fresh = load(kDoc);
    c.setup(*fresh);
    const vt::Capture want = draw_at(*fresh, W, H);
    EXPECT_TRUE(
        same_picture(vt::capture(W, H, [&] { copy->draw(0, 0); }), want));
    EXPECT_TRUE(bytes_near(pixels_of(*copy), fresh->array, bytes));
  }
}

// --- colour effects across renders ---------------------------------------

enum class Effect { inactive, average_red, average_blue, desaturate };

void apply_chain(Fl_Image &img, const std::vector<Effect> &chain) {
  for (Effect e : chain) {
    switch (e) {
    case Effect::inactive: img.inactive(); break;
    case Effect::average_red: img.color_average(FL_RED, 0.5f); break;
    case Effect::average_blue: img.color_average(FL_BLUE, 0.25f); break;
    case Effect::desaturate: img.desaturate(); break;
    }
  }
}

TEST(Effects, AfterARenderAtANewSizeEqualFltksOnAFreshRaster) {
  const struct {
    const char *what;
    std::vector<Effect> chain;
  } cases[] = {
      {"inactive()", {Effect::inactive}},
      {"color_average()", {Effect::average_red}},
      {"desaturate()", {Effect::desaturate}},
      {"desaturate(), then color_average()",
       {Effect::desaturate, Effect::average_blue}},
      {"color_average(), then desaturate(), then inactive()",
       {Effect::average_red, Effect::desaturate, Effect::inactive}},
  };
  const int W = 100, H = 75;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<vantrel::Fl_SVG_Image> img = load(kDoc);
    draw_at(*img, 40, 30);
    apply_chain(*img, c.chain);
    const vt::Capture shown = draw_at(*img, W, H);
    ASSERT_EQ(img->w(), W);
    ASSERT_EQ(img->h(), H);
    ASSERT_EQ(img->d(), 4);

    // FLTK's own effects on a fresh raster of the same size.
    std::unique_ptr<vantrel::Fl_SVG_Image> fresh = load(kDoc);
    draw_at(*fresh, W, H);
    std::vector<unsigned char> raster(fresh->array,
                                      fresh->array + size_t(W) * H * 4);
    Fl_RGB_Image fltk(raster.data(), W, H, 4);
    apply_chain(fltk, c.chain);
    const std::vector<unsigned char> want = as_rgba(fltk);
    EXPECT_TRUE(bytes_near(img->array, want.data(), want.size()));
    EXPECT_TRUE(
        same_picture(shown, vt::capture(W, H, [&] { fltk.draw(0, 0); })));

    // hit() still follows the drawing: exactly where the plain render has
    // any alpha.
    int wrong = 0, on = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const bool drawn = fresh->array[(size_t(y) * W + x) * 4 + 3] != 0;
        on += drawn;
        wrong += img->hit(x, y, 0) != drawn;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(on, 0);
    EXPECT_LT(on, W * H);
  }
}

// --- window icons ----------------------------------------------------------

// The window manager puts the icon on a panel of any colour: the property
// carries the partly transparent edges with their alpha.
TEST(WindowIcon, FromAnImageNeverDrawnHoldsItsPixelsWithPartialAlpha) {
  vt::open_display();
  Fl_Window win(120, 80, "icon");
  win.end();
  {
    std::unique_ptr<vantrel::Fl_SVG_Image> icon = load(kDoc, FL_BLACK);
    win.icon(icon.get());  // the window keeps a copy()
  }
  vt::show_and_wait(win);

  Atom net_wm_icon = XInternAtom(fl_display, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *prop = nullptr;
  ASSERT_EQ(XGetWindowProperty(fl_display, fl_xid(&win), net_wm_icon, 0,
                               LONG_MAX, False, XA_CARDINAL, &type, &format,
                               &items, &after, &prop),
            Success);
  ASSERT_NE(prop, nullptr);
  std::unique_ptr<unsigned char, int (*)(void *)> owned(prop, XFree);
  ASSERT_EQ(format, 32);
  ASSERT_GE(items, 2u);
  // 32-bit items come as longs: width, height, then A R G B words.
  const long *words = reinterpret_cast<const long *>(prop);
  ASSERT_EQ(words[0], 40);
  ASSERT_EQ(words[1], 30);
  ASSERT_EQ(items, 2u + 40 * 30);

  std::unique_ptr<vantrel::Fl_SVG_Image> fresh = load(kDoc, FL_BLACK);
  fresh->flatten(false);
  draw_at(*fresh, 40, 30);
  std::vector<unsigned char> got(40 * 30 * 4);
  for (size_t i = 0; i < 40 * 30; ++i) {
    const unsigned long v = static_cast<unsigned long>(words[2 + i]);
    got[4 * i] = (v >> 16) & 0xff;
    got[4 * i + 1] = (v >> 8) & 0xff;
    got[4 * i + 2] = v & 0xff;
    got[4 * i + 3] = (v >> 24) & 0xff;
  }
  EXPECT_TRUE(bytes_near(got.data(), fresh->array, got.size()));
  int partial = 0;
  for (size_t i = 0; i < 40 * 30; ++i)
    partial += got[4 * i + 3] != 0 && got[4 * i + 3] != 255;
  EXPECT_GT(partial, 40);  // the disc is translucent throughout
  win.hide();
}

// --- labels ----------------------------------------------------------------

// 16 x 16, opaque pure red all over.
const std::string kIcon =
    svg_doc("16", "16", "<rect width='16' height='16' fill='#ff0000'/>");

// The pure red pixels of a capture: how many, and the box around them.
struct Red {
  int n = 0, x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  int w() const { return x1 - x0 + 1; }
  int h() const { return y1 - y0 + 1; }
};

Red red_in(const vt::Capture &c) {
  Red r;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      if (!c.is(x, y, 255, 0, 0)) continue;
      ++r.n;
      r.x0 = std::min(r.x0, x);
      r.y0 = std::min(r.y0, y);
      r.x1 = std::max(r.x1, x);
      r.y1 = std::max(r.y1, y);
    }
  return r;
}

// Dark (text) pixels in columns [x0, x1) of a capture.
int dark_in(const vt::Capture &c, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = x0; x < x1 && x < c.w; ++x) {
      const unsigned char *p = c.at(x, y);
      if (p[0] < 90 && p[1] < 90 && p[2] < 90) ++n;
    }
  return n;
}

class Bar : public Fl_Menu_Bar {
public:
  Bar(int W, int H) : Fl_Menu_Bar(0, 0, W, H) {}
  using Fl_Menu_Bar::draw;
};

class Label_Box : public Fl_Box {
public:
  Label_Box(int W, int H) : Fl_Box(FL_FLAT_BOX, 0, 0, W, H, nullptr) {}
  using Fl_Box::draw;
};

void register_handlers();

// An icon for a label, and what releases it: an Fl_SVG_Image of its own,
// or one loaded through Fl_Shared_Image (FLTK hands the label the shared
// image, which draws the SVG image inside it).
struct Label_Icon {
  Fl_Image *image = nullptr;
  std::unique_ptr<vantrel::Fl_SVG_Image> own;
  Fl_Shared_Image *shared = nullptr;
  ~Label_Icon() {
    if (shared) shared->release();
  }
};

// FLTK's label machinery hands an image the label's whole box with the
// offsets of its alignment: in a menu item (an icon beside text in an
// Fl_Multi_Label, or the icon alone) and as a widget's image the image
// keeps its own size, however tall the menu, whether it is the SVG image
// itself or a shared image holding it; drawn directly at a size it still
// renders at that size.
TEST(Labels, ImagesInMenusAndWidgetsKeepTheirOwnSize) {
  vt::open_display();
  register_handlers();
  Fl_Group::current(nullptr);
  vt::TempFile file(kIcon, ".svg");
  // Each case makes its two icons afresh (a shared image is found again by
  // name: the second get() adds a reference to the first).
  struct Source {
    const char *what;
    void (*make)(Label_Icon &, const std::string &path);
  } sources[] = {
      {"an Fl_SVG_Image",
       [](Label_Icon &i, const std::string &) {
         i.own = load(kIcon);
         i.image = i.own.get();
       }},
      {"an SVG file through Fl_Shared_Image",
       [](Label_Icon &i, const std::string &path) {
         i.shared = Fl_Shared_Image::get(path.c_str());
         i.image = i.shared;
       }},
  };
  for (const Source &source : sources)
    for (const int bar_h : {30, 16}) {
      SCOPED_TRACE(std::string(source.what) + ", menu bar " +
                   std::to_string(bar_h) + " high");
      Label_Icon with_text, alone;
      source.make(with_text, file.path());
      source.make(alone, file.path());
      ASSERT_NE(with_text.image, nullptr);
      ASSERT_NE(alone.image, nullptr);
      ASSERT_EQ(with_text.image->w(), 16);
      Fl_Menu_Item items[3] = {};  // two items and the end of the menu
      Fl_Multi_Label multi;
      multi.labela = reinterpret_cast<const char *>(with_text.image);
      multi.typea = _FL_IMAGE_LABEL;
      multi.labelb = "Open";
      multi.typeb = FL_NORMAL_LABEL;
      multi.label(&items[0]);
      alone.image->label(&items[1]);
      Bar bar(300, bar_h);
      bar.box(FL_FLAT_BOX);
      bar.color(FL_WHITE);
      bar.menu(items);
      const int first_w = items[0].measure(nullptr, &bar);
      ASSERT_GT(first_w, 16 + 10) << "the icon and the text";
      // As FLTK draws a window: its checks run first.
      Fl::check();
      const vt::Capture c = vt::capture(300, bar_h, [&] { bar.draw(); });
      const Red red = red_in(c);
      EXPECT_EQ(red.n, 2 * 16 * 16) << "two icons of 16 x 16";
      // Each icon alone in its own columns, 16 wide, vertically centred.
      Red first;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          if (c.is(x, y, 255, 0, 0) && x < red.x0 + first_w) {
            ++first.n;
            first.x0 = std::min(first.x0, x);
            first.x1 = std::max(first.x1, x);
            first.y0 = std::min(first.y0, y);
            first.y1 = std::max(first.y1, y);
          }
      EXPECT_EQ(first.n, 256);
      EXPECT_EQ(first.w(), 16);
      EXPECT_EQ(first.h(), 16);
      EXPECT_EQ(first.y0, (bar_h - 16) / 2);
      EXPECT_GT(dark_in(c, first.x1 + 1, red.x0 + first_w + 8), 20)
          << "the item's text shows beside its icon";
    }
  {
    SCOPED_TRACE("a widget's image");
    std::unique_ptr<vantrel::Fl_SVG_Image> icon = load(kIcon);
    Label_Box box(60, 40);
    box.color(FL_WHITE);
    icon->label(&box);
    const Red red = red_in(vt::capture(60, 40, [&] { box.draw(); }));
    EXPECT_EQ(red.n, 256);
    EXPECT_EQ(red.x0, 22);
    EXPECT_EQ(red.y0, 12);
  }
  {
    SCOPED_TRACE("drawn directly at 40 x 24");
    std::unique_ptr<vantrel::Fl_SVG_Image> icon = load(kIcon);
    const Red red = red_in(draw_at(*icon, 40, 24));
    EXPECT_EQ(red.n, 40 * 24);
  }
}

// --- Fl_Shared_Image -------------------------------------------------------

void register_handlers() {
#ifdef VANTREL_FLTK_IMAGES_FIRST
  fl_register_images();
  fl_register_svg_images();
#else
  fl_register_svg_images();
  fl_register_images();
#endif
}

TEST(RootElement, FoundPastThePrologueOrReportedIncomplete) {
  using vantrel::Root;
  const struct {
    std::string text;
    Root want;
  } cases[] = {
      {"", Root::incomplete},
      {"\xEF\xBB", Root::incomplete},
      {"<", Root::incomplete},
      {"<svg", Root::incomplete},
      {"<svg ", Root::svg},
      {"<svg>", Root::svg},
      {"<svg/>", Root::svg},
      {" \r\n\t<x:svg\n", Root::svg},
      {"\xEF\xBB\xBF<svg ", Root::svg},
      {"<svgx ", Root::other},
      {"<html><svg ", Root::other},
      {"< svg ", Root::other},
      {"x<svg ", Root::other},
      {"<?xml ", Root::incomplete},
      {"<?xml version='1.0'?>\n<?pi x?><svg ", Root::svg},
      {"<!-", Root::incomplete},
      {"<!-- <svg> -->", Root::incomplete},
      {"<!-- <html> --><svg ", Root::svg},
      {"<!DOC", Root::incomplete},
      {"<!DOCTYPE svg [", Root::incomplete},
      {"<!DOCTYPE svg [<!ENTITY a '>]>'>]><svg ", Root::svg},
      {"<!DOCTYPE svg [<!-- ]> --><?p ]>?>]><html>", Root::other},
      {"<!DOCTYPE svg \"x>\"><svg>", Root::svg},
      {"<!doctype html><svg ", Root::other},
      {"<![CDATA[x]]><svg ", Root::other},
  };
  for (const auto &c : cases)
    EXPECT_EQ(vantrel::find_root(c.text), c.want) << c.text;
}

// A document of the given size with kDoc's drawing stretched over it.
std::string doc_of_size(int W, int H) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(W) +
         "' height='" + std::to_string(H) +
         "' viewBox='0 0 40 30' preserveAspectRatio='none'>" +
         kDoc.substr(kDoc.find('>') + 1);
}

// A prologue of every kind the root may follow, longer than the part of a
// file read first.
std::string long_prologue() {
  return "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n"
         "<?xml-stylesheet href='none.css'?>\n<!-- <html> -->\n"
         "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
         "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
         "  <!ENTITY arrow '> ] >'>\n  <!-- ]> -->\n  <?pi ]>?>\n]>\n"
         "<!-- " +
         std::string(6000, 'x') + " -->\n";
}

// The image a shared image holds (protected in FLTK 1.3).
class Shared_Peek : public Fl_Shared_Image {
public:
  static const Fl_Image *of(const Fl_Shared_Image *shared) {
    Fl_Image *Fl_Shared_Image::*held = &Shared_Peek::image_;
    return shared->*held;
  }
};

const Fl_Image *shared_of(const Fl_Shared_Image *shared) {
  return Shared_Peek::of(shared);
}

struct LoadCase {
  const char *what;
  std::string text;   // the document
  std::string bytes;  // the file's contents
  const char *suffix;
};

// Loads the file as a shared image at its own size and at another, and
// compares each with a fresh image drawn at that size.
void expect_loads(const LoadCase &c) {
  SCOPED_TRACE(c.what);
  vt::TempFile file(c.bytes, c.suffix);
  std::unique_ptr<vantrel::Fl_SVG_Image> fresh =
      load(c.text, FL_BACKGROUND_COLOR);
  ASSERT_TRUE(fresh->has_document());
  fresh->flatten(false);  // the page it is shown on may have any colour
  const int W = fresh->w(), H = fresh->h();

  Fl_Shared_Image *own = Fl_Shared_Image::get(file.path());
  ASSERT_NE(own, nullptr);
  // This library's image, not the one of FLTK 1.4's own SVG handler.
  EXPECT_NE(dynamic_cast<const vantrel::Fl_SVG_Image *>(shared_of(own)),
            nullptr);
  EXPECT_EQ(own->w(), W);
  EXPECT_EQ(own->h(), H);
  EXPECT_EQ(own->d(), 4);
  EXPECT_EQ(own->count(), 1);
  const vt::Capture want = draw_at(*fresh, W, H);
  if (pixels_of(*own)) {
    EXPECT_TRUE(bytes_near(pixels_of(*own), fresh->array, size_t(W) * H * 4));
  } else {
    ADD_FAILURE() << "no pixels";
  }
  EXPECT_TRUE(same_picture(vt::capture(W, H, [&] { own->draw(0, 0); }), want));

  const int SW = 2 * W + 3, SH = H + 7;
  const int refs = own->refcount();
  Fl_Shared_Image *sized = Fl_Shared_Image::get(file.path(), SW, SH);
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(sized->w(), SW);
  EXPECT_EQ(sized->h(), SH);
  EXPECT_EQ(sized->d(), 4);
  EXPECT_TRUE(same_picture(vt::capture(SW, SH, [&] { sized->draw(0, 0); }),
                           draw_at(*fresh, SW, SH)));
  sized->release();
  // FLTK 1.3's get(name, W, H) holds the image at its own size too.
  for (int held = own->refcount() - refs; held > 0; --held) own->release();
  own->release();
}

TEST(SharedImage, LoadsSvgByContentAtItsOwnAndARequestedSize) {
  register_handlers();
  const std::string plain = doc_of_size(40, 30);
  const std::string tall = doc_of_size(24, 50);
  const std::string prologue = long_prologue() + doc_of_size(30, 20);
  const std::string prefixed =
      "<svg:svg xmlns:svg='http://www.w3.org/2000/svg' width='20' "
      "height='10'><svg:rect x='5' width='10' height='10' fill='red'/>"
      "</svg:svg>";
  const std::string tiny =
      "<svg xmlns='http://www.w3.org/2000/svg' width='3' height='2'/>";
  ASSERT_LT(tiny.size(), 64u);  // shorter than FLTK's header buffer
  ASSERT_GT(prologue.find("<svg"), 4096u);
  const LoadCase cases[] = {
      {"a plain .svg file", plain, plain, ".svg"},
      {"a gzip-compressed .svgz file", tall, vt::compress(tall, true), ".svgz"},
      {"a zlib-compressed file with no extension", plain,
       vt::compress(plain, false), ""},
      {"a plain file named .png", tall, tall, ".png"},
      {"the root behind a long prologue", prologue, prologue, ".svg"},
      {"a namespace prefix on the root", prefixed, prefixed, ".svg"},
      {"a file shorter than FLTK's header", tiny, tiny, ".svg"},
  };
  for (const LoadCase &c : cases) expect_loads(c);
}

TEST(SharedImage, RefusesWhatIsNotAnSvgDocument) {
  register_handlers();
  const std::string xhtml =
      "<?xml version='1.0' encoding='UTF-8'?>\n"
      "<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.1//EN' "
      "'http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd'>\n"
      "<html xmlns='http://www.w3.org/1999/xhtml'><body>" +
      kDoc + "</body></html>";
  const std::string gz = vt::compress(kDoc, true);
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"an XHTML page holding an <svg>", xhtml},
      {"the same page gzip-compressed", vt::compress(xhtml, true)},
      {"an RSS feed", "<?xml version='1.0'?><rss version='2.0'><channel>"
                      "<title>svg</title></channel></rss>"},
      {"a root named svgx", "<svgx xmlns='http://www.w3.org/2000/svg' "
                            "width='10' height='10'/>"},
      {"an SVG element other than svg at the root",
       "<svg:rect xmlns:svg='http://www.w3.org/2000/svg' width='10' "
       "height='10'/>"},
      {"<svg> only in a comment", "<!-- " + kDoc + " --><html/>"},
      {"<svg> only in the internal subset",
       "<!DOCTYPE html [<!ENTITY logo '" + kDoc + "'>]><html>&logo;</html>"},
      {"an HTML5 page",
       "<!doctype html><html><body>" + kDoc + "</body></html>"},
      {"text before the root", "drawing: " + kDoc},
      {"plain text", "just some words"},
      {"a byte order mark and white space",
       "\xEF\xBB\xBF" + std::string(80, ' ') + "\n"},
      {"an svg root that does not parse",
       "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
       "<rect></svg>"},
      {"a gzip stream cut short", gz.substr(0, gz.size() / 2)},
  };
  // No file shorter than a few bytes, and no directory or FIFO: FLTK
  // compares bytes of its 64-byte header that such a file leaves unset
  // (valgrind reports it), and waits for a FIFO's writer, before any
  // handler runs.
  for (const auto &c : cases) {
    vt::TempFile file(c.bytes, ".svg");
    Fl_Shared_Image *img = Fl_Shared_Image::get(file.path());
#if FL_API_VERSION >= 10400
    // FLTK 1.4's own SVG handler may take what this library's refuses.
    if (img) {
      EXPECT_EQ(dynamic_cast<const vantrel::Fl_SVG_Image *>(shared_of(img)),
                nullptr)
          << c.what;
    }
#else
    EXPECT_EQ(img, nullptr) << c.what;
#endif
    if (img) img->release();
  }
}

// The whole contents of a file in tests/data.
std::string data_file(const char *name) {
  std::string out;
  FILE *f =
      std::fopen((std::string(VANTREL_TEST_DATA) + "/" + name).c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

TEST(SharedImage, PngAndJpegStillLoad) {
  register_handlers();
  const struct {
    const char *file, *suffix;
    int w, h;
    int r, g, b;  // JPEG is lossy: within 40
  } cases[] = {
      {"red-6x4.png", ".png", 6, 4, 255, 0, 0},
      {"blue-8x8.jpg", ".jpg", 8, 8, 0, 0, 255},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = data_file(c.file);
    ASSERT_FALSE(bytes.empty());
    // By content: under their own names and under an .svg one.
    for (const char *suffix : {c.suffix, ".svg"}) {
      vt::TempFile file(bytes, suffix);
      Fl_Shared_Image *img = Fl_Shared_Image::get(file.path());
      ASSERT_NE(img, nullptr) << suffix;
      EXPECT_EQ(img->w(), c.w);
      EXPECT_EQ(img->h(), c.h);
      const vt::Capture shot = vt::capture(c.w, c.h, [&] { img->draw(0, 0); });
      const unsigned char *p = shot.at(c.w / 2, c.h / 2);
      EXPECT_LE(std::abs(p[0] - c.r), 40) << int(p[0]);
      EXPECT_LE(std::abs(p[1] - c.g), 40) << int(p[1]);
      EXPECT_LE(std::abs(p[2] - c.b), 40) << int(p[2]);
      img->release();
    }
  }
}

// Opens of the file at path while run() runs, as inotify reports them.
int count_opens(const char *path, const std::function<void()> &run) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  // Closes too: inotify merges an event into an identical one left unread.
  inotify_add_watch(fd, path, IN_OPEN | IN_CLOSE_NOWRITE);
  run();
  int opens = 0;
  alignas(inotify_event) char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    for (char *p = buf; p < buf + n;) {
      const inotify_event *e = reinterpret_cast<const inotify_event *>(p);
      opens += (e->mask & IN_OPEN) != 0;
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(fd);
  return opens;
}

TEST(Registration, CallingAgainAddsNoSecondHandler) {
  register_handlers();
  vt::TempFile text("just some words", ".svg");
  auto attempt = [&] { EXPECT_EQ(Fl_Shared_Image::get(text.path()), nullptr); };
  // FLTK opens the file for its header, the SVG handler to read it.
  const int once = count_opens(text.path(), attempt);
  EXPECT_GE(once, 2);
  fl_register_svg_images();
  fl_register_svg_images();
  EXPECT_EQ(count_opens(text.path(), attempt), once);
  // And SVG still loads.
  const std::string doc = doc_of_size(40, 30);
  vt::TempFile svg(doc, ".svg");
  Fl_Shared_Image *img = Fl_Shared_Image::get(svg.path());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->w(), 40);
  img->release();
}

// --- Fl_Help_View ----------------------------------------------------------

// Writes what the window shows to a binary PPM file.
void save_ppm(const char *path, const vt::Capture &c) {
  FILE *f = std::fopen(path, "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", c.w, c.h);
  std::fwrite(c.rgb.data(), 1, c.rgb.size(), f);
  std::fclose(f);
}

TEST(HelpView, ShowsAnSvgImgAtTheSizeItAsksFor) {
  register_handlers();
  vt::open_display();
  // 32 x 24: an opaque left half in blue and right half in orange.
  const std::string icon =
      svg_doc("32", "24",
              "<rect width='16' height='24' fill='#2080ff'/>"
              "<rect x='16' width='16' height='24' fill='#ff8020'/>");
  char dir[] = "/tmp/vantrel-test-help-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string icon_path = std::string(dir) + "/icon.svg";
  const std::string page_path = std::string(dir) + "/page.html";
  {
    FILE *f = std::fopen(icon_path.c_str(), "wb");
    std::fwrite(icon.data(), 1, icon.size(), f);
    std::fclose(f);
    f = std::fopen(page_path.c_str(), "wb");
    std::fputs("<html><body><p>An SVG icon:</p>"
               "<p><img src=\"icon.svg\" width=\"64\" height=\"48\"></p>"
               "</body></html>",
               f);
    std::fclose(f);
  }

  const int WW = 240, WH = 160;
  Fl_Window win(WW, WH, "help view");
  Fl_Help_View help(0, 0, WW, WH);
  win.end();
  ASSERT_EQ(help.load(page_path.c_str()), 0);
  vt::show_and_wait(win);
  win.make_current();
  vt::Capture shot;
  shot.w = WW;
  shot.h = WH;
  shot.rgb.resize(size_t(WW) * WH * 3);
  fl_read_image(shot.rgb.data(), 0, 0, WW, WH);
  save_ppm("test_fltk_images-help-view.ppm", shot);
  win.hide();
  unlink(icon_path.c_str());
  unlink(page_path.c_str());
  rmdir(dir);

  // The image's top left corner: the first blue pixel.
  int x0 = -1, y0 = -1;
  for (int y = 0; y < WH && x0 < 0; ++y) {
    for (int x = 0; x < WW && x0 < 0; ++x) {
      if (shot.is(x, y, 0x20, 0x80, 0xff)) {
        x0 = x;
        y0 = y;
      }
    }
  }
  ASSERT_GE(x0, 0) << "no blue pixel: the image is not shown";
  ASSERT_LE(x0 + 64, WW);
  ASSERT_LE(y0 + 48, WH);
  // Exactly the 64 x 48 image there, bounded by the page's background.
  const vt::Capture want = draw_at(*load(icon), 64, 48);
  int wrong = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const unsigned char *p = want.at(x, y);
      wrong += !shot.is(x0 + x, y0 + y, p[0], p[1], p[2]);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(shot.is(x0 + 64, y0 + 10, 0xff, 0x80, 0x20));
  EXPECT_FALSE(shot.is(x0 + 10, y0 + 48, 0x20, 0x80, 0xff));
}

}  // namespace
