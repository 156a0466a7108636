//
// Symbolic icons in chosen colours, read back from the X server: real
// Adwaita icons (colours in attributes and in inline styles), the
// warning, error and success classes, colour changes, and a widget's
// label colour.
//

#include "support/themes.H"
#include "support/x11.H"

#include "Fl_Icon_Theme.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using vantrel::Fl_Icon_Theme;
using vantrel::Fl_Symbolic_Icon;

struct Rgb {
  int r, g, b;
};

// How many pixels of a capture are exactly \p c, and how many are near it
// (within 24 on each channel).
int count(const vt::Capture &cap, Rgb c, int near = 0) {
  int n = 0;
  for (int y = 0; y < cap.h; ++y) {
    for (int x = 0; x < cap.w; ++x) {
      const unsigned char *p = cap.at(x, y);
      if (std::abs(p[0] - c.r) <= near && std::abs(p[1] - c.g) <= near &&
          std::abs(p[2] - c.b) <= near)
        ++n;
    }
  }
  return n;
}

vt::Capture draw64(Fl_Image *img) {
  return vt::capture(64, 64, [&] { img->draw(0, 0, 64, 64, 0, 0); });
}

const Rgb adwaita_grey{0x2e, 0x34, 0x36};

// Real Adwaita symbolic icons: one coloured by a fill attribute, two by
// inline styles.
TEST(Symbolic, AdwaitaIconsTakeTheForegroundColour) {
  Fl_Icon_Theme adwaita("Adwaita");
  adwaita.search_path("/usr/share/icons");
  ASSERT_TRUE(adwaita.found()) << "adwaita-icon-theme is not installed";
  adwaita.bgcolor(FL_WHITE);
  adwaita.foreground(fl_rgb_color(200, 0, 0));
  for (const char *name : {"go-next-symbolic", "selection-mode-symbolic",
                           "package-x-generic-symbolic"}) {
    const std::string file = adwaita.file(name, 64);
    ASSERT_NE(file, "") << name;
    // As the document draws itself: Adwaita's dark grey.
    vantrel::Fl_SVG_Image plain(file.c_str(), 64, 64, FL_WHITE);
    ASSERT_GT(count(draw64(&plain), adwaita_grey, 2), 50) << name;

    std::unique_ptr<Fl_Image> img(adwaita.get(name, 64));
    ASSERT_NE(dynamic_cast<Fl_Symbolic_Icon *>(img.get()), nullptr) << name;
    const vt::Capture c = draw64(img.get());
    EXPECT_GT(count(c, {200, 0, 0}), 50) << name;
    EXPECT_EQ(count(c, adwaita_grey, 24), 0) << name;
  }
}

// An icon with a shape of each class, pixel-aligned so that colours are
// exact; the colours come from attributes and inline styles.
const char classes_svg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
    "<rect width='8' height='8' fill='#2e3436'/>"
    "<rect x='8' width='8' height='8' class='warning' fill='#2e3436'/>"
    "<rect y='8' width='8' height='8' class='error' style='fill:#2e3436'/>"
    "<g class='success'><rect x='8' y='8' width='8' height='8' "
    "class='success' style='fill:rgb(1,2,3)'/></g></svg>";

class Classes : public ::testing::Test {
protected:
  vt::Theme_Tree tree;
  Fl_Icon_Theme theme{"t"};
  void SetUp() override {
    tree.theme("base", "t", "",
               {{"s", "Size=16\nType=Scalable\nMinSize=1\nMaxSize=256\n"}});
    tree.put("base/t/s/classes-symbolic.svg", classes_svg);
    tree.put("base/t/s/classes.svg", classes_svg);
    theme.search_path(tree.path("base").c_str());
    theme.bgcolor(FL_WHITE);
  }
  // The colours of the four quarters.
  static void expect(const vt::Capture &c, Rgb fg, Rgb w, Rgb e, Rgb s) {
    const struct {
      int x, y;
      Rgb rgb;
      const char *what;
    } q[] = {{16, 16, fg, "foreground"},
             {48, 16, w, "warning"},
             {16, 48, e, "error"},
             {48, 48, s, "success"}};
    for (const auto &k : q) {
      EXPECT_TRUE(c.is(k.x, k.y, k.rgb.r, k.rgb.g, k.rgb.b))
          << k.what << ": " << int(c.at(k.x, k.y)[0]) << ","
          << int(c.at(k.x, k.y)[1]) << "," << int(c.at(k.x, k.y)[2]);
    }
  }
};

