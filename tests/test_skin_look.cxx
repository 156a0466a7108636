//
// The shipped skins on FLTK's widgets as programs use them: menus, tick
// boxes, every box type, the parts FLTK draws in code and text in FLTK's
// basic colours, read back as pixels.
//

#include "support/x11.H"

#include "skin/fltk_look.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <Fl_SVG_Skin.H>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using vantrel::contrast_ratio;
using vantrel::Fl_SVG_Skin;

namespace {

using Builtin = Fl_SVG_Skin::Builtin;

const struct {
  Builtin which;
  const char *name;
} all_skins[] = {{Builtin::light, "light"},
                 {Builtin::dark, "dark"},
                 {Builtin::light_contrast, "light-contrast"},
                 {Builtin::dark_contrast, "dark-contrast"}};

struct Skin_Look : ::testing::Test {
  void SetUp() override { vt::open_display(); }
  void TearDown() override { Fl_SVG_Skin::restore(); }
};

unsigned rgb_at(const vt::Capture &c, int x, int y) {
  const unsigned char *p = c.at(x, y);
  return unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8;
}

unsigned rgb(Fl_Color c) {
  uchar r, g, b;
  Fl::get_color(c, r, g, b);
  return unsigned(r) << 24 | unsigned(g) << 16 | unsigned(b) << 8;
}

// The commonest colour of a rectangle and the greatest contrast any pixel
// there has against it (text or a mark on its background).
struct Area {
  unsigned background = 0;
  double contrast = 1;
};

Area region(const vt::Capture &c, int x0, int y0, int x1, int y1) {
  std::map<unsigned, int> count;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) ++count[rgb_at(c, x, y)];
  Area r;
  int best = 0;
  for (const auto &e : count)
    if (e.second > best) {
      best = e.second;
      r.background = e.first;
    }
  for (const auto &e : count)
    r.contrast = std::max(r.contrast, contrast_ratio(e.first, r.background));
  return r;
}

// The contrast of the sharpest edge in a rectangle: pixels up to two apart
// (an antialiased edge spreads over two).
double sharpest_edge(const vt::Capture &c, int x0, int y0, int x1, int y1) {
  double best = 1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int d = 1; d <= 2; ++d) {
        if (x + d < x1)
          best = std::max(best,
                          contrast_ratio(rgb_at(c, x, y), rgb_at(c, x + d, y)));
        if (y + d < y1)
          best = std::max(best,
                          contrast_ratio(rgb_at(c, x, y), rgb_at(c, x, y + d)));
      }
  return best;
}

// What the screen shows at X, Y, W, H (the root window, so that menus'
// own windows are in it).
vt::Capture read_screen(int X, int Y, int W, int H) {
  vt::Capture c;
  c.w = W;
  c.h = H;
  c.rgb.resize(size_t(W) * H * 3);
  XImage *im = XGetImage(fl_display, RootWindow(fl_display, fl_screen), X, Y,
                         unsigned(W), unsigned(H), AllPlanes, ZPixmap);
  if (!im) return vt::Capture();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned long p = XGetPixel(im, x, y);
      unsigned char *q = &c.rgb[(size_t(y) * W + x) * 3];
      q[0] = uchar(p >> 16);
      q[1] = uchar(p >> 8);
      q[2] = uchar(p);
    }
  XDestroyImage(im);
  return c;
}

void run(const std::string &command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// An open menu of a menu bar, with its first item under the pointer: what
// its window shows.
struct Open_Menu {
  Fl_Window *main = nullptr;
  double scale = 1;  // screen pixels a unit
  vt::Capture shot;
  bool done = false;
};

int px(double scale, int units) { return int(units * scale + 0.5); }

Fl_Window *menu_window(Fl_Window *main) {
  for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w != main && w->shown()) return w;
  return nullptr;
}

void capture_menu(void *data) {
  Open_Menu &m = *static_cast<Open_Menu *>(data);
  if (Fl_Window *w = menu_window(m.main)) {
    Fl::flush();
    vt::sync_display();
    m.shot = read_screen(px(m.scale, w->x()), px(m.scale, w->y()),
                         px(m.scale, w->w()), px(m.scale, w->h()));
  }
  m.done = true;
  // A click outside closes the menu.
  std::system("xdotool mousemove 600 500 click 1");
}

void point_at_first_item(void *data) {
  Open_Menu &m = *static_cast<Open_Menu *>(data);
  Fl_Window *w = menu_window(m.main);
  if (!w) {
    m.done = true;
    return;
  }
  const std::string move = "xdotool mousemove " +
                           std::to_string(px(m.scale, w->x() + 30)) + " " +
                           std::to_string(px(m.scale, w->y() + 12));
  std::system(move.c_str());
  Fl::add_timeout(0.4, capture_menu, data);
}

}  // namespace

