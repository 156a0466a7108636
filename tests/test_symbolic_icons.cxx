//
// Symbolic icons in chosen colours, read back from the X server: real
// Adwaita icons (colours in attributes and in inline styles), the
// warning, error and success classes, colour changes, a widget's label
// colour, and every path that makes pixels (drawing, copies, effects,
// elements, a button's inactive face, a window's icon) against a document
// drawn in those colours by itself.
//

#include "support/themes.H"
#include "support/x11.H"

#include "Fl_Icon_Theme.H"
#include "Fl_SVG_Button.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <X11/Xatom.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------
// Every path that makes pixels, in the colours in force when it runs.

std::string hex(Rgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// Four quarters, the top two and the bottom two grouped under ids. The
// symbolic icon's colours come from attributes and inline styles, which
// its stylesheet overrides; the reference has the colours asked for as
// its own fills.
const char quarters_symbolic[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
    "<g id='top'><rect width='8' height='8' fill='#2e3436'/>"
    "<rect x='8' width='8' height='8' class='warning' fill='#2e3436'/></g>"
    "<g id='bottom'><rect y='8' width='8' height='8' class='error' "
    "style='fill:#2e3436'/><rect x='8' y='8' width='8' height='8' "
    "class='success' style='fill:rgb(1,2,3)'/></g></svg>";

struct Colors {
  Rgb fg, warning, error, success;
};

std::string quarters_in(const Colors &c) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
         "<g id='top'><rect width='8' height='8' fill='" +
         hex(c.fg) + "'/><rect x='8' width='8' height='8' fill='" +
         hex(c.warning) +
         "'/></g><g id='bottom'><rect y='8' width='8' height='8' fill='" +
         hex(c.error) + "'/><rect x='8' y='8' width='8' height='8' fill='" +
         hex(c.success) + "'/></g></svg>";
}

Fl_Color fl(Rgb c) { return fl_rgb_color(uchar(c.r), uchar(c.g), uchar(c.b)); }

using Bytes = std::vector<unsigned char>;

Bytes drawn(Fl_Image *img, int W, int H) {
  return vt::capture(W, H, [&] { img->draw(0, 0, W, H, 0, 0); }).rgb;
}

// The face of an inactive Fl_SVG_Button (a copy the button keeps), read
// back from a shown window.
Bytes inactive_face(std::unique_ptr<vantrel::Fl_SVG_Image> img) {
  Fl_Group::current(nullptr);
  Fl_Window win(90, 90, "face");
  auto *button = new Fl_SVG_Button(0, 0, 67, 67);  // a 64 x 64 face
  win.end();
  button->up_image(img.release());
  button->deactivate();
  vt::show_and_wait(win);
  const Bytes shot = vt::read_window(win, 0, 0, 64, 64).rgb;
  win.hide();
  return shot;
}

// The icon a shown window hands the window manager (_NET_WM_ICON: width,
// height, then A R G B words), made from the copy the window keeps.
Bytes window_icon(std::unique_ptr<vantrel::Fl_SVG_Image> img) {
  Fl_Group::current(nullptr);
  Fl_Window win(90, 90, "icon");
  win.end();
  win.icon(img.get());
  img.reset();
  vt::show_and_wait(win);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *prop = nullptr;
  Bytes out;
  if (XGetWindowProperty(fl_display, fl_xid(&win),
                         XInternAtom(fl_display, "_NET_WM_ICON", False), 0,
                         LONG_MAX, False, XA_CARDINAL, &type, &format, &items,
                         &after, &prop) == Success &&
      prop != nullptr) {
    const long *words = reinterpret_cast<const long *>(prop);
    for (unsigned long i = 0; i < items; ++i) {
      const unsigned long v = static_cast<unsigned long>(words[i]);
      for (int shift : {24, 16, 8, 0}) out.push_back(uchar(v >> shift));
    }
    XFree(prop);
  }
  win.hide();
  return out;
}

// What a path makes of an image: pixels read back, from an image the path
// may keep or hand on.
struct Path {
  const char *name;
  std::function<Bytes(std::unique_ptr<vantrel::Fl_SVG_Image>)> run;
};

const Path paths[] = {
    {"draw", [](auto img) { return drawn(img.get(), 64, 64); }},
    {"copy",
     [](auto img) {
       std::unique_ptr<Fl_Image> c(img->copy(48, 48));
       return drawn(c.get(), 48, 48);
     }},
    {"copy's raw pixels",
     [](auto img) {
       std::unique_ptr<Fl_Image> c(img->copy(32, 32));
       const auto *p = reinterpret_cast<const uchar *>(c->data()[0]);
       return Bytes(p, p + 32 * 32 * 4);
     }},
    {"raster after a draw",
     [](auto img) { return vt::drawn_raster(*img, 64, 64); }},
    {"color_average()",
     [](auto img) {
       img->color_average(FL_BLUE, 0.5f);
       return drawn(img.get(), 64, 64);
     }},
    {"inactive()",
     [](auto img) {
       img->inactive();
       return drawn(img.get(), 64, 64);
     }},
    {"desaturate()",
     [](auto img) {
       img->desaturate();
       return drawn(img.get(), 64, 64);
     }},
    {"element()",
     [](auto img) {
       EXPECT_EQ(img->element("top"), 0);
       return drawn(img.get(), 64, 32);
     }},
    {"button's inactive face", inactive_face},
    {"window icon", window_icon},
};

class Paths : public Classes {
protected:
  const Colors theme_colors{
      {10, 20, 30}, {250, 200, 0}, {240, 0, 0}, {0, 160, 0}};
  const Colors later{{0, 0, 255}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  Colors defaults;
  void SetUp() override {
    Classes::SetUp();
    tree.put("base/t/s/quarters-symbolic.svg", quarters_symbolic);
    theme.foreground(fl(theme_colors.fg));
    theme.warning(fl(theme_colors.warning));
    theme.error(fl(theme_colors.error));
    theme.success(fl(theme_colors.success));
    uchar r, g, b;
    Fl::get_color(FL_FOREGROUND_COLOR, r, g, b);
    defaults = {{r, g, b}, {0xf5, 0x79, 0}, {0xcc, 0, 0}, {0x4e, 0x9a, 0x06}};
  }
  // The symbolic icon as the theme gives it.
  std::unique_ptr<vantrel::Fl_SVG_Image> icon(const Fl_Widget *w = nullptr) {
    Fl_Image *img = w ? theme.get("quarters-symbolic", 64, w)
                      : theme.get("quarters-symbolic", 64);
    EXPECT_NE(dynamic_cast<Fl_Symbolic_Icon *>(img), nullptr);
    return std::unique_ptr<vantrel::Fl_SVG_Image>(
        dynamic_cast<vantrel::Fl_SVG_Image *>(img));
  }
  // The same drawing with the colours as its own.
  static std::unique_ptr<vantrel::Fl_SVG_Image> reference(const Colors &c) {
    const std::string doc = quarters_in(c);
    return std::make_unique<vantrel::Fl_SVG_Image>(doc.data(), doc.size(), 64,
                                                   64, FL_WHITE);
  }
  // Runs each path on the icon (after prepare()) and on the reference in
  // \p want: the same pixels; and not those of the colours \p stale.
  void check(const char *how, const Colors &want, const Colors &stale,
             const std::function<void(Fl_Symbolic_Icon &)> &prepare,
             const Fl_Widget *w = nullptr) {
    for (const Path &p : paths) {
      std::unique_ptr<vantrel::Fl_SVG_Image> img = icon(w);
      prepare(dynamic_cast<Fl_Symbolic_Icon &>(*img));
      const Bytes got = p.run(std::move(img));
      ASSERT_FALSE(got.empty()) << how << ", " << p.name;
      EXPECT_TRUE(got == p.run(reference(want))) << how << ", " << p.name;
      EXPECT_FALSE(got == p.run(reference(stale))) << how << ", " << p.name;
    }
  }
};

TEST_F(Paths, TheThemesColoursFromTheStart) {
  check("never drawn", theme_colors, defaults, [](Fl_Symbolic_Icon &) {});
}

TEST_F(Paths, ColoursChangedAfterADraw) {
  check("changed after a draw", later, theme_colors,
        [&](Fl_Symbolic_Icon &icon) {
          drawn(&icon, 64, 64);
          icon.foreground(fl(later.fg));
          icon.warning(fl(later.warning));
          icon.error(fl(later.error));
          icon.success(fl(later.success));
        });
}

TEST_F(Paths, FollowedWidgetFromTheStart) {
  Fl_Group::current(nullptr);
  Fl_Box box(0, 0, 64, 64);
  const Rgb label{200, 100, 0};
  box.labelcolor(fl(label));
  Colors want = theme_colors;
  want.fg = label;
  check(
      "following a widget", want, theme_colors, [](Fl_Symbolic_Icon &) {},
      &box);
}

// rendered() and the render path itself follow the colours too.
TEST_F(Paths, RenderedAndRenderFollowTheColours) {
  struct Rendering : Fl_Symbolic_Icon {
    using Fl_SVG_Image::render_;
    using Fl_Symbolic_Icon::Fl_Symbolic_Icon;
  };
  Fl_Symbolic_Colors colors(fl(theme_colors.fg));
  Rendering icon(theme.file("quarters-symbolic", 64).c_str(), 64, 64, FL_WHITE,
                 colors);
  // The first pixel's R, G, B.
  const auto first = [&icon] {
    const auto *p = reinterpret_cast<const uchar *>(icon.data()[0]);
    return Rgb{p[0], p[1], p[2]};
  };
  ASSERT_TRUE(icon.render_(64, 64));
  EXPECT_TRUE(icon.rendered());
  EXPECT_EQ(first().b, theme_colors.fg.b);
  icon.foreground(fl(later.fg));
  EXPECT_FALSE(icon.rendered());
  ASSERT_TRUE(icon.render_(64, 64));
  EXPECT_TRUE(icon.rendered());
  EXPECT_EQ(first().b, later.fg.b);
}

}  // namespace