TEST_F(Classes, EachClassInItsColourAndChangesRenderAfresh) {
  theme.foreground(fl_rgb_color(10, 20, 30));
  theme.warning(fl_rgb_color(250, 200, 0));
  theme.error(fl_rgb_color(240, 0, 0));
  theme.success(fl_rgb_color(0, 160, 0));
  std::unique_ptr<Fl_Image> img(theme.get("classes-symbolic", 64));
  auto *icon = dynamic_cast<Fl_Symbolic_Icon *>(img.get());
  ASSERT_NE(icon, nullptr);
  expect(draw64(icon), {10, 20, 30}, {250, 200, 0}, {240, 0, 0}, {0, 160, 0});

  // Each colour changed on the icon.
  icon->foreground(fl_rgb_color(0, 0, 255));
  icon->warning(fl_rgb_color(1, 1, 1));
  icon->error(fl_rgb_color(2, 2, 2));
  icon->success(fl_rgb_color(3, 3, 3));
  expect(draw64(icon), {0, 0, 255}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3});

  // A colour index whose RGB value changes.
  const Fl_Color slot = FL_FREE_COLOR;
  Fl::set_color(slot, 0, 128, 0);
  icon->foreground(slot);
  expect(draw64(icon), {0, 128, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3});
  Fl::set_color(slot, 128, 0, 128);
  expect(draw64(icon), {128, 0, 128}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3});

  // The same document by a name that is not symbolic keeps its colours.
  std::unique_ptr<Fl_Image> plain(theme.get("classes", 64));
  EXPECT_EQ(dynamic_cast<Fl_Symbolic_Icon *>(plain.get()), nullptr);
  expect(draw64(plain.get()), adwaita_grey, adwaita_grey, adwaita_grey,
         {1, 2, 3});
}

TEST_F(Classes, DefaultsAreFltksForegroundAndTangoColours) {
  std::unique_ptr<Fl_Image> img(theme.get("classes-symbolic", 64));
  uchar r, g, b;
  Fl::get_color(FL_FOREGROUND_COLOR, r, g, b);
  expect(draw64(img.get()), {r, g, b}, {0xf5, 0x79, 0}, {0xcc, 0, 0},
         {0x4e, 0x9a, 0x06});
}

// A widget's icon: drawn in its labelcolor() onto its color(), in a real
// window, and again after the label colour changes and when inactive.
TEST_F(Classes, WidgetIconFollowsItsLabelColour) {
  vt::open_display();
  std::unique_ptr<Fl_Window> win(new Fl_Window(100, 100, "symbolic"));
  auto *box = new Fl_Box(FL_FLAT_BOX, 10, 10, 64, 64, nullptr);
  box->color(fl_rgb_color(40, 40, 40));
  box->labelcolor(fl_rgb_color(255, 255, 0));
  win->end();
  std::unique_ptr<Fl_Image> img(theme.get("classes-symbolic", 64, box));
  ASSERT_NE(img, nullptr);
  box->image(img.get());
  win->show();
  win->wait_for_expose();
  for (int i = 0; i < 5; ++i) Fl::check();

  auto shot = [&] {
    box->redraw();
    Fl::flush();
    win->make_current();
    vt::Capture c;
    c.w = c.h = 64;
    c.rgb.resize(64 * 64 * 3);
    fl_read_image(c.rgb.data(), 10, 10, 64, 64);
    return c;
  };
  EXPECT_TRUE(shot().is(16, 16, 255, 255, 0));
  box->labelcolor(fl_rgb_color(0, 200, 255));
  EXPECT_TRUE(shot().is(16, 16, 0, 200, 255));
  box->deactivate();
  uchar r, g, b;
  Fl::get_color(fl_inactive(fl_rgb_color(0, 200, 255)), r, g, b);
  EXPECT_TRUE(shot().is(16, 16, r, g, b));
  EXPECT_FALSE(shot().is(16, 16, 0, 200, 255));
  box->image(nullptr);
  win->hide();
}

}  // namespace