// Every skin highlights a menu's current item in a colour that is not
// white, with its text readable on it (FLTK's rule falls back to the top
// of the grey ramp when the selection colour is close to the menu's).
TEST_F(Skin_Look, MenuHighlightIsColouredAndItsTextReads) {
  if (vt::on_wayland()) GTEST_SKIP() << "reads the X root window";
  for (const auto &s : all_skins) {
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    Fl_Window win(10, 10, 240, 100, "menu");
    Fl_Menu_Bar bar(0, 0, 240, 25);
    bar.add("File/Open a file");
    bar.add("File/Save the file");
    win.end();
    vt::show_and_wait(win);
    Open_Menu m;
    m.main = &win;
    Fl::add_timeout(0.3, point_at_first_item, &m);
    m.scale = vt::window_scale(win);
    run("xdotool mousemove " + std::to_string(px(m.scale, win.x() + 15)) + " " +
        std::to_string(px(m.scale, win.y() + 12)) + " click 1");
    for (int i = 0; i < 300 && !m.done; ++i) Fl::wait(0.02);
    win.hide();
    Fl::check();
    ASSERT_TRUE(m.done && m.shot.w > 0) << s.name << ": no menu opened";
    // The row under the pointer: its commonest colour is the highlight.
    const Area item = region(m.shot, px(m.scale, 4), px(m.scale, 6),
                             m.shot.w - px(m.scale, 4), px(m.scale, 18));
    const Area menu = region(m.shot, 0, 0, m.shot.w, m.shot.h);
    EXPECT_NE(item.background, 0xffffff00u) << s.name << ": a white bar";
    EXPECT_NE(item.background, menu.background) << s.name << ": no highlight";
    EXPECT_GE(item.contrast, 4.5) << s.name << ": highlighted text";
    skin.restore();
  }
}

// A tick box (a check button's down box, also a menu's tick box) keeps
// square corners at every size; a radio button's stays round.
TEST_F(Skin_Look, TickBoxesSquareRadioButtonsRound) {
  Fl_Check_Button check(0, 0, 10, 10);
  Fl_Round_Button radio(0, 0, 10, 10);
  for (const auto &s : all_skins) {
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    const unsigned field = rgb(FL_BACKGROUND2_COLOR),
                   back = rgb(FL_BACKGROUND_COLOR);
    for (int size : {13, 16, 20, 26}) {
      const auto draw = [&](Fl_Boxtype t) {
        uchar r, g, b;
        Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
        return vt::capture(
            size + 4, size + 4,
            [&] { fl_draw_box(t, 2, 2, size, size, FL_BACKGROUND2_COLOR); }, r,
            g, b);
      };
      // How far along the diagonal from the corner the box begins: a pixel
      // in for a square with small rounded corners, more for a circle
      // (0.15 of its size).
      const auto start = [&](const vt::Capture &c) {
        int i = 0;
        while (i < size / 2 &&
               contrast_ratio(rgb_at(c, 2 + i, 2 + i), back) < 1.05)
          ++i;
        return i;
      };
      const vt::Capture tick = draw(check.down_box());
      const vt::Capture round = draw(radio.down_box());
      EXPECT_LE(start(tick), 1) << s.name << " " << size << ": round tick box";
      EXPECT_GE(start(round), size * 15 / 100)
          << s.name << " " << size << ": square radio button";
      // The middle is the field in both.
      EXPECT_LT(contrast_ratio(rgb_at(tick, size / 2 + 2, size / 2 + 2), field),
                1.2);
    }
  }
}

