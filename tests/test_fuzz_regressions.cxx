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
// fuzz_skin: a skin element whose data-inset leaves more room around a
// widget's contents than the element's own box (30 30 60 60 on 16 x 16)
// was accepted, with fail() 0. Now such an element is refused and fail()
// says so. Slices of borders beyond the range of an int once scaled (an
// element 1e10 units wide, sliced at 3e9) overflowed while rounding, and
// the slices reached outside the raster; now a border is at most the
// raster's side.
//

#include "Fl_SVG_Image.H"
#include "Fl_SVG_Skin.H"
#include "document/parsed.H"
#include "document/root.H"
#include "skin/nine_slice.H"

#include <FL/Fl_Image.H>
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
      // Numbers strtod reads but CSS does not.
      {"width=\"12.\" height=\"40\"", -1, -1},
      {"width=\"1.e2\" height=\"10\"", -1, -1},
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

TEST(FuzzRegressions, SkinInsetMustFitItsElement) {
  struct Case {
    const char *inset;
    bool accepted;
  };
  const Case cases[] = {
      {"30 30 60 60", false},  // the input fuzz_skin found
      {"0 0 17 4", false},     // wider than the 16 x 16 box
      {"0 0 4 17", false},     // higher
      {"2 2 4 4", true},
      {"8 8 16 16", true},  // the whole box: nothing left, but it fits
  };
  for (const Case &c : cases) {
    const std::string skin =
        std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" "
                    "height=\"16\"><rect id=\"up-box\" width=\"16\" "
                    "height=\"16\" data-inset=\"") +
        c.inset + "\"/></svg>";
    vantrel::Fl_SVG_Skin s(skin.data(), skin.size());
    EXPECT_EQ(s.draws(FL_UP_BOX), c.accepted) << c.inset;
    EXPECT_EQ(s.fail(), c.accepted ? 0 : Fl_Image::ERR_FORMAT) << c.inset;
  }
}

TEST(FuzzRegressions, HugeSlicesStayInsideTheRaster) {
  const vantrel::Insets cases[] = {
      {1.5e9, 0, 1.5e9, 0},  // the two borders' pixels summed past INT_MAX
      {3e9, 0, 1, 0},        // one border rounded past INT_MAX
      {0, 3e9, 0, 3e9},
  };
  for (const vantrel::Insets &in : cases) {
    const int DW = 80, DH = 40;
    const std::vector<vantrel::Slice> slices =
        vantrel::nine_slices(in, 1e10, 1e10, 40, 20, DW, DH);
    ASSERT_FALSE(slices.empty());
    long long area = 0;
    for (const vantrel::Slice &s : slices) {
      EXPECT_TRUE(0 <= s.dx0 && s.dx0 < s.dx1 && s.dx1 <= DW) << in.left;
      EXPECT_TRUE(0 <= s.dy0 && s.dy0 < s.dy1 && s.dy1 <= DH) << in.top;
      area += static_cast<long long>(s.dx1 - s.dx0) * (s.dy1 - s.dy0);
    }
    EXPECT_EQ(area, DW * DH) << "the slices tile the raster";
  }
}
