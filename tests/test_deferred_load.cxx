//
// Images whose document is read and parsed when first drawn
// (Fl_SVG_Image::Load::when_drawn): nothing read before, the same image
// after as with the constructor that loads at once, failures, stylesheets
// set meanwhile, copies, isolation.
//

#include "support/files.H"
#include "support/x11.H"

#include "Fl_SVG_Image.H"
#include "document/parsed.H"

#include <fstream>
#include <memory>
#include <string>

namespace {

using vantrel::Fl_SVG_Image;
using Load = Fl_SVG_Image::Load;

std::string square(const char *colour) {
  return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                     "height='20'><rect width='10' height='20' fill='") +
         colour + "'/></svg>";
}

void rewrite(const char *path, const std::string &text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(DeferredLoad, FileIsReadWhenFirstDrawn) {
  vt::TempFile file(square("#ff0000"));
  Fl_SVG_Image now(file.path(), 30, 30, FL_WHITE);
  Fl_SVG_Image later(file.path(), 30, 30, FL_WHITE, Load::when_drawn);
  EXPECT_EQ(later.w(), 30);
  EXPECT_EQ(later.d(), 4);
  EXPECT_EQ(later.fail(), 0);
  EXPECT_TRUE(later.has_document());
  // The size is read from the root element, without a parse.
  const unsigned long parses = vantrel::Parsed::parse_count();
  EXPECT_EQ(later.pt_width(), 10);
  EXPECT_EQ(later.pt_height(), 20);
  EXPECT_EQ(vantrel::Parsed::parse_count(), parses);
  EXPECT_FALSE(later.rendered());
  // What the file holds when the image is drawn is what shows.
  rewrite(file.path(), square("#0000ff"));
  EXPECT_TRUE(
      vt::capture(30, 30, [&] { later.draw(0, 0); }).is(5, 5, 0, 0, 255));
  EXPECT_TRUE(vt::capture(30, 30, [&] { now.draw(0, 0); }).is(5, 5, 255, 0, 0));
  EXPECT_EQ(later.pt_width(), 10);
  EXPECT_EQ(later.pt_height(), 20);
  EXPECT_TRUE(later.rendered());
}

TEST(DeferredLoad, FailuresGiveTheEmptyImageWhenDrawn) {
  vt::TempFile broken("<svg xmlns='http://www.w3.org/2000/svg'");
  struct Case {
    std::string path;
    int fail;
  };
  const Case cases[] = {
      {broken.path(), int(Fl_Image::ERR_FORMAT)},
      {"/nonexistent/icon.svg", int(Fl_Image::ERR_FILE_ACCESS)},
      {"/tmp", int(Fl_Image::ERR_FILE_ACCESS)}};
  for (const Case &c : cases) {
    Fl_SVG_Image img(c.path.c_str(), 24, 24, FL_WHITE, Load::when_drawn);
    EXPECT_EQ(img.fail(), 0) << c.path;
    EXPECT_TRUE(vt::draws_placeholder(img, 24, 24, 24, 24)) << c.path;
    EXPECT_EQ(img.fail(), c.fail) << c.path;
    EXPECT_FALSE(img.has_document()) << c.path;
    EXPECT_EQ(img.w(), 24) << c.path;
  }
}

TEST(DeferredLoad, StylesheetSetMeanwhileAndCopies) {
  vt::TempFile file(square("#ff0000"));
  Fl_SVG_Image img(file.path(), 10, 20, FL_WHITE, Load::when_drawn);
  EXPECT_EQ(img.stylesheet("rect { fill: #00ff00 }"), 0);
  EXPECT_STREQ(img.stylesheet(), "rect { fill: #00ff00 }");
  // A copy loads its own, with the stylesheet; the image still waits.
  std::unique_ptr<Fl_Image> copy(img.copy(10, 20));
  EXPECT_FALSE(img.rendered());
  const auto *c = static_cast<Fl_SVG_Image *>(copy.get());
  EXPECT_EQ(c->pt_width(), 10);
  EXPECT_STREQ(c->stylesheet(), "rect { fill: #00ff00 }");
  ASSERT_NE(copy->data(), nullptr);
  const unsigned char *px =
      reinterpret_cast<const unsigned char *>(copy->data()[0]);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
  EXPECT_TRUE(vt::capture(10, 20, [&] { img.draw(0, 0); }).is(5, 5, 0, 255, 0));
}

// The intrinsic size read from the root element before the load is the one
// the parse gives after it.
TEST(DeferredLoad, RootElementGivesTheSizeTheParseGives) {
  const char *roots[] = {
      "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='32'>",
      "<?xml version='1.0'?>\n<!-- x > y -->\n<svg\n width=\"48px\"\n"
      " height=\"2.5in\" xmlns=\"http://www.w3.org/2000/svg\">",
      "<svg xmlns='http://www.w3.org/2000/svg' width='10mm' height='1e1pt'>",
      "<svg xmlns='http://www.w3.org/2000/svg' width='3em' height='4ex'>",
      "<svg xmlns='http://www.w3.org/2000/svg' width='50%' height='12.6'>",
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>",
      "<svg xmlns='http://www.w3.org/2000/svg' width='-5' height='wide'>",
      "<svg:svg xmlns:svg='http://www.w3.org/2000/svg' width='7' "
      "height='9'>",
  };
  for (const char *root : roots) {
    SCOPED_TRACE(root);
    const bool prefixed =
        std::string(root).find("<svg:svg") != std::string::npos;
    const std::string doc = std::string(root) +
                            "<rect width='4' height='4' fill='red'/>" +
                            (prefixed ? "</svg:svg>" : "</svg>");
    vt::TempFile file(doc);
    Fl_SVG_Image later(file.path(), 24, 24, FL_WHITE, Load::when_drawn);
    const int w = later.pt_width(), h = later.pt_height();
    Fl_SVG_Image now(file.path(), 24, 24, FL_WHITE);
    ASSERT_TRUE(now.has_document());
    EXPECT_EQ(w, now.pt_width());
    EXPECT_EQ(h, now.pt_height());
    vt::draw_offscreen(later, 24, 24);
    EXPECT_EQ(later.pt_width(), now.pt_width());
  }
}

TEST(DeferredLoad, WithoutASizeLoadsAtOnce) {
  vt::TempFile file(square("#ff0000"));
  Fl_SVG_Image img(file.path(), 0, 0, FL_WHITE, Load::when_drawn);
  EXPECT_EQ(img.w(), 10);
  EXPECT_EQ(img.h(), 20);
  EXPECT_EQ(img.pt_width(), 10);
}

TEST(DeferredLoad, IsolationAsAtConstruction) {
  vt::TempFile file(square("#ff0000"));
  if (!Fl_SVG_Image::isolation(true)) GTEST_SKIP() << "built without isolation";
  Fl_SVG_Image img(file.path(), 10, 20, FL_WHITE, Load::when_drawn);
  Fl_SVG_Image::isolation(false);
  EXPECT_TRUE(vt::capture(10, 20, [&] { img.draw(0, 0); }).is(5, 5, 255, 0, 0));
  EXPECT_TRUE(img.isolated());
}

}  // namespace
