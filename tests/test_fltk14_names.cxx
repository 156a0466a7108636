//
// FLTK 1.4's images library has a class Fl_SVG_Image of its own: both
// headers in one file, both classes in one program, and both libraries'
// Fl_Shared_Image handlers registered, FLTK's first. SVG files then come
// from this library. (Built only against FLTK 1.4.)
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <FL/Fl_SVG_Image.H>

#include "Fl_SVG_Button.H"
#include "Fl_SVG_Image.H"
#include "support/documents.H"
#include "support/files.H"

#include <FL/Fl_Shared_Image.H>

#include <memory>
#include <string>
#include <type_traits>

namespace {

static_assert(!std::is_same<::Fl_SVG_Image, vantrel::Fl_SVG_Image>::value,
              "the global name is FLTK's class");
static_assert(std::is_same<::Fl_SVG_Button, vantrel::Fl_SVG_Button>::value,
              "Fl_SVG_Button clashes with nothing and stays global");

const std::string kDoc =
    vt::svg_doc("40", "30", "<rect width='40' height='30' fill='#2060c0'/>");

// The image a shared image holds (protected member).
class Shared_Peek : public Fl_Shared_Image {
public:
  static const Fl_Image *of(const Fl_Shared_Image *shared) {
    Fl_Image *Fl_Shared_Image::*held = &Shared_Peek::image_;
    return shared->*held;
  }
};

TEST(Fltk14Names, BothClassesLoadTheSameDocument) {
  ::Fl_SVG_Image theirs(nullptr, kDoc.c_str());
  vantrel::Fl_SVG_Image ours(kDoc.data(), kDoc.size(), 0, 0, FL_WHITE);
  EXPECT_EQ(theirs.w(), 40);
  EXPECT_EQ(ours.w(), 40);
  EXPECT_EQ(ours.h(), 30);
  EXPECT_TRUE(ours.has_document());
}

TEST(Fltk14Names, SvgFilesComeFromThisLibraryWhenFltksHandlerCameFirst) {
  fl_register_images();
  fl_register_svg_images();
  fl_register_images();  // again, after ours: nothing changes
  vt::TempFile file(kDoc, ".svg");
  Fl_Shared_Image *shared = Fl_Shared_Image::get(file.path());
  ASSERT_NE(shared, nullptr);
  const Fl_Image *held = Shared_Peek::of(shared);
  EXPECT_NE(dynamic_cast<const vantrel::Fl_SVG_Image *>(held), nullptr);
  EXPECT_EQ(shared->w(), 40);
  EXPECT_EQ(shared->h(), 30);
  shared->release();
}

}  // namespace