// An oval box's or frame's ring has one width all round, however wide
// the oval; a shadow frame leaves its inside as it was.
TEST_F(Skin_Look, OvalRingsEvenShadowFrameHollow) {
  for (const auto &s : all_skins) {
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    for (Fl_Boxtype t : {FL_OVAL_FRAME, FL_OVAL_BOX, FL_OSHADOW_BOX}) {
      const int W = 160, H = 30;
      const Fl_Color grey = fl_rgb_color(128, 128, 128);
      // A frame is drawn in its colour: a dark one.
      const Fl_Color color =
          t == FL_OVAL_FRAME ? fl_rgb_color(32, 32, 32) : grey;
      const vt::Capture c = vt::capture(
          W + 8, H + 8, [&] { fl_draw_box(t, 4, 4, W, H, color); }, 128, 128,
          128);
      // Pixels of the ring (apart from the grey fill and background),
      // across the left end (at mid-height) and the top (at mid-width).
      const auto dark = [&](int x, int y) {
        return std::abs(int(c.at(x, y)[1]) - 128) > 24;
      };
      int left = 0, top = 0;
      for (int x = 0; x < W / 2; ++x) left += dark(x, 4 + H / 2 - 2);
      for (int y = 0; y < H / 2; ++y) top += dark(4 + W / 2, y);
      EXPECT_LE(left, top + 2)
          << s.name << " type " << int(t) << ": ring thick at the ends";
      EXPECT_GE(left, 1) << s.name << " type " << int(t) << ": no ring";
    }
    const vt::Capture f = vt::capture(
        68, 48, [&] { fl_draw_box(FL_SHADOW_FRAME, 4, 4, 60, 40, FL_WHITE); },
        255, 255, 255);
    EXPECT_TRUE(f.is(34, 24, 255, 255, 255)) << s.name << ": filled inside";
    EXPECT_TRUE(f.is(54, 36, 255, 255, 255)) << s.name << ": shadow inside";
  }
}

// The box types of FLTK's schemes are drawn as the skin's own.
TEST_F(Skin_Look, SchemeBoxesDrawnByTheSkin) {
  Fl_SVG_Skin skin(Builtin::dark);
  skin.apply();
  const struct {
    Fl_Boxtype scheme, own;
  } pairs[] = {{FL_PLASTIC_UP_BOX, FL_UP_BOX},
               {FL_PLASTIC_DOWN_BOX, FL_DOWN_BOX},
               {FL_GTK_UP_BOX, FL_UP_BOX},
               {FL_GTK_THIN_DOWN_BOX, FL_THIN_DOWN_BOX},
               {FL_GLEAM_ROUND_UP_BOX, FL_ROUND_UP_BOX}};
  for (const auto &p : pairs) {
    const auto draw = [](Fl_Boxtype t) {
      return vt::capture(
          64, 28, [&] { fl_draw_box(t, 2, 2, 60, 24, FL_BACKGROUND_COLOR); });
    };
    EXPECT_EQ(draw(p.scheme).rgb, draw(p.own).rgb) << int(p.scheme);
  }
}

// A subwindow whose box the skin draws with rounded corners shows its
// parent's colour in them, not what its buffer held before.
TEST_F(Skin_Look, WindowBoxCornersShowTheParent) {
  Fl_SVG_Skin skin(Builtin::light);
  skin.apply();
  Fl_Window win(0, 0, 200, 120);
  win.color(FL_RED);
  Fl_Double_Window sub(20, 20, 120, 80);
  sub.box(FL_UP_BOX);
  sub.end();
  win.end();
  vt::show_and_wait(win);
  const vt::Capture c = vt::read_window(win, 20, 20, 120, 80);
  win.hide();
  EXPECT_TRUE(c.is(0, 0, 255, 0, 0)) << "top left corner";
  EXPECT_TRUE(c.is(119, 79, 255, 0, 0)) << "bottom right corner";
}

// A button FLTK redraws alone (a focus change, a click) looks as it does
// after its whole window is redrawn: its box's translucent edges are not
// drawn over themselves again at every redraw.
TEST_F(Skin_Look, WidgetRedrawnAloneKeepsItsEdges) {
  for (const auto &s : all_skins) {
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    for (Fl_Boxtype type : {FL_UP_BOX, FL_ROUND_UP_BOX, FL_SHADOW_BOX}) {
      Fl_Double_Window win(0, 0, 160, 60);
      Fl_Button button(10, 10, 120, 30, "Go");
      button.box(type);
      win.end();
      vt::show_and_wait(win);
      win.redraw();
      const vt::Capture whole = vt::read_window(win, 0, 0, 160, 60);
      for (int i = 0; i < 8; ++i) {
        button.redraw();
        Fl::flush();
      }
      const vt::Capture alone = vt::read_window(win, 0, 0, 160, 60);
      win.hide();
      int differ = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x)
          differ += rgb_at(whole, x, y) != rgb_at(alone, x, y);
      EXPECT_EQ(differ, 0) << s.name << " box type " << int(type)
                           << ": pixels changed by redrawing the button alone";
    }
  }
}

