//
// Rendering Fl_SVG_Image: the raster's bytes, flattening, stretching, the
// placeholder and the render cache (the last raster, kept while size and
// background stay).
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Image.H"
#include "document/pixels.H"
#include "support/documents.H"
#include "support/x11.H"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using vt::svg_doc;

// Counts renders: every render discards the device copy through the
// virtual uncache() before it rasterises.
struct CountingImage : vantrel::Fl_SVG_Image {
  int renders = 0;
  CountingImage(const std::string &doc, Fl_Color c)
      : vantrel::Fl_SVG_Image(doc.data(), doc.size(), 0, 0, c) {}
  void uncache() override {
    ++renders;
    vantrel::Fl_SVG_Image::uncache();
  }
};

// Left half opaque (51, 102, 153); right half red at alpha 128; the
// bottom-right quarter left untouched.
const std::string kDoc =
    svg_doc("100", "50",
            "<rect x='0' y='0' width='50' height='50' fill='rgb(51,102,153)'/>"
            "<rect x='50' y='0' width='50' height='25' fill='#ff0000' "
            "fill-opacity='0.5'/>");

const unsigned char *px(const vantrel::Fl_SVG_Image &img, int x, int y) {
  return img.array + (y * img.w() + x) * 4;
}

// Most tests draw kDoc flattened onto white, counting renders.
class Drawing : public ::testing::Test {
protected:
  CountingImage img{kDoc, FL_WHITE};
};

::testing::AssertionResult bytes_are(const unsigned char *p, int r, int g,
                                     int b, int a) {
  if (p[0] == r && p[1] == g && p[2] == b && p[3] == a)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ","
         << int(p[3]) << " want " << r << "," << g << "," << b << "," << a;
}

TEST(Pixels, ConversionIsDefinedByTheWordValue) {
  uint32_t words[2] = {0xff336699u, 0x80800000u};
  unsigned char buf[8];
  std::memcpy(buf, words, sizeof buf);
  vantrel::svg_convert_unpremultiply_pixels(buf, 2);
  EXPECT_TRUE(bytes_are(buf, 51, 102, 153, 255));
  EXPECT_TRUE(bytes_are(buf + 4, 255, 0, 0, 128));
}

TEST(Pixels, FlatteningPutsThePremultipliedColourOverTheBackground) {
  struct Case {
    unsigned char in[4], bg[3], out[4];
  } cases[] = {
      {{128, 0, 0, 128}, {255, 255, 255}, {255, 127, 127, 255}},
      {{128, 0, 0, 128}, {0, 0, 0}, {128, 0, 0, 255}},
      {{51, 102, 153, 255}, {0, 0, 0}, {51, 102, 153, 255}},
      {{0, 0, 0, 0}, {255, 255, 255}, {0, 0, 0, 0}},
      {{255, 255, 255, 254}, {255, 255, 255}, {255, 255, 255, 255}},
  };
  for (const Case &c : cases) {
    // As cairo's word A, R, G, B.
    const uint32_t word = uint32_t(c.in[3]) << 24 | uint32_t(c.in[0]) << 16 |
                          uint32_t(c.in[1]) << 8 | c.in[2];
    unsigned char p[4];
    std::memcpy(p, &word, 4);
    vantrel::svg_convert_flatten_pixels(p, 1, c.bg[0], c.bg[1], c.bg[2]);
    EXPECT_TRUE(bytes_are(p, c.out[0], c.out[1], c.out[2], c.out[3]));
  }
}

TEST(Pixels, RasterBytesAfterARender) {
  for (Fl_Color bg : {FL_WHITE, FL_BLACK}) {
    vantrel::Fl_SVG_Image on_bg(kDoc.data(), kDoc.size(), 0, 0, bg);
    vt::draw_offscreen(on_bg, 100, 50);
    ASSERT_NE(on_bg.array, nullptr);
    EXPECT_EQ(on_bg.d(), 4);
    EXPECT_TRUE(bytes_are(px(on_bg, 10, 10), 51, 102, 153, 255));
    if (bg == FL_WHITE)
      EXPECT_TRUE(bytes_are(px(on_bg, 75, 10), 255, 127, 127, 255));
    else
      EXPECT_TRUE(bytes_are(px(on_bg, 75, 10), 128, 0, 0, 255));
    EXPECT_TRUE(bytes_are(px(on_bg, 75, 40), 0, 0, 0, 0));
  }
}

