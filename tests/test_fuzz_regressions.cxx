//
// Inputs the fuzz targets (fuzz/) found wrong, kept as tests.
//
// fuzz_image: the size a deferred image reports before parsing, read from
// the root element's start tag, differed from the size librsvg's parse
// gives: percentages rounded to the other side of a half (librsvg reads
// them in single precision), units in upper case were not recognised,
// numbers beyond single precision, CSS comments and character references
// were read as something else. Now the start tag gives librsvg's size, or
// no size at all when only a parse can tell.
//

#include "Fl_SVG_Image.H"
#include "document/parsed.H"
#include "document/root.H"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Start_Tag_Case {
  const char *attributes;
  int width, height;  // what both report; -1: no size before parsing
};

std::string document(const char *attributes) {
  return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") +
         attributes + "><rect width=\"1\" height=\"1\"/></svg>";
}

}  // namespace

TEST(FuzzRegressions, StartTagSizeIsTheParsedSizeOrNone) {
  const Start_Tag_Case cases[] = {
      {"width=\"51%\" height=\"1%\"", 229, 4},
      {"width=\"01%\" height=\"10\"", 4, 10},
      {"width=\"2IN\" height=\"1Pc\"", 200, 17},
      {"width=\"1Ex\" height=\"3eM\"", 6, 36},
      {"width=\"10mm\" height=\"1e1pt\"", 39, 14},
      // Beyond single precision.
      {"width=\"1e39\" height=\"10\"", -1, -1},
      {"width=\"383e65mm\" height=\"10\"", -1, -1},
      // What only a parse reads: a CSS comment, a character reference.
      {"width=\"10\" height=\"57/*7*/\"", -1, -1},
      {"width=\"&#49;0\" height=\"10\"", -1, -1},
  };
  for (const Start_Tag_Case &c : cases) {
    const std::string text = document(c.attributes);
    vantrel::Fl_SVG_Image img(text.data(), text.size(), 0, 0,
                              FL_BACKGROUND_COLOR);
    ASSERT_TRUE(img.has_document()) << c.attributes;
    double w = 0, h = 0;
    const bool sized = vantrel::root_extent(text, w, h);
    if (c.width < 0) {
      EXPECT_FALSE(sized) << c.attributes;
      continue;
    }
    ASSERT_TRUE(sized) << c.attributes;
    EXPECT_EQ(vantrel::round_size(w), c.width) << c.attributes;
    EXPECT_EQ(vantrel::round_size(h), c.height) << c.attributes;
    EXPECT_EQ(img.pt_width(), c.width) << c.attributes;
    EXPECT_EQ(img.pt_height(), c.height) << c.attributes;
  }
}
