//
// Under Wayland (FLTK 1.4 as a Wayland client of a headless sway): every
// surface the library draws into a window is rendered at the device pixels
// of the compositor's output scale, read back from the window through
// FLTK: images as box labels, button faces active and inactive, a menu
// icon loaded through Fl_Shared_Image, an <img> of Fl_Help_View, an image
// loaded in the background and an isolated one. A window moved to an
// output of another scale is drawn again at that scale.
//
// Run by scripts/with-wayland.sh; VANTREL_EXPECT_SCALE names the output's
// scale, so that a run meant for scale 2 cannot pass at 1.
//

#include <gtest/gtest.h>

#include "Fl_SVG_Button.H"
#include "Fl_SVG_Image.H"
#include "support/documents.H"
#include "support/files.H"
#include "support/x11.H"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Window.H>
#include <FL/platform.H>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using vantrel::Fl_SVG_Image;

// 40 x 40 units: a black bar one unit high at y = 20, the rest transparent.
const int U = 40;
const std::string kBar = vt::svg_doc(
    "40", "40", "<rect x='0' y='20' width='40' height='1' fill='#000000'/>");

// Runs FLTK's loop until done() holds, 2000 rounds at most.
template <class Done> bool wait_until(Done done) {
  for (int i = 0; i < 2000 && !done(); ++i) Fl::wait(0.01);
  Fl::flush();
  return done();
}

// Whether the pixels of d that are not white are exactly one solid bar,
// s device rows high and U x s wide, all of one colour (black unless
// dimmed): a crisp render at the device's resolution. An image scaled up
// by the compositor or by FLTK spreads the bar over grey rows.
::testing::AssertionResult one_crisp_bar(const vt::Device &d, int s,
                                         bool black) {
  int n = 0, x0 = d.w, y0 = d.h, x1 = -1, y1 = -1;
  unsigned long colour = 0xffffff;
  bool one_colour = true;
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) {
      const unsigned long p = d.at(x, y);
      if (p == 0xffffff) continue;
      if (n++ == 0) colour = p;
      one_colour = one_colour && p == colour;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  std::ostringstream what;
  what << n << " pixels not white, in " << (x1 - x0 + 1) << " x "
       << (y1 - y0 + 1) << " at (" << x0 << ", " << y0 << "), the first "
       << std::hex << colour << ", the last " << (n ? d.at(x1, y1) : 0)
       << std::dec;
  if (n == 0) return ::testing::AssertionFailure() << "nothing drawn";
  if (y1 - y0 + 1 != s || x1 - x0 + 1 != U * s || n != U * s * s)
    return ::testing::AssertionFailure()
           << what.str() << "; want one bar " << U * s << " x " << s;
  if (!one_colour)
    return ::testing::AssertionFailure()
           << what.str() << ", of several colours";
  if (black && colour != 0)
    return ::testing::AssertionFailure() << what.str() << ", not black";
  return ::testing::AssertionSuccess() << what.str();
}

int expected_scale() {
  const char *want = std::getenv("VANTREL_EXPECT_SCALE");
  return want ? std::atoi(want) : 0;
}

// Everything drawn in one window, each surface in a 60 x 60 cell.
struct Surfaces {
  vt::TempFile file{kBar};
  std::unique_ptr<Fl_Window> win;
  std::unique_ptr<Fl_SVG_Image> boxed, background, isolated;
  Fl_SVG_Button *button = nullptr, *inactive = nullptr;
  Fl_Shared_Image *menu_icon = nullptr;
  Fl_Menu_Item items[2] = {};
  bool isolation = false;

  Surfaces() {
    vt::open_display();
    vantrel::fl_register_svg_images();
    Fl_Group::current(nullptr);
    win = std::make_unique<Fl_Window>(7 * 60, 80, "surfaces");
    win->box(FL_FLAT_BOX);
    win->color(FL_WHITE);
    boxed = std::make_unique<Fl_SVG_Image>(kBar.data(), kBar.size(), 0, 0,
                                           FL_WHITE);
    (new Fl_Box(FL_NO_BOX, 10, 10, U, U, nullptr))->image(boxed.get());
    button = face_button(70);
    inactive = face_button(130);
    inactive->deactivate();
    menu_icon = Fl_Shared_Image::get(file.path());
    if (menu_icon) menu_icon->label(&items[0]);
    Fl_Menu_Bar *bar = new Fl_Menu_Bar(180, 0, 60, 60);
    bar->box(FL_FLAT_BOX);
    bar->color(FL_WHITE);
    bar->menu(items);
    Fl_Help_View *help = new Fl_Help_View(240, 0, 60, 80);
    help->box(FL_FLAT_BOX);
    help->color(FL_WHITE);
    help->scrollbar_size(4);
    help->value(("<body bgcolor='#ffffff'><img src='" +
                 std::string(file.path()) + "' width='40' height='40'></body>")
                    .c_str());
    background = std::make_unique<Fl_SVG_Image>(
        file.path(), U, U, FL_WHITE, Fl_SVG_Image::Load::in_background);
    (new Fl_Box(FL_NO_BOX, 310, 10, U, U, nullptr))->image(background.get());
    isolation = Fl_SVG_Image::isolation(true);
    isolated = std::make_unique<Fl_SVG_Image>(file.path(), 0, 0, FL_WHITE);
    Fl_SVG_Image::isolation(false);
    (new Fl_Box(FL_NO_BOX, 370, 10, U, U, nullptr))->image(isolated.get());
    win->end();
  }
  ~Surfaces() {
    win->hide();
    win.reset();
    if (menu_icon) menu_icon->release();
  }
  Fl_SVG_Button *face_button(int x) {
    Fl_SVG_Button *b = new Fl_SVG_Button(x, 10, U + 3, U + 3);
    b->box(FL_NO_BOX);
    b->visible_focus(0);
    b->up_image(new Fl_SVG_Image(kBar.data(), kBar.size(), 0, 0, FL_WHITE));
    return b;
  }
};

