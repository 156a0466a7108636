//
// Restyling with a user stylesheet and showing one element of a document:
// pixels, sizes, the render cache, copies, sharing, hit tests, flattening,
// button faces cut from one sheet, and hostile stylesheets and ids.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Button.H"
#include "Fl_SVG_Image.H"
#include "document/parsed.H"
#include "support/documents.H"
#include "support/files.H"
#include "support/process.H"
#include "support/x11.H"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using vt::svg_doc;

// Pixel-aligned shapes, 16 x 4: currentColor, a class with a fill
// attribute, a translated group whose lower half takes its colour from the
// document's own <style>, and a group of two squares on a diagonal, the
// first coloured by a style attribute.
const std::string kDoc = svg_doc(
    "16", "4",
    "<style>.own { fill: #ff0000 }</style>"
    "<rect id='cur' x='0' y='0' width='4' height='4' fill='currentColor'/>"
    "<rect id='cls' class='k' x='4' y='0' width='4' height='4' "
    "fill='#00ff00'/>"
    "<g id='pair' transform='translate(8,0)'>"
    "<rect width='4' height='2' fill='#0000ff'/>"
    "<rect class='own' y='2' width='4' height='2'/></g>"
    "<g id='diag' transform='translate(12,0)'>"
    "<rect width='2' height='2' style='fill: #000000'/>"
    "<rect class='hole' x='2' y='2' width='2' height='2' fill='#000000'/>"
    "</g>");

// The document as drawn without a stylesheet (see picture()).
const char *const kPlain = "kkkkGGGGBBBBkk..\n"
                           "kkkkGGGGBBBBkk..\n"
                           "kkkkGGGGRRRR..kk\n"
                           "kkkkGGGGRRRR..kk\n";

// An image whose render path (what draw() does before FLTK's drawing) can
// be run without a display.
struct Probe : vantrel::Fl_SVG_Image {
  int renders = 0;
  Probe(const std::string &doc, int W = 0, int H = 0, Fl_Color c = FL_WHITE)
      : vantrel::Fl_SVG_Image(doc.data(), doc.size(), W, H, c) {}
  using vantrel::Fl_SVG_Image::render_;
  // Every render drops the device copy through uncache() first.
  void uncache() override {
    ++renders;
    vantrel::Fl_SVG_Image::uncache();
  }
};

// One letter per pixel of the raster, a row per line: '.' transparent,
// k R G B Y M C W the opaque corners of the RGB cube, '?' anything else.
// Exact bytes, so a blended or misplaced pixel shows.
std::string picture_of(const Fl_RGB_Image &img) {
  if (!img.array) return "(no raster)";
  std::string s;
  for (int y = 0; y < img.h(); ++y) {
    for (int x = 0; x < img.w(); ++x) {
      const unsigned char *p = img.array + (y * img.w() + x) * 4;
      char c = '?';
      if (p[3] == 0 && !p[0] && !p[1] && !p[2]) c = '.';
      if (p[3] == 255) {
        static const char cube[] = "kBGCRMYW";
        const int bits = (p[0] == 255 ? 4
                          : p[0] == 0 ? 0
                                      : 8) +
                         (p[1] == 255 ? 2
                          : p[1] == 0 ? 0
                                      : 8) +
                         (p[2] == 255 ? 1
                          : p[2] == 0 ? 0
                                      : 8);
        if (bits < 8) c = cube[bits];
      }
      s += c;
    }
    s += '\n';
  }
  return s;
}

// Renders img at W x H and reads its raster.
std::string picture(Probe &img, int W, int H) {
  if (!img.render_(W, H)) return "(not rendered)";
  return picture_of(img);
}

std::string picture(Probe &img) { return picture(img, img.w(), img.h()); }

// Rows of letters as picture_of() writes them.
std::string rows(std::initializer_list<const char *> lines) {
  std::string s;
  for (const char *l : lines) s += std::string(l) + "\n";
  return s;
}

// h rows alike.
std::string lines(const std::string &row, int h) {
  std::string s;
  for (int y = 0; y < h; ++y) s += row + "\n";
  return s;
}

std::unique_ptr<vantrel::Fl_SVG_Image> copy_of(vantrel::Fl_SVG_Image &img,
                                               int W, int H) {
  return std::unique_ptr<vantrel::Fl_SVG_Image>(
      dynamic_cast<vantrel::Fl_SVG_Image *>(img.copy(W, H)));
}

std::string text_or_null(const char *s) { return s ? s : "(null)"; }

// ---------------------------------------------------------------------------
// Stylesheets