// A menu bar across the whole window meets the window's edges square: its
// ends look as its middle does, with no window colour in its corners.
TEST_F(Skin_Look, MenuBarMeetsTheWindowsEdgesSquare) {
  for (const auto &s : all_skins) {
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    Fl_Window win(0, 0, 200, 80);
    win.color(FL_RED);
    Fl_Menu_Bar bar(0, 0, 200, 25);
    win.end();
    vt::show_and_wait(win);
    const vt::Capture c = vt::read_window(win, 0, 0, 200, 25);
    win.hide();
    for (int y : {0, 1, 12, 23, 24}) {
      EXPECT_EQ(rgb_at(c, 0, y), rgb_at(c, 100, y)) << s.name << " row " << y;
      EXPECT_EQ(rgb_at(c, 199, y), rgb_at(c, 100, y)) << s.name << " row " << y;
    }
  }
}

// fl_message()'s icon is a field of the skin with its mark readable on it,
// and the return button's arrow stands out from its button.
TEST_F(Skin_Look, MessageIconAndReturnArrowStandOut) {
  for (const auto &s : all_skins) {
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    Fl_Widget *icon = fl_message_icon();
    ASSERT_TRUE(icon);
    const vt::Capture c = vt::capture(50, 50, [&] {
      fl_draw_box(icon->box(), 0, 0, 50, 50, icon->color());
      fl_color(icon->labelcolor());
      fl_font(FL_TIMES_BOLD, 34);
      fl_draw("!", 0, 0, 50, 50, FL_ALIGN_CENTER);
    });
    const Area r = region(c, 4, 4, 46, 46);
    EXPECT_LT(contrast_ratio(r.background, rgb(FL_BACKGROUND2_COLOR)), 1.5)
        << s.name << ": the icon is not a field of the skin";
    EXPECT_GE(r.contrast, 3.0) << s.name << ": the icon's mark";

    Fl_Window win(0, 0, 160, 50);
    Fl_Return_Button button(10, 10, 140, 30, "Close");
    win.end();
    vt::show_and_wait(win);
    // The arrow sits at the right end of the button; FLTK draws its lower
    // half in the light end of the grey ramp, its upper in the dark end:
    // both halves stand out from the button.
    const vt::Capture b = vt::read_window(win, 10 + 140 - 26, 14, 22, 22);
    win.hide();
    EXPECT_GE(sharpest_edge(b, 0, 0, 22, 11), 3.0) << s.name << ": arrow top";
    EXPECT_GE(sharpest_edge(b, 0, 12, 22, 22), 3.0)
        << s.name << ": arrow bottom";
  }
}

// A nice slider's groove (FLTK draws it as a thin sunken box in the text
// colour) stands out from the slider at 3:1 without being a heavy line of
// text colour.
TEST_F(Skin_Look, NiceSliderGrooveStandsOutInGrey) {
  for (const auto &s : all_skins) {
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    Fl_Window win(0, 0, 240, 240);
    Fl_Slider across(10, 10, 200, 20);
    across.type(FL_HOR_NICE_SLIDER);
    across.value(1);
    Fl_Slider down(10, 40, 20, 190);
    down.type(FL_VERT_NICE_SLIDER);
    down.value(1);
    win.end();
    vt::show_and_wait(win);
    const vt::Capture c = vt::read_window(win, 0, 0, 240, 240);
    win.hide();
    const unsigned text = rgb(FL_FOREGROUND_COLOR);
    // The groove's middle, away from the knob, and a cut across it.
    const struct {
      const char *name;
      int x, y;            // a pixel in the groove's middle
      int x0, y0, x1, y1;  // a cut across it
    } grooves[] = {{"horizontal", 40, 20, 40, 12, 41, 28},
                   {"vertical", 20, 200, 12, 200, 28, 201}};
    for (const auto &g : grooves) {
      EXPECT_GE(contrast_ratio(rgb_at(c, g.x, g.y), text), 2.0)
          << s.name << " " << g.name << ": groove in the text colour";
      EXPECT_GE(sharpest_edge(c, g.x0, g.y0, g.x1, g.y1), 3.0)
          << s.name << " " << g.name << ": groove does not stand out";
    }
  }
}

