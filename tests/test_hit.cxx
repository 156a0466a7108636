//
// hit(): whether a point of the last render lies on the drawing. Every
// alpha of a render is 0 or 255, so a threshold in between tells exactly.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Image.H"
#include "support/documents.H"
#include "support/x11.H"

#include <string>

namespace {

using vt::svg_doc;

TEST(Hit, EdgesThresholdsAndBeforeTheFirstDraw) {
  const std::string full =
      svg_doc("30", "20", "<rect width='30' height='20'/>");
  vantrel::Fl_SVG_Image img(full.data(), full.size(), 0, 0, FL_WHITE);
  EXPECT_FALSE(img.hit(5, 5, 120));  // no raster yet
  vt::draw_offscreen(img, 30, 20);
  struct Case {
    int x, y, thresh;
    bool want;
  } cases[] = {
      {0, 0, 120, true},   {29, 19, 120, true}, {30, 0, 120, false},
      {-1, 0, 120, false}, {0, 20, 120, false}, {0, -1, 120, false},
      {15, 10, -1, true},  {15, 10, 254, true}, {15, 10, 255, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(img.hit(c.x, c.y, c.thresh), c.want) << c.x << "," << c.y;
  // The right half of this one is left untouched.
  const std::string left =
      svg_doc("100", "50", "<rect width='50' height='50'/>");
  vantrel::Fl_SVG_Image half(left.data(), left.size(), 0, 0, FL_WHITE);
  vt::draw_offscreen(half, 100, 50);
  EXPECT_TRUE(half.hit(75, 40, -1));  // untouched, but any alpha > -1
  EXPECT_FALSE(half.hit(75, 40, 0));
}

TEST(Hit, EveryAlphaIsZeroOrOpaqueAndHitFollowsIt) {
  const std::string doc = svg_doc(
      "64", "64",
      "<circle cx='32' cy='32' r='27.3' fill='#3d4bc5' fill-opacity='0.7' "
      "stroke='#000' stroke-width='1.3'/>");
  vantrel::Fl_SVG_Image img(doc.data(), doc.size(), 0, 0, FL_WHITE);
  for (int size : {64, 37, 101}) {
    vt::draw_offscreen(img, size, size);
    int partial = 0, opaque = 0, clear = 0;
    for (int i = 0; i < size * size; ++i) {
      const unsigned char a = img.array[i * 4 + 3];
      partial += a != 0 && a != 255;
      opaque += a == 255;
      clear += a == 0;
    }
    EXPECT_EQ(partial, 0) << size;
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
    // hit() with threshold 120 is true exactly on touched pixels.
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        ASSERT_EQ(img.hit(x, y, 120), img.array[(y * size + x) * 4 + 3] == 255);
  }
}

}  // namespace