TEST(Stylesheet, RulesRecolourAsTheCascadeSays) {
  struct Case {
    const char *css;
    const char *picture;
  } cases[] = {
      {nullptr, kPlain},
      // currentColor takes the root's color.
      {"svg { color: #0000ff }", "BBBBGGGGBBBBkk..\n"
                                 "BBBBGGGGBBBBkk..\n"
                                 "BBBBGGGGRRRR..kk\n"
                                 "BBBBGGGGRRRR..kk\n"},
      // A class rule beats a fill attribute.
      {".k { fill: #ff0000 }", "kkkkRRRRBBBBkk..\n"
                               "kkkkRRRRBBBBkk..\n"
                               "kkkkRRRRRRRR..kk\n"
                               "kkkkRRRRRRRR..kk\n"},
      // Every attribute loses, fill='currentColor' too; the document's own
      // <style> rule keeps the lower half of the pair red, and its style
      // attribute the first square of the diagonal black.
      {"rect { fill: #ffffff }", "WWWWWWWWWWWWkk..\n"
                                 "WWWWWWWWWWWWkk..\n"
                                 "WWWWWWWWRRRR..WW\n"
                                 "WWWWWWWWRRRR..WW\n"},
      // ...unless the user's rule is important.
      {"rect { fill: #ffffff !important }", "WWWWWWWWWWWWWW..\n"
                                            "WWWWWWWWWWWWWW..\n"
                                            "WWWWWWWWWWWW..WW\n"
                                            "WWWWWWWWWWWW..WW\n"},
      {"#pair > rect { fill: #ffff00 } .hole { display: none }",
       "kkkkGGGGYYYYkk..\n"
       "kkkkGGGGYYYYkk..\n"
       "kkkkGGGGRRRR....\n"
       "kkkkGGGGRRRR....\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(text_or_null(c.css));
    Probe img(kDoc);
    EXPECT_EQ(img.stylesheet(c.css), 0);
    EXPECT_EQ(text_or_null(img.stylesheet()),
              text_or_null(c.css && *c.css ? c.css : nullptr));
    EXPECT_EQ(img.pt_width(), 16);
    EXPECT_EQ(img.pt_height(), 4);
    EXPECT_EQ(picture(img), c.picture);
  }
}

TEST(Stylesheet, TextThatIsNotCssChangesNothing) {
  const char *garbage[] = {
      "}}} not css at all {{{ ;;",
      "<svg xmlns='http://www.w3.org/2000/svg'/>",
      "svg { color: }",
      "rect { fill: 42px; stroke: ; opacity: banana }",
      "@media (((( { rect { fill: #ff0000 } }",
      "\xff\xfe rect { fill: #ff0000 !important }",  // not UTF-8
      "\x01\x02\x7f\t\r\n",
  };
  for (const char *css : garbage) {
    SCOPED_TRACE(css);
    Probe img(kDoc);
    EXPECT_EQ(img.stylesheet(css), 0);
    EXPECT_EQ(img.pt_width(), 16);
    EXPECT_EQ(picture(img), kPlain);
  }
  // CSS closes what the end of the text leaves open.
  Probe img(kDoc);
  img.stylesheet("svg { color: #0000ff");
  EXPECT_EQ(picture(img).substr(0, 4), "BBBB");
}

TEST(Stylesheet, ReplacingOrRemovingOneStartsFromTheDocumentAgain) {
  Probe img(kDoc);
  ASSERT_EQ(picture(img), kPlain);
  img.stylesheet("svg { color: #0000ff }");
  ASSERT_EQ(picture(img).substr(0, 4), "BBBB");
  // The second stylesheet replaces the first: currentColor is black again.
  img.stylesheet(".k { fill: #ff0000 }");
  EXPECT_EQ(picture(img), "kkkkRRRRBBBBkk..\n"
                          "kkkkRRRRBBBBkk..\n"
                          "kkkkRRRRRRRR..kk\n"
                          "kkkkRRRRRRRR..kk\n");
  img.stylesheet(nullptr);
  EXPECT_EQ(img.stylesheet(), nullptr);
  EXPECT_EQ(picture(img), kPlain);
  img.stylesheet("svg { color: #0000ff }");
  ASSERT_EQ(picture(img).substr(0, 4), "BBBB");
  img.stylesheet("");
  EXPECT_EQ(img.stylesheet(), nullptr);
  EXPECT_EQ(picture(img), kPlain);
}

TEST(Stylesheet, ANewOneRendersAgainAndTheSameOneDoesNot) {
  Probe img(kDoc);
  img.stylesheet("svg { color: #0000ff }");
  ASSERT_EQ(picture(img).substr(0, 4), "BBBB");
  ASSERT_TRUE(img.rendered());
  const unsigned char *raster = img.array;
  const unsigned long parses = vantrel::Parsed::parse_count();
  const int renders = img.renders;

  // The same text again: nothing parsed, the raster kept, no render.
  EXPECT_EQ(img.stylesheet("svg { color: #0000ff }"), 0);
  EXPECT_EQ(vantrel::Parsed::parse_count(), parses);
  EXPECT_TRUE(img.rendered());
  EXPECT_EQ(img.array, raster);
  EXPECT_TRUE(img.render_(16, 4));
  EXPECT_EQ(img.renders, renders);

  // Another: the raster is dropped at once (nothing reads stale pixels),
  // and the next draw renders the new colours.
  EXPECT_EQ(img.stylesheet("svg { color: #ff00ff }"), 0);
  EXPECT_FALSE(img.rendered());
  EXPECT_EQ(img.array, nullptr);
  EXPECT_FALSE(img.hit(0, 0, 0));
  EXPECT_EQ(picture(img).substr(0, 4), "MMMM");
  EXPECT_TRUE(img.rendered());
}

TEST(Stylesheet, AnEmptyImageHasNothingToStyleOrShow) {
  const std::string broken = "<svg";
  Probe empty(broken, 10, 10);
  Probe destroyed(kDoc);
  destroyed.destroy();
  for (Probe *img : {&empty, &destroyed}) {
    EXPECT_EQ(img->stylesheet("svg { color: #0000ff }"), -1);
    EXPECT_EQ(img->stylesheet(nullptr), -1);
    EXPECT_EQ(img->element("cur"), -1);
    EXPECT_EQ(img->element(nullptr), -1);
    EXPECT_EQ(img->stylesheet(), nullptr);
    EXPECT_EQ(img->element(), nullptr);
    EXPECT_FALSE(img->has_document());
  }
}

// ---------------------------------------------------------------------------
// Elements

TEST(Element, ItsBoxIsTheImagesSizeAndItFillsItEdgeToEdge) {
  struct Case {
    const char *id;
    int w, h;
    std::string picture;
  } cases[] = {
      {"cur", 4, 4, lines("kkkk", 4)},
      // Off the origin, and a group moved by its own transform.
      {"cls", 4, 4, lines("GGGG", 4)},
      {"pair", 4, 4, rows({"BBBB", "BBBB", "RRRR", "RRRR"})},
      {"diag", 4, 4, rows({"kk..", "kk..", "..kk", "..kk"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    Probe img(kDoc);
    ASSERT_EQ(img.element(c.id), 0);
    EXPECT_EQ(text_or_null(img.element()), c.id);
    EXPECT_EQ(img.pt_width(), c.w);
    EXPECT_EQ(img.pt_height(), c.h);
    EXPECT_EQ(img.w(), c.w);
    EXPECT_EQ(img.h(), c.h);
    EXPECT_EQ(picture(img), c.picture);
  }
}

TEST(Element, AScaledOrStretchedBoxIsDrawnToTheDrawSize) {
  // A group scaled by its own transform: its box is in its parent's units.
  const std::string doc =
      svg_doc("40", "20",
              "<g id='big' transform='translate(10,4) scale(3,2)'>"
              "<rect width='2' height='3' fill='#00ff00'/>"
              "<rect x='2' width='1' height='3' fill='#ff0000'/></g>"
              "<rect id='frac' x='30' y='10' width='2.5' height='1.4'/>");
  Probe img(doc);
  ASSERT_EQ(img.element("big"), 0);
  EXPECT_EQ(img.pt_width(), 9);
  EXPECT_EQ(img.pt_height(), 6);
  EXPECT_EQ(picture(img), lines("GGGGGGRRR", 6));
  // A box of fractions is rounded to whole pixels as a document's size is.
  ASSERT_EQ(img.element("frac"), 0);
  EXPECT_EQ(img.pt_width(), 3);
  EXPECT_EQ(img.pt_height(), 1);

  // The pair stretched to 8 x 12 and squeezed to 2 x 2: halves stay halves.
  Probe pair(kDoc);
  ASSERT_EQ(pair.element("pair"), 0);
  EXPECT_EQ(picture(pair, 8, 12), lines("BBBBBBBB", 6) + lines("RRRRRRRR", 6));
  EXPECT_EQ(picture(pair, 2, 2), rows({"BB", "RR"}));
  // The intrinsic size stays the element's.
  EXPECT_EQ(pair.pt_width(), 4);
  EXPECT_EQ(pair.pt_height(), 4);
}

TEST(Element, DrawnThroughFltkAtAnOffsetAndStretched) {
  Probe img(kDoc);
  ASSERT_EQ(img.element("pair"), 0);
  img.stylesheet("#pair rect { fill: #00ff00 !important }");
  vt::Capture c = vt::capture(20, 20, [&] { img.draw(5, 3, 8, 12, 0, 0); });
  int green = 0, white = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x < 13 && y >= 3 && y < 15;
      if (inside) green += c.is(x, y, 0, 255, 0);
      if (!inside) white += c.is(x, y, 255, 255, 255);
    }
  EXPECT_EQ(green, 8 * 12);
  EXPECT_EQ(white, 20 * 20 - 8 * 12);
}

TEST(Element, AnUnknownIdChangesNothingAndNullShowsTheWholeDocument) {
  Probe img(kDoc);
  ASSERT_EQ(img.element("pair"), 0);
  ASSERT_EQ(picture(img), rows({"BBBB", "BBBB", "RRRR", "RRRR"}));
  const unsigned char *raster = img.array;
  const unsigned long parses = vantrel::Parsed::parse_count();
  // Unknown, '#'-prefixed, differing in case, or naming a style class.
  for (const char *id : {"nope", "#pair", "Pair", "own", "pair ", " pair"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(img.element(id), -1);
    EXPECT_EQ(text_or_null(img.element()), "pair");
    EXPECT_EQ(img.w(), 4);
    EXPECT_EQ(img.pt_width(), 4);
    EXPECT_TRUE(img.rendered());
    EXPECT_EQ(img.array, raster);
  }
  // The same id again changes nothing either.
  EXPECT_EQ(img.element("pair"), 0);
  EXPECT_EQ(img.array, raster);
  EXPECT_GT(vantrel::Parsed::parse_count(), parses);  // the lookups parsed

  // Null, and "", go back to the whole document and its size, from any
  // size the image was given meanwhile.
  for (const char *none : {static_cast<const char *>(nullptr), ""}) {
    img.element("cls");
    img.size(50, 30);
    EXPECT_EQ(img.element(none), 0);
    EXPECT_EQ(img.element(), nullptr);
    EXPECT_EQ(img.pt_width(), 16);
    EXPECT_EQ(img.pt_height(), 4);
    EXPECT_EQ(img.w(), 16);
    EXPECT_EQ(img.h(), 4);
    EXPECT_EQ(picture(img), kPlain);
  }
}

TEST(Element, AnElementWithoutABoxIsRefusedAndChangesNothing) {
  // A <symbol> is only drawn through <use>; an empty group has no box:
  // there would be nothing to show.
  const std::string doc =
      svg_doc("10", "10",
              "<symbol id='sym'><rect width='5' height='5'/></symbol>"
              "<g id='empty'/>");
  for (const char *id : {"sym", "empty"}) {
    SCOPED_TRACE(id);
    Probe img(doc);
    EXPECT_EQ(img.element(id), -1);
    EXPECT_EQ(img.element(), nullptr);
    EXPECT_EQ(img.pt_width(), 10);
    EXPECT_EQ(img.pt_height(), 10);
    EXPECT_EQ(img.w(), 10);
    EXPECT_EQ(img.h(), 10);
    EXPECT_TRUE(img.render_(10, 10));
  }
}

TEST(Element, WithAStylesheetInEitherOrderAndOverACopy) {
  const char *css = "svg { color: #ff00ff } #pair rect { fill: #ffff00 }";
  Probe a(kDoc), b(kDoc);
  ASSERT_EQ(a.element("cur"), 0);
  ASSERT_EQ(a.stylesheet(css), 0);
  ASSERT_EQ(b.stylesheet(css), 0);
  ASSERT_EQ(b.element("cur"), 0);
  // currentColor inherits the root's colour even when the rectangle is
  // drawn on its own.
  EXPECT_EQ(picture(a), lines("MMMM", 4));
  EXPECT_EQ(picture(b), lines("MMMM", 4));
  ASSERT_EQ(a.element("pair"), 0);
  EXPECT_EQ(text_or_null(a.stylesheet()), css);
  EXPECT_EQ(picture(a), rows({"YYYY", "YYYY", "RRRR", "RRRR"}));
  // Dropping the stylesheet keeps the element, and the other way round.
  ASSERT_EQ(a.stylesheet(nullptr), 0);
  EXPECT_EQ(text_or_null(a.element()), "pair");
  EXPECT_EQ(picture(a), rows({"BBBB", "BBBB", "RRRR", "RRRR"}));
  ASSERT_EQ(b.element(nullptr), 0);
  EXPECT_EQ(text_or_null(b.stylesheet()), css);
  EXPECT_EQ(picture(b).substr(0, 17), "MMMMGGGGYYYYkk..\n");
}

TEST(RestyledCopies, KeepTheStylesheetAndTheElementAndOutliveTheOriginal) {
  const char *css = "svg { color: #00ffff }";
  std::unique_ptr<Probe> img(new Probe(kDoc));
  img->element("diag");
  img->stylesheet(css);
  img->bgcolor(FL_BLACK);
  std::unique_ptr<vantrel::Fl_SVG_Image> same(copy_of(*img, 4, 4));
  std::unique_ptr<vantrel::Fl_SVG_Image> stretched(copy_of(*img, 8, 4));
  ASSERT_TRUE(same && stretched);
  for (vantrel::Fl_SVG_Image *c : {same.get(), stretched.get()}) {
    EXPECT_EQ(text_or_null(c->stylesheet()), css);
    EXPECT_EQ(text_or_null(c->element()), "diag");
    EXPECT_EQ(c->pt_width(), 4);
    EXPECT_EQ(c->pt_height(), 4);
    EXPECT_EQ(c->bgcolor(), FL_BLACK);
  }
  EXPECT_EQ(picture_of(*same), rows({"kk..", "kk..", "..kk", "..kk"}));
  EXPECT_EQ(picture_of(*stretched),
            rows({"kkkk....", "kkkk....", "....kkkk", "....kkkk"}));

  // Changing or deleting the original leaves its copies as they were.
  img->stylesheet("rect { fill: #ff0000 }");
  img->element(nullptr);
  std::unique_ptr<vantrel::Fl_SVG_Image> second(copy_of(*same, 4, 4));
  img.reset();
  EXPECT_EQ(text_or_null(same->stylesheet()), css);
  EXPECT_EQ(text_or_null(second->element()), "diag");
  EXPECT_EQ(picture_of(*second), rows({"kk..", "kk..", "..kk", "..kk"}));
  EXPECT_EQ(second->element(nullptr), 0);
  EXPECT_EQ(second->w(), 16);
}

TEST(RestyledCopies, CurrentColorOfACopyFollowsItsCarriedStylesheet) {
  Probe img(kDoc);
  img.element("cur");
  img.stylesheet("svg { color: #00ff00 }");
  std::unique_ptr<vantrel::Fl_SVG_Image> c(copy_of(img, 2, 3));
  EXPECT_EQ(picture_of(*c), lines("GG", 3));
}

// ---------------------------------------------------------------------------
// What follows from the document shown: sharing, hits, flattening, buttons

TEST(RestyledSharing, ImagesOfTheSameBytesShareEachStyledVariant) {
  const char *css = "svg { color: #0000ff }";
  Probe a(kDoc), b(kDoc);
  a.stylesheet(css);
  // b styled the same way takes a's parsed document: nothing is parsed.
  const unsigned long parses = vantrel::Parsed::parse_count();
  EXPECT_EQ(b.stylesheet(css), 0);
  EXPECT_EQ(vantrel::Parsed::parse_count(), parses);
  EXPECT_EQ(picture(b).substr(0, 4), "BBBB");
  // Restyling one never shows in the other.
  a.stylesheet("svg { color: #ff0000 }");
  Probe plain(kDoc);
  EXPECT_EQ(picture(a).substr(0, 4), "RRRR");
  EXPECT_EQ(picture(b).substr(0, 4), "BBBB");
  EXPECT_EQ(picture(plain), kPlain);
}

TEST(RestyledSharing, AVariantOutlivesTheParseCacheDroppingIt) {
  // With no parsed documents kept, every render parses the text again,
  // stylesheet and element included.
  const size_t budget = vantrel::Fl_SVG_Image::parse_cache_budget();
  vantrel::Fl_SVG_Image::parse_cache_budget(0);
  Probe img(kDoc);
  img.element("pair");
  img.stylesheet("#pair rect { fill: #ffff00 !important }");
  const unsigned long parses = vantrel::Parsed::parse_count();
  EXPECT_EQ(picture(img, 4, 2), rows({"YYYY", "YYYY"}));
  EXPECT_EQ(picture(img, 2, 4), lines("YY", 4));
  EXPECT_EQ(vantrel::Parsed::parse_count(), parses + 2);
  vantrel::Fl_SVG_Image::parse_cache_budget(budget);
}

TEST(RestyleFollows, HitTestsFollowTheElementAndTheStylesheet) {
  Probe img(kDoc);
  img.element("diag");
  ASSERT_TRUE(img.render_(4, 4));
  EXPECT_TRUE(img.hit(0, 0, 0));
  EXPECT_FALSE(img.hit(3, 0, 0));
  EXPECT_TRUE(img.hit(3, 3, 0));
  EXPECT_FALSE(img.hit(4, 4, -1));  // outside the element's box
  img.stylesheet(".hole { fill: none }");
  ASSERT_TRUE(img.render_(4, 4));
  EXPECT_TRUE(img.hit(0, 0, 0));
  EXPECT_FALSE(img.hit(3, 3, 0));
  // A stylesheet that changes the element's box changes the intrinsic size
  // (the box is drawn stretched to the size the image is shown at), not
  // that size.
  img.stylesheet(".hole { display: none }");
  EXPECT_EQ(img.pt_width(), 2);
  EXPECT_EQ(img.pt_height(), 2);
  EXPECT_EQ(img.w(), 4);
  EXPECT_EQ(img.h(), 4);
  EXPECT_EQ(picture(img), lines("kkkk", 4));
}

TEST(RestyleFollows,
     PartlyTransparentStyledPixelsAreFlattenedAsTheDocumentsOwn) {
  // The same half-transparent red from the stylesheet on an element, and
  // from attributes in a document of its own: the same bytes, onto either
  // background, every pixel opaque.
  const char *css = "#cur { fill: #ff0000; fill-opacity: 0.50196 }";
  const std::string own = svg_doc(
      "4", "4",
      "<rect width='4' height='4' fill='#ff0000' fill-opacity='0.50196'/>");
  for (Fl_Color bg : {FL_WHITE, FL_BLACK}) {
    Probe styled(kDoc, 0, 0, bg), plain(own, 0, 0, bg);
    styled.element("cur");
    styled.stylesheet(css);
    ASSERT_TRUE(styled.render_(4, 4));
    ASSERT_TRUE(plain.render_(4, 4));
    EXPECT_EQ(std::memcmp(styled.array, plain.array, 4 * 4 * 4), 0);
    const unsigned char *p = styled.array + (2 * 4 + 1) * 4;
    EXPECT_EQ(p[3], 255);
    // Half-transparent red over the background: (255, 127, 127) on white,
    // (128, 0, 0) on black.
    EXPECT_EQ(p[0], bg == FL_WHITE ? 255 : 128);
    EXPECT_EQ(p[1], bg == FL_WHITE ? 127 : 0);
  }
}

TEST(RestyleFollows, ColourEffectsApplyToEachNewStyle) {
  // An image made inactive, restyled: the effect applies to the new
  // colours exactly as to a document drawn in them.
  const std::string blue =
      svg_doc("4", "4", "<rect width='4' height='4' fill='#0000ff'/>");
  Probe styled(kDoc), plain(blue);
  styled.element("cur");
  styled.stylesheet("svg { color: #ff0000 }");
  ASSERT_TRUE(styled.render_(4, 4));
  styled.inactive();
  plain.inactive();
  styled.stylesheet("svg { color: #0000ff }");
  ASSERT_TRUE(styled.render_(4, 4));
  ASSERT_TRUE(plain.render_(4, 4));
  EXPECT_EQ(std::memcmp(styled.array, plain.array, 4 * 4 * 4), 0);
  EXPECT_EQ(picture_of(styled).substr(0, 4), "????");  // greyed, not blue
}

// Draws the button on whatever surface is current.
struct PaintedButton : Fl_SVG_Button {
  using Fl_SVG_Button::Fl_SVG_Button;
  void paint() { draw(); }
};

vantrel::Fl_SVG_Image *face(const std::string &sheet, const char *id,
                            const char *css) {
  vantrel::Fl_SVG_Image *img =
      new vantrel::Fl_SVG_Image(sheet.data(), sheet.size(), 0, 0, FL_WHITE);
  img->element(id);
  img->stylesheet(css);
  return img;
}

TEST(RestyleFollows, ButtonFacesCutFromOneSheetAndStyledApart) {
  // Two 8 x 8 icons side by side: a square, and its left half.
  const std::string sheet =
      svg_doc("16", "8",
              "<rect id='square' width='8' height='8' fill='currentColor'/>"
              "<g id='half' transform='translate(8,0)'>"
              "<rect width='8' height='8' fill='none'/>"
              "<rect width='4' height='8' fill='currentColor'/></g>");
  // Faces are drawn 3 pixels smaller than the button: 8 x 8.
  PaintedButton one(0, 0, 11, 11), two(20, 0, 11, 11);
  for (PaintedButton *b : {&one, &two}) {
    b->color(FL_WHITE);
    b->selection_color(FL_WHITE);
  }
  one.up_image(face(sheet, "square", "svg { color: #0000ff }"));
  one.down_image(face(sheet, "square", "svg { color: #ff0000 }"));
  two.up_image(face(sheet, "half", "svg { color: #00ff00 }"));
  EXPECT_EQ(text_or_null(one.down_image()->element()), "square");
  EXPECT_EQ(text_or_null(two.image()->element()), "half");

  auto shot = [&] {
    return vt::capture(31, 11, [&] {
      one.paint();
      two.paint();
    });
  };
  vt::Capture up = shot();
  one.value(1);
  vt::Capture down = shot();
  for (const vt::Capture *c : {&up, &down}) {
    const bool pressed = c == &down;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        ASSERT_TRUE(pressed ? c->is(x, y, 255, 0, 0) : c->is(x, y, 0, 0, 255))
            << x << "," << y << (pressed ? " pressed" : " up");
        ASSERT_TRUE(x < 4 ? c->is(20 + x, y, 0, 255, 0)
                          : c->is(20 + x, y, 255, 255, 255))
            << x << "," << y;
      }
  }
  // The face's drawing is the button's shape.
  EXPECT_TRUE(two.image() &&
              const_cast<vantrel::Fl_SVG_Image *>(two.image())->hit(1, 1, 120));
  EXPECT_FALSE(
      const_cast<vantrel::Fl_SVG_Image *>(two.image())->hit(6, 1, 120));
}

// ---------------------------------------------------------------------------
// Hostile stylesheets and ids

using vt::OutputCapture;
using vt::TempDir;
using vt::Watchdog;

// The names of the files in a directory that anything in this process, or
// any other, opened or read since the last call ("." for the directory
// itself).
class OpenWatch {
  int fd_;

public:
  explicit OpenWatch(const std::string &dir)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  std::string opened() {
    std::string names;
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0) {
      for (char *p = buf; p < buf + n;) {
        const inotify_event *e = reinterpret_cast<const inotify_event *>(p);
        names += std::string(e->len ? e->name : ".") + " ";
        p += sizeof(inotify_event) + e->len;
      }
    }
    return names;
  }
};

std::string with_dir(std::string s, const std::string &dir) {
  for (size_t p; (p = s.find("%D")) != std::string::npos;) s.replace(p, 2, dir);
  return s;
}

// Green everywhere unless something red is loaded: a rectangle filling the
// document, and a gradient, mask, filter and clip path in red.svg.
const std::string kGreen =
    svg_doc("10", "10",
            "<rect id='r' class='k' width='10' height='10' fill='#00ff00'/>");

struct Counts {
  int red = 0, green = 0;
};

Counts count_colours(Probe &img) {
  Counts n;
  if (!img.render_(img.w(), img.h())) return n;
  for (int i = 0; i < img.w() * img.h(); ++i) {
    const unsigned char *p = img.array + 4 * i;
    n.red += p[0] == 255 && p[1] == 0 && p[2] == 0;
    n.green += p[0] == 0 && p[1] == 255 && p[2] == 0;
  }
  return n;
}

TEST(RestyleHostile, CssNamingOtherFilesLoadsNothing) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string d = dir.path();
  std::ofstream(d + "/red.css") << "rect { fill: #ff0000 !important }";
  std::ofstream(d + "/red.svg")
      << svg_doc("10", "10",
                 "<linearGradient id='g'><stop stop-color='#ff0000'/>"
                 "</linearGradient>"
                 "<mask id='m'><rect width='10' height='10' fill='#fff'/>"
                 "</mask><clipPath id='c'><rect width='1' height='1'/>"
                 "</clipPath><filter id='f'><feFlood flood-color='#ff0000'/>"
                 "</filter><rect id='r' width='10' height='10' "
                 "fill='#ff0000'/>");
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
  const char *stylesheets[] = {
      "@import url(file://%D/red.css);",
      "@import '%D/red.css';",
      "@import url(red.css);",
      "@import url(file://%D/fifo);",  // opened for reading, it would block
      "@import url(file://%D);",
      "rect { fill: url(file://%D/red.svg#g) !important }",
      "rect { fill: url(red.svg#g) !important }",
      "rect { mask: url(file://%D/red.svg#m) }",
      "rect { clip-path: url(file://%D/red.svg#c) }",
      "rect { filter: url(file://%D/red.svg#f) }",
      "rect { marker-start: url(file://%D/red.svg#r) }",
      "@font-face { font-family: x; src: url(file://%D/red.ttf) }",
  };
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Relative references would resolve against the working directory.
  ASSERT_EQ(chdir(d.c_str()), 0);
  OpenWatch watch(d);
  ASSERT_TRUE(watch.ok());
  for (const char *css : stylesheets) {
    const std::string text = with_dir(css, d);
    SCOPED_TRACE(text);
    Watchdog watchdog(20);
    OutputCapture out;
    Probe img(kGreen);
    EXPECT_EQ(img.stylesheet(text.c_str()), 0);
    const Counts n = count_colours(img);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(n.red, 0);
    EXPECT_EQ(n.green, 100);
    EXPECT_EQ(watch.opened(), "");
  }
  // Ids that name elements of other files are not ids of this document.
  for (const char *id : {"file://%D/red.svg#r", "red.svg#r", "%D/red.svg#r"}) {
    const std::string text = with_dir(id, d);
    SCOPED_TRACE(text);
    Watchdog watchdog(20);
    OutputCapture out;
    Probe img(kGreen);
    EXPECT_EQ(img.element(text.c_str()), -1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(count_colours(img).green, 100);
    EXPECT_EQ(watch.opened(), "");
  }
  ASSERT_EQ(chdir(cwd), 0);

  // The controls: the watch sees a read, and the same rules carried inside
  // the stylesheet (data: URLs) do paint red.
  std::string line;
  std::getline(std::ifstream(d + "/red.css"), line);
  EXPECT_NE(watch.opened(), "");
  for (const char *inline_css :
       {"@import url(\"data:text/css,rect{fill:%23ff0000!important}\");",
        "@import url(data:text/css;base64,"
        "cmVjdCB7IGZpbGw6ICNmZjAwMDAgIWltcG9ydGFudCB9);"}) {
    SCOPED_TRACE(inline_css);
    Probe img(kGreen);
    img.stylesheet(inline_css);
    EXPECT_EQ(count_colours(img).red, 100);
  }
}

const size_t kMiB = size_t(1) << 20;

TEST(RestyleHostile, AMebibyteOfStylesheetOrIdNeitherCrashesNorHangs) {
  Watchdog watchdog(120);  // generous for valgrind
  OutputCapture out;
  Probe img(kGreen);
  // A rule after a mebibyte of comment still applies.
  const std::string commented =
      "/*" + std::string(kMiB, '*') + "*/ rect { fill: #ff0000 }";
  EXPECT_EQ(img.stylesheet(commented.c_str()), 0);
  EXPECT_EQ(img.stylesheet(), commented);
  EXPECT_EQ(count_colours(img).red, 100);
  // Blocks and brackets opened a mebibyte deep and never closed.
  for (char open : {'{', '(', '['}) {
    const std::string deep =
        "rect { fill: #ff0000 } " + std::string(kMiB, open);
    EXPECT_EQ(img.stylesheet(deep.c_str()), 0);
    const Counts n = count_colours(img);
    EXPECT_EQ(n.red + n.green, 100) << open;
  }
  // A mebibyte id, unknown, then known.
  const std::string id(kMiB, 'i');
  EXPECT_EQ(img.element(id.c_str()), -1);
  const std::string doc =
      svg_doc("10", "10",
              "<rect id='" + id + "' width='3' height='2' fill='#00ff00'/>");
  Probe holder(doc);
  EXPECT_EQ(holder.element(id.c_str()), 0);
  EXPECT_EQ(holder.pt_width(), 3);
  EXPECT_EQ(picture(holder), lines("GGG", 2));
  EXPECT_EQ(out.text(), "");
}

// Selectors nested deeper than a thread's stack can hold must not take the
// process down: run in a child process, which has to exit normally.
TEST(RestyleHostileDeathTest, DeeplyNestedSelectorsDoNotCrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (size_t depth : {size_t(100), size_t(3000), kMiB / 5}) {
    SCOPED_TRACE(depth);
    std::string css = "rect";
    for (size_t i = 0; i < depth; ++i) css += ":not(";
    css += "x" + std::string(depth, ')') + " { fill: #ff0000 }";
    EXPECT_EXIT(
        {
          Probe img(kGreen);
          img.stylesheet(css.c_str());
          const Counts n = count_colours(img);
          std::_Exit(n.red + n.green == 100 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(RestyleHostile, IdsWithCssSpecialCharactersSelectExactlyTheirElement) {
  // Each id on a rectangle of its own width, so the size tells which one
  // was picked.
  const char *ids[] = {"a.b", "a b", "a:b",   "x)",    "*",  "a[b]",
                       "a,b", "a>b", "\"q\"", "'q'",   "\\", "é",
                       "{}",  "--",  "1",     "url(a)"};
  std::string body;
  int width = 1;
  for (const char *id : ids) {
    std::string esc;
    for (const char *p = id; *p; ++p) {
      if (*p == '\'')
        esc += "&apos;";
      else if (*p == '"')
        esc += "&quot;";
      else
        esc += *p;
    }
    body += "<rect id='" + esc + "' width='" + std::to_string(width++) +
            "' height='1'/>";
  }
  body += "<rect id='a' width='40' height='2'/>";
  const std::string doc = svg_doc("40", "2", body);
  Probe img(doc);
  width = 1;
  for (const char *id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(img.element(id), 0);
    EXPECT_EQ(img.pt_width(), width++);
    EXPECT_EQ(img.pt_height(), 1);
  }
  // librsvg reads everything before a '#' as the name of another file,
  // which it never looks in: such ids cannot be shown.
  const std::string with_hash = svg_doc("4", "4",
                                        "<rect id='a#b' width='4' "
                                        "height='4'/>");
  Probe hashed(with_hash);
  EXPECT_EQ(hashed.element("a#b"), -1);
  EXPECT_EQ(hashed.element(), nullptr);
}

TEST(RestyleHostile, TextAfterANulByteIsNotSeen) {
  Probe img(kDoc);
  // The setters take C strings: each stops at the first NUL.
  const char css[] = "svg { color: #0000ff }\0 rect { fill: #ff0000 }";
  const char id[] = "pair\0junk";
  EXPECT_EQ(img.stylesheet(css), 0);
  EXPECT_EQ(text_or_null(img.stylesheet()), "svg { color: #0000ff }");
  EXPECT_EQ(img.element(id), 0);
  EXPECT_EQ(text_or_null(img.element()), "pair");
  EXPECT_EQ(picture(img), rows({"BBBB", "BBBB", "RRRR", "RRRR"}));
  img.element(nullptr);
  EXPECT_EQ(picture(img).substr(0, 8), "BBBBGGGG");
  // Every byte value but NUL, as a stylesheet and as an id.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  OutputCapture out;
  EXPECT_EQ(img.stylesheet(all.c_str()), 0);
  EXPECT_EQ(img.element(all.c_str()), -1);
  EXPECT_EQ(picture(img), kPlain);
  EXPECT_EQ(out.text(), "");
}

}  // namespace