// The dotted rectangle FLTK draws round a focused button stays inside the
// skin's rounded outline: every pixel focus changes lies in the box's
// inside (the colour of its middle), none on its outline or the window.
TEST_F(Skin_Look, FocusRectangleStaysInsideRoundedCorners) {
  Fl::visible_focus(1);
  for (const auto &s : all_skins) {
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    for (Fl_Boxtype type : {FL_UP_BOX, FL_THIN_UP_BOX, FL_ROUND_UP_BOX,
                            FL_ROUNDED_BOX, FL_RFLAT_BOX}) {
      for (int H : {18, 26, 40}) {
        Fl_Window win(0, 0, 140, 60);
        Fl_Button other(0, 0, 1, 1);
        Fl_Button button(10, 10, 120, H);
        button.box(type);
        win.end();
        vt::show_and_wait(win);
        // The whole window is redrawn for each: a button redrawn alone
        // draws its box over what it showed before.
        other.take_focus();
        win.redraw();
        const vt::Capture plain = vt::read_window(win, 10, 10, 120, H);
        button.take_focus();
        win.redraw();
        const vt::Capture focused = vt::read_window(win, 10, 10, 120, H);
        win.hide();
        const unsigned inside = rgb_at(plain, 100, H / 2);
        int changed = 0, outside = 0;
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < 120; ++x) {
            if (rgb_at(plain, x, y) == rgb_at(focused, x, y)) continue;
            ++changed;
            if (contrast_ratio(rgb_at(plain, x, y), inside) > 1.15) ++outside;
          }
        EXPECT_GT(changed, 0) << s.name << ": no focus drawn";
        EXPECT_EQ(outside, 0)
            << s.name << " box type " << int(type) << " height " << H
            << ": focus over the outline or corners";
      }
    }
  }
}

// Text a program writes in FLTK's basic colours reads on a dark skin's
// field and window (the skin maps them); the light skins leave them.
TEST_F(Skin_Look, BasicColoursReadOnDarkSkins) {
  const Fl_Color named[] = {
      FL_BLACK,        FL_RED,        FL_GREEN,       FL_YELLOW,
      FL_BLUE,         FL_MAGENTA,    FL_CYAN,        FL_WHITE,
      FL_DARK_RED,     FL_DARK_GREEN, FL_DARK_YELLOW, FL_DARK_BLUE,
      FL_DARK_MAGENTA, FL_DARK_CYAN,  Fl_Color(1),    Fl_Color(2),
      Fl_Color(3),     Fl_Color(4),   Fl_Color(5),    Fl_Color(6)};
  for (const auto &s : all_skins) {
    const bool dark =
        s.which == Builtin::dark || s.which == Builtin::dark_contrast;
    // Whether a light program can write the colour on white (else only
    // on black).
    std::map<Fl_Color, bool> on_white;
    for (Fl_Color c : named)
      on_white[c] = contrast_ratio(rgb(c), 0xffffff00u) >= 3.4;
    const unsigned black_before = rgb(FL_BLACK);
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    if (!dark) {
      EXPECT_EQ(rgb(FL_BLACK), black_before) << s.name;
      continue;
    }
    for (Fl_Color c : named) {
      // Text meant for white reads on the skin's field and window; text
      // meant for black on what black becomes.
      std::vector<Fl_Color> behind{FL_BACKGROUND2_COLOR, FL_BACKGROUND_COLOR};
      if (!on_white[c]) behind = {FL_BLACK};
      for (Fl_Color b : behind) {
        const vt::Capture t = vt::capture(60, 24, [&] {
          fl_color(b);
          fl_rectf(0, 0, 60, 24);
          fl_color(c);
          fl_font(FL_HELVETICA_BOLD, 18);
          fl_draw("Hw", 2, 19);
        });
        EXPECT_GE(region(t, 0, 0, 60, 24).contrast, 4.5)
            << s.name << ": colour " << c << " on " << b;
      }
    }
    // A program's own white canvas turns dark, so its black drawing on it
    // stays apart from it.
    EXPECT_GE(contrast_ratio(rgb(FL_BLACK), rgb(FL_WHITE)), 7) << s.name;
  }
}

// Every box element of every shipped skin is drawn at a new size by
// stretching its natural-size render, not rendered afresh: its middles do
// not change along the axes they stretch along (its corners hold every
// curve). A second size of a large box, with the same corners, renders
// nothing.
TEST_F(Skin_Look, EveryBoxElementStretches) {
  for (const auto &s : all_skins) {
    Fl_SVG_Skin skin(s.which);
    skin.apply();
    for (int t = FL_UP_BOX; t < FL_FREE_BOXTYPE; ++t) {
      const Fl_Boxtype type = Fl_Boxtype(t);
      unsigned long renders = 0;
      for (int size : {0, 1, 2}) {
        const int W = 300 + 37 * size, H = 200 + 23 * size;
        vt::capture(
            W, H, [&] { fl_draw_box(type, 0, 0, W, H, FL_BACKGROUND_COLOR); });
        if (size == 1) renders = Fl_SVG_Skin::renders();
      }
      EXPECT_EQ(Fl_SVG_Skin::renders(), renders)
          << s.name << " box type " << t << ": rendered afresh at a new size";
    }
  }
}