TEST_F(Drawing, WhatIsDrawnShowsTheFlattenedColours) {
  vt::Capture c = vt::capture(
      120, 60, [&] { img.draw(10, 5); }, 0, 200, 0);
  EXPECT_TRUE(c.is(20, 15, 51, 102, 153));
  EXPECT_TRUE(c.is(85, 15, 255, 127, 127));
  EXPECT_TRUE(c.is(85, 45, 0, 200, 0));  // untouched: the screen shows through
  EXPECT_TRUE(c.is(5, 2, 0, 200, 0));    // outside the image
}

TEST_F(Drawing, StretchesToTheRequestedSize) {
  vt::draw_offscreen(img, 120, 80);
  EXPECT_EQ(img.w(), 120);
  EXPECT_EQ(img.h(), 80);
  // The opaque half now covers x < 60 and the whole height.
  EXPECT_TRUE(bytes_are(px(img, 59, 79), 51, 102, 153, 255));
  EXPECT_EQ(px(img, 60, 79)[3], 0);
  EXPECT_TRUE(bytes_are(px(img, 119, 39), 255, 127, 127, 255));
  EXPECT_EQ(px(img, 119, 40)[3], 0);
}

TEST_F(Drawing, NonPositiveSizesDrawNothingAndChangeNothing) {
  vt::draw_offscreen(img, 100, 50);
  const unsigned char *before = img.array;
  vt::Capture c = vt::capture(40, 40, [&] {
    img.draw(0, 0, 0, 50, 0, 0);
    img.draw(0, 0, 100, -3, 0, 0);
  });
  EXPECT_EQ(img.renders, 1);
  EXPECT_EQ(img.array, before);
  EXPECT_EQ(img.w(), 100);
  EXPECT_EQ(img.h(), 50);
  EXPECT_TRUE(c.is(1, 1, 255, 255, 255));
}

TEST(Placeholder, FailedLoadDrawsThePlaceholder) {
  vantrel::Fl_SVG_Image failed("/nonexistent.svg", 50, 40, FL_WHITE);
  for (int size : {50, 7}) {
    // Black outline of w() x h() with both diagonals, whatever was asked.
    EXPECT_TRUE(vt::draws_placeholder(failed, 50, 40, size, size));
    vt::Capture c =
        vt::capture(60, 50, [&] { failed.draw(0, 0, size, size, 0, 0); });
    int dark = 0;
    for (int x = 20; x < 30; ++x) dark += c.at(x, 20)[0] < 128;
    EXPECT_GE(dark, 1);  // the diagonals cross the middle
  }
  vantrel::Fl_SVG_Image none("/nonexistent.svg", 0, 0, FL_WHITE);
  vt::Capture c = vt::capture(20, 20, [&] { none.draw(0, 0, 10, 10, 0, 0); });
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_TRUE(c.is(x, y, 255, 255, 255));
}

TEST_F(Drawing, RenderCacheKeyIsSizeAndBackground) {
  vt::draw_offscreen(img, 100, 50);
  vt::draw_offscreen(img, 100, 50);
  EXPECT_EQ(img.renders, 1);
  img.bgcolor(FL_WHITE);
  vt::draw_offscreen(img, 100, 50);
  EXPECT_EQ(img.renders, 1);
  img.bgcolor(FL_BLACK);
  vt::draw_offscreen(img, 100, 50);
  EXPECT_EQ(img.renders, 2);
  EXPECT_TRUE(bytes_are(px(img, 75, 10), 128, 0, 0, 255));
  vt::draw_offscreen(img, 60, 30);
  EXPECT_EQ(img.renders, 3);
  vt::draw_offscreen(img, 60, 30);
  EXPECT_EQ(img.renders, 3);
}

TEST_F(Drawing, SizeChangeNeverLeavesAStaleRasterToRead) {
  vt::draw_offscreen(img, 20, 10);
  img.size(400, 300);
  // None of these may read the 20 x 10 raster as 400 x 300.
  EXPECT_FALSE(img.hit(300, 200, -1));
  std::unique_ptr<Fl_Image> copy(img.copy());
  img.color_average(FL_RED, 0.5f);
  img.desaturate();
  vt::Capture c = vt::capture(30, 20, [&] { img.draw(0, 0, 20, 10, 0, 0); });
  EXPECT_EQ(img.w(), 20);
  EXPECT_EQ(img.h(), 10);
  // The effects stay with the image: FLTK's own on the fresh pixel.
  uchar pixel[4] = {51, 102, 153, 255};
  Fl_RGB_Image fltk(pixel, 1, 1, 4);
  fltk.color_average(FL_RED, 0.5f);
  fltk.desaturate();
  const uchar grey = fltk.array[0];
  EXPECT_TRUE(c.is(5, 5, grey, grey, grey)) << int(grey);
  // The same size keeps the raster.
  const unsigned char *kept = img.array;
  img.size(20, 10);
  EXPECT_EQ(img.array, kept);
}

}  // namespace