TEST(Wayland, EverySurfaceIsDrawnAtTheOutputsScale) {
  ASSERT_TRUE(vt::on_wayland()) << "FLTK is not a Wayland client here";
  Surfaces t;
  ASSERT_NE(t.menu_icon, nullptr);
  vt::show_and_wait(*t.win);
  const double scale = vt::window_scale(*t.win);
  ASSERT_EQ(scale, expected_scale());
  const int s = int(scale);
  ASSERT_TRUE(wait_until([&] { return t.background->rendered(); }));
  EXPECT_TRUE(t.isolation) << "no sandboxed helper";
  EXPECT_TRUE(t.isolated->isolated());

  const struct Cell {
    const char *what;
    int x, y, w, h;
    bool black;
  } cells[] = {
      {"an image as a box's label", 0, 0, 60, 60, true},
      {"a button's face", 60, 0, 60, 60, true},
      {"an inactive button's face", 120, 0, 60, 60, false},
      {"a menu icon through Fl_Shared_Image", 180, 0, 60, 60, true},
      {"an <img> of Fl_Help_View", 240, 0, 55, 75, true},
      {"an image loaded in the background", 300, 0, 60, 60, true},
      {"an isolated image", 360, 0, 60, 60, true},
  };
  for (const Cell &c : cells) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(
        one_crisp_bar(vt::read_device(*t.win, c.x, c.y, c.w, c.h), s, c.black));
  }
  // The rasters hold the device's pixels; sizes and hits stay in units.
  EXPECT_EQ(t.boxed->w(), U);
  EXPECT_EQ(t.boxed->data_w(), U * s);
  EXPECT_EQ(t.button->image()->data_w(), U * s);
  EXPECT_TRUE(t.boxed->hit(5, 20, 128));
  EXPECT_FALSE(t.boxed->hit(5, 21, 128));
}

// Run with two outputs, of scales 1 and 2.
TEST(WaylandOutputs, AWindowMovedToAnotherScaleIsDrawnAtThatScale) {
  ASSERT_TRUE(vt::on_wayland()) << "FLTK is not a Wayland client here";
  Fl_Group::current(nullptr);
  const std::string title = "moved-" + std::to_string(getpid());
  Fl_Window win(60, 60, title.c_str());
  win.box(FL_FLAT_BOX);
  win.color(FL_WHITE);
  Fl_SVG_Image image(kBar.data(), kBar.size(), 0, 0, FL_WHITE);
  (new Fl_Box(FL_NO_BOX, 10, 10, U, U, nullptr))->image(&image);
  win.end();
  vt::show_and_wait(win);
  // Moved by the compositor (as a user drags it), there and back.
  const struct Output {
    const char *name;
    int scale;
  } outputs[] = {{"HEADLESS-1", 1}, {"HEADLESS-2", 2}, {"HEADLESS-1", 1}};
  for (const Output &o : outputs) {
    SCOPED_TRACE(o.name);
    const std::string move = "swaymsg -q '[title=\"" + title +
                             "\"] move container to output " + o.name + "'";
    ASSERT_EQ(std::system(move.c_str()), 0);
    ASSERT_TRUE(wait_until([&] { return vt::window_scale(win) == o.scale; }));
    // FLTK 1.4.3 redraws a window moved to an output of a lower scale, but
    // not one moved to a higher scale: the next draw, whatever asks for it,
    // is at the new scale.
    win.redraw();
    ASSERT_TRUE(wait_until([&] { return image.data_w() == o.scale * U; }));
    // That draw may land in a buffer FLTK replaces when the compositor's
    // new configuration arrives, and FLTK paints the whole window again
    // then: read once the window's last row shows its white background.
    vt::Device d;
    ASSERT_TRUE(wait_until([&] {
      d = vt::read_device(win, 0, 0, 60, 60);
      if (d.w != 60 * o.scale || d.h != 60 * o.scale) return false;
      for (int x = 0; x < d.w; ++x)
        if (d.at(x, d.h - 1) != 0xffffff) return false;
      return true;
    }));
    EXPECT_TRUE(one_crisp_bar(d, o.scale, true));
  }
  EXPECT_EQ(image.w(), U);
  win.hide();
}

}  // namespace
