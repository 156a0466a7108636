//
// Loading documents into Fl_SVG_Image: files and memory, plain and
// compressed, intrinsic sizes, svgdata() and destroy(); the one reader of
// source files. Documents that do not load are in test_bad_input.cxx.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Image.H"
#include "document/parsed.H"
#include "document/source_reader.H"
#include "support/documents.H"
#include "support/files.H"
#include "support/x11.H"
#include "support/zlib.H"

#include <librsvg/rsvg.h>

#include <climits>
#include <cmath>
#include <memory>
#include <sys/stat.h>

namespace {

using vt::compress;
using vt::drawn_raster;
using vt::svg_doc;
using vt::TempFile;

// A document with a red square top left and a half-transparent blue one
// bottom right, 100 x 50.
const std::string kDoc =
    svg_doc("100", "50",
            "<rect x='0' y='0' width='50' height='50' fill='#ff0000'/>"
            "<rect x='50' y='0' width='50' height='50' fill='#0000ff' "
            "fill-opacity='0.5'/>");

TEST(Loading, PlainGzipZlibFromMemoryAndFileAreIdentical) {
  const std::string forms[] = {kDoc, compress(kDoc, true),
                               compress(kDoc, false)};
  vantrel::Fl_SVG_Image ref(kDoc.data(), kDoc.size(), 0, 0, FL_WHITE);
  ASSERT_EQ(ref.pt_width(), 100);
  const auto want = drawn_raster(ref, 100, 50);
  ASSERT_EQ(want.size(), 100u * 50 * 4);
  for (const std::string &bytes : forms) {
    vantrel::Fl_SVG_Image mem(bytes.data(), bytes.size(), 0, 0, FL_WHITE);
    TempFile file(bytes);
    vantrel::Fl_SVG_Image fromfile(file.path(), 0, 0, FL_WHITE);
    for (vantrel::Fl_SVG_Image *img : {&mem, &fromfile}) {
      EXPECT_EQ(img->pt_width(), 100);
      EXPECT_EQ(img->pt_height(), 50);
      EXPECT_EQ(img->w(), 100);
      EXPECT_EQ(img->h(), 50);
      EXPECT_EQ(drawn_raster(*img, 100, 50), want);
    }
  }
}

TEST(Loading, OnlyTheFirstGzipMemberIsRead) {
  const std::string first = svg_doc("10", "20");
  const std::string second = svg_doc("30", "40");
  const std::string two = compress(first, true) + compress(second, true);
  vantrel::Fl_SVG_Image img(two.data(), two.size(), 0, 0, FL_WHITE);
  EXPECT_EQ(img.pt_width(), 10);
  EXPECT_EQ(img.pt_height(), 20);
}

TEST(Loading, InflatedTextEndsAtItsFirstNul) {
  const std::string doc = svg_doc("10", "20");
  std::string text =
      doc + std::string(1, '\0') + "garbage that does not parse <<<";
  const std::string gz = compress(text, true);
  vantrel::Fl_SVG_Image plain(doc.data(), doc.size(), 0, 0, FL_WHITE);
  const unsigned long parses = vantrel::Parsed::parse_count();
  vantrel::Fl_SVG_Image img(gz.data(), gz.size(), 0, 0, FL_WHITE);
  EXPECT_EQ(img.pt_width(), 10);
  // Cut exactly there: the same document as the text before the NUL, so
  // it shares that one's parse.
  EXPECT_EQ(vantrel::Parsed::parse_count(), parses);
}

TEST(Loading, LargeInflatedTextLoadsLikeItsPlainForm) {
  std::string body;
  for (int i = 0; body.size() < 200000; ++i)
    body += "<rect x='" + std::to_string(i % 97) + "' y='" +
            std::to_string(i % 43) + "' width='3' height='2' fill='#123456'/>";
  const std::string doc = svg_doc("97", "43", body);
  ASSERT_GT(doc.size(), 32768u * 4);
  const std::string gz = compress(doc, true);
  vantrel::Fl_SVG_Image plain(doc.data(), doc.size(), 0, 0, FL_WHITE);
  vantrel::Fl_SVG_Image packed(gz.data(), gz.size(), 0, 0, FL_WHITE);
  EXPECT_EQ(packed.pt_width(), 97);
  EXPECT_EQ(drawn_raster(packed, 97, 43), drawn_raster(plain, 97, 43));
}

TEST(Loading, SizeDefaultsPerDimension) {
  struct Case {
    int W, H, want_w, want_h;
  } cases[] = {
      {0, 0, 100, 50}, {200, 0, 200, 50}, {0, 80, 100, 80}, {30, 40, 30, 40}};
  for (const Case &c : cases) {
    vantrel::Fl_SVG_Image img(kDoc.data(), kDoc.size(), c.W, c.H, FL_WHITE);
    EXPECT_EQ(img.w(), c.want_w);
    EXPECT_EQ(img.h(), c.want_h);
    EXPECT_EQ(img.pt_width(), 100);
    EXPECT_EQ(img.pt_height(), 50);
  }
}

TEST(Loading, IntrinsicSizeUnitsAndRounding) {
  struct Case {
    const char *w, *h;
    int want_w, want_h;
  } cases[] = {
      {"126.2625", "33.450001", 126, 33}, {"1in", "2cm", 100, 79},
      {"72pt", "25.4mm", 100, 100},       {"6pc", "10px", 100, 10},
      {"50%", "100%", 225, 450},          {"0.5", "1.5", 1, 2},
      {"1e12", "5", INT_MAX, 5},
  };
  for (const Case &c : cases) {
    const std::string doc = svg_doc(c.w, c.h);
    vantrel::Fl_SVG_Image img(doc.data(), doc.size(), 0, 0, FL_WHITE);
    EXPECT_EQ(img.pt_width(), c.want_w) << c.w;
    EXPECT_EQ(img.pt_height(), c.want_h) << c.h;
  }
  const std::string missing =
      "<svg xmlns='http://www.w3.org/2000/svg' height='20'/>";
  vantrel::Fl_SVG_Image img(missing.data(), missing.size(), 0, 0, FL_WHITE);
  EXPECT_EQ(img.pt_width(), 450);
  EXPECT_EQ(img.pt_height(), 20);
}

// Lengths relative to the font, whose size on the root element is
// librsvg's to choose: the intrinsic size follows librsvg's own conversion
// at 100 px/in. ch exists from librsvg 2.58 on; older releases read it as
// an invalid width (100 %).
TEST(Loading, FontRelativeUnitsFollowLibrsvg) {
  const char *const lengths[] = {"10em", "7ex", "7ch", "2.5ch", "1ch"};
  for (const char *width : lengths) {
    SCOPED_TRACE(width);
    const std::string doc = svg_doc(width, "10");
    RsvgHandle *h = rsvg_handle_new_from_data(
        reinterpret_cast<const guint8 *>(doc.data()), doc.size(), nullptr);
    ASSERT_NE(h, nullptr);
    rsvg_handle_set_dpi(h, 100);
    double lw = 0, lh = 0;
    const bool in_pixels =
        rsvg_handle_get_intrinsic_size_in_pixels(h, &lw, &lh);
    g_object_unref(h);
    vantrel::Fl_SVG_Image img(doc.data(), doc.size(), 0, 0, FL_WHITE);
    if (in_pixels) {
      EXPECT_EQ(img.pt_width(), vantrel::round_size(lw));
      EXPECT_GT(img.pt_width(), 0);
    } else {
      EXPECT_EQ(img.pt_width(), 450);  // 100 % of the default viewport
    }
  }
#if LIBRSVG_CHECK_VERSION(2, 58, 0)
  const std::string doc = svg_doc("10ch", "3ch");
  vantrel::Fl_SVG_Image img(doc.data(), doc.size(), 0, 0, FL_WHITE);
  EXPECT_EQ(img.pt_width(), 60);
  EXPECT_EQ(img.pt_height(), 18);
#endif
}

TEST(Loading, SizeRoundingClampsAndRejectsNonFinite) {
  using vantrel::round_size;
  EXPECT_EQ(round_size(126.2625), 126);
  EXPECT_EQ(round_size(33.5), 34);
  EXPECT_EQ(round_size(1e12), INT_MAX);
  EXPECT_EQ(round_size(-1e12), INT_MIN);
  EXPECT_EQ(round_size(NAN), 0);
  EXPECT_EQ(round_size(INFINITY), 0);
}

TEST(Loading, SvgdataKeepsTheSizeAndUpdatesIntrinsicSize) {
  vantrel::Fl_SVG_Image img(kDoc.data(), kDoc.size(), 300, 200, FL_WHITE);
  const std::string other = svg_doc("40", "30");
  EXPECT_EQ(img.svgdata(other.data(), other.size()), 0);
  EXPECT_EQ(img.w(), 300);
  EXPECT_EQ(img.h(), 200);
  EXPECT_EQ(img.pt_width(), 40);
  EXPECT_EQ(img.pt_height(), 30);
  // A failed load keeps the last parsed size until destroy().
  EXPECT_EQ(img.svgdata("<svg", 4), -1);
  img.destroy();
  EXPECT_EQ(img.pt_width(), 40);
}

TEST(Loading, DestroyTwiceIsHarmless) {
  vantrel::Fl_SVG_Image img(kDoc.data(), kDoc.size(), 0, 0, FL_WHITE);
  drawn_raster(img, 100, 50);
  ASSERT_NE(img.array, nullptr);
  img.destroy();
  img.destroy();
  EXPECT_EQ(img.array, nullptr);
  EXPECT_EQ(img.pt_width(), 100);
  EXPECT_EQ(img.w(), 100);
  EXPECT_FALSE(img.hit(10, 10, -1));
}

// Every file that holds a document is read by one reader: whole, or its
// start first (a look at the root element) and then the rest, which
// together are the same bytes.
TEST(SourceReader, StartThenRestIsTheWholeFile) {
  std::string bytes;
  for (int i = 0; bytes.size() < 10000; ++i) bytes += std::to_string(i) + ' ';
  TempFile file(bytes);
  for (size_t n : {size_t(0), size_t(1), size_t(4096), bytes.size() - 1,
                   bytes.size(), bytes.size() + 100}) {
    SCOPED_TRACE(n);
    vantrel::Source_Reader reader(file.path());
    EXPECT_EQ(reader.start(n), bytes.substr(0, n));
    const vantrel::Source_Bytes all = reader.all();
    EXPECT_EQ(all.error, vantrel::Read_Error::none);
    EXPECT_EQ(all.view(), bytes);
  }
  EXPECT_EQ(vantrel::read_source(file.path()).view(), bytes);
}

TEST(SourceReader, TextIsInflatedAndFailuresSayWhy) {
  using vantrel::Read_Error;
  TempFile packed(compress(kDoc, true));
  const vantrel::Source_Text text = vantrel::read_source_text(packed.path());
  ASSERT_NE(text.text, nullptr);
  std::string scratch;
  EXPECT_EQ(text.text->view(scratch), kDoc);

  TempFile broken(compress(kDoc, true).substr(0, 40));
  TempFile plain(kDoc);
  const struct {
    const char *path;
    size_t most;
    Read_Error error;
  } cases[] = {
      {"/nonexistent/icon.svg", SIZE_MAX, Read_Error::unreadable},
      {"/tmp", SIZE_MAX, Read_Error::unreadable},
      {plain.path(), kDoc.size() - 1, Read_Error::too_large},
      {plain.path(), kDoc.size(), Read_Error::none},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    vantrel::Source_Reader reader(c.path, c.most);
    EXPECT_EQ(reader.error(), c.error);
    EXPECT_EQ(reader.all().error, c.error);
  }
  EXPECT_EQ(vantrel::read_source_text(broken.path()).error,
            Read_Error::not_text);
  EXPECT_EQ(vantrel::read_source_text(broken.path()).text, nullptr);
}

}  // namespace
