//
// vantrel-demo: the widget tree of the test window, resizing, the zoom
// steps, fitting and centring the view, and which images the view deletes.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "support/documents.H"
#include "support/files.H"
#include "support/x11.H"
#include "support/zlib.H"

#include "builtin_images.H"
#include "viewer.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Scroll.H>

#include <FL/Fl_Choice.H>
#include <Fl_SVG_Button.H>
#include <Fl_SVG_Image.H>
#include <Fl_SVG_Skin.H>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The window is built once per process, as the program does; widgets and
// images live until the process ends.
Fl_Double_Window *demo_window() {
  static Fl_Double_Window *window = make_window();
  return window;
}

// The widget tree, reached through the groups' children.
struct Tree {
  Fl_Double_Window *window;
  Fl_Group *column, *commands, *preview, *spacer;
  Fl_SVG_Button *open, *zoom_out, *zoom_in;
  Fl_Menu_Button *menu;
  Fl_Box *preview_box;
};

Tree tree() {
  Tree t{};
  t.window = demo_window();
  t.column = t.window->child(1)->as_group();
  t.commands = t.column->child(0)->as_group();
  t.preview = t.column->child(1)->as_group();
  t.spacer = t.column->child(2)->as_group();
  t.open = dynamic_cast<Fl_SVG_Button *>(t.commands->child(0));
  t.zoom_out = dynamic_cast<Fl_SVG_Button *>(t.commands->child(1));
  t.zoom_in = dynamic_cast<Fl_SVG_Button *>(t.commands->child(2));
  t.menu = dynamic_cast<Fl_Menu_Button *>(t.commands->child(3));
  t.preview_box = dynamic_cast<Fl_Box *>(t.preview->child(0));
  return t;
}

std::vector<vantrel::Fl_SVG_Image *> released;

void counting_release(vantrel::Fl_SVG_Image *image) {
  released.push_back(image);
  delete image;
}

// Every test starts from the program's start state: no image, factor 1,
// the empty box filling the view, the menu's own label, and a release hook
// that records what the view deletes.
class DemoView : public ::testing::Test {
protected:
  Tree t;

  void SetUp() override {
    t = tree();
    if (current_image && current_image_owned) delete current_image;
    current_image = nullptr;
    current_image_owned = 0;
    zoom_factor = 1.0f;
    view_box->image(nullptr);
    view_box->resize(0, 0, 485, 415);
    t.menu->label("Select Built-in");
    released.clear();
    release_owned_image = counting_release;
  }

  // Picks an item the way the menu does when the user chooses it.
  void pick(int item) { t.menu->picked(&builtin_menu[item]); }
  void zoom_in(int times) {
    for (int i = 0; i < times; ++i) t.zoom_in->do_callback();
  }
  void zoom_out(int times) {
    for (int i = 0; i < times; ++i) t.zoom_out->do_callback();
  }
};

::testing::AssertionResult box_is(int x, int y, int w, int h) {
  if (view_box->x() == x && view_box->y() == y && view_box->w() == w &&
      view_box->h() == h)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "view box " << view_box->w() << "x" << view_box->h() << " at ("
         << view_box->x() << "," << view_box->y() << "), want " << w << "x" << h
         << " at (" << x << "," << y << ")";
}

// The whole view area is marked for redrawing, not just the box: a box that
// shrank or moved leaves stale pixels otherwise.
bool whole_view_redrawn() {
  return (view_scroll->damage() & FL_DAMAGE_ALL) == FL_DAMAGE_ALL;
}

const std::string kRedDoc = vt::svg_doc(
    "200", "100", "<rect width='200' height='100' fill='#ff0000'/>");
const std::string kBlueDoc =
    vt::svg_doc("90", "300", "<rect width='90' height='300' fill='#0000ff'/>");

// ---------------------------------------------------------------- window

TEST_F(DemoView, WindowTitleSizeAndColour) {
  EXPECT_STREQ(t.window->label(), "FLTK Vantrel Test App");
  EXPECT_EQ(t.window->w(), 675);
  EXPECT_EQ(t.window->h(), 415);
  EXPECT_EQ(t.window->color(), 7u);
  EXPECT_EQ(t.window->resizable(), view_scroll);
  EXPECT_EQ(t.window->children(), 2);
}

TEST_F(DemoView, EveryWidgetWhereTheLayoutPutsIt) {
  struct Row {
    const char *what;
    Fl_Widget *widget;
    Fl_Group *parent;
    int x, y, w, h;
    const char *label;
  } rows[] = {
      {"view_scroll", view_scroll, t.window, 0, 0, 485, 415, nullptr},
      {"view_box", view_box, view_scroll, 0, 0, 485, 415, nullptr},
      {"right column", t.column, t.window, 485, 0, 190, 415, nullptr},
      {"command group", t.commands, t.column, 485, 0, 190, 215, nullptr},
      {"open", t.open, t.commands, 505, 75, 160, 40, "Open SVG Image"},
      {"zoom out", t.zoom_out, t.commands, 505, 175, 160, 40, "Zoom Out 10%"},
      {"zoom in", t.zoom_in, t.commands, 505, 125, 160, 40, "Zoom In 10%"},
      {"menu", t.menu, t.commands, 505, 5, 160, 25, "Select Built-in"},
      {"preview group", t.preview, t.column, 485, 245, 190, 170, nullptr},
      {"preview box", t.preview_box, t.preview, 505, 245, 160, 160, nullptr},
      {"spacer", t.spacer, t.column, 485, 215, 190, 30, nullptr},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(r.widget, nullptr);
    EXPECT_EQ(r.widget->parent(), r.parent);
    EXPECT_EQ(r.widget->x(), r.x);
    EXPECT_EQ(r.widget->y(), r.y);
    EXPECT_EQ(r.widget->w(), r.w);
    EXPECT_EQ(r.widget->h(), r.h);
    if (r.label)
      EXPECT_STREQ(r.widget->label(), r.label);
    else
      EXPECT_EQ(r.widget->label(), nullptr);
  }
  EXPECT_EQ(t.column->children(), 3);
  EXPECT_EQ(t.commands->children(), 4);
  EXPECT_EQ(t.preview->children(), 1);
  EXPECT_EQ(t.spacer->children(), 1);  // the skin switch
  EXPECT_EQ(t.column->resizable(), t.spacer);
  // The scroll's own two scroll bars and the view box.
  EXPECT_EQ(view_scroll->children(), 3);
}

TEST_F(DemoView, ViewAreaAndBoxSettings) {
  EXPECT_EQ(view_scroll->box(), FL_FLAT_BOX);
  EXPECT_EQ(view_scroll->color(), 53u);
  EXPECT_EQ(view_scroll->type(), Fl_Scroll::BOTH);
  EXPECT_EQ(view_box->box(), FL_NO_BOX);
  EXPECT_EQ(view_box->image(), nullptr);
}

TEST_F(DemoView, CommandButtonsSettingsAndFaces) {
  struct Row {
    Fl_SVG_Button *button;
    Fl_Callback *cb;
    vantrel::Fl_SVG_Image *down;
  } rows[] = {
      {t.open, open_cb, open_down_image},
      {t.zoom_out, zoom_out_cb, zoom_out_down_image},
      {t.zoom_in, zoom_in_cb, zoom_in_down_image},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.button->label());
    EXPECT_EQ(r.button->box(), FL_FLAT_BOX);
    EXPECT_EQ(r.button->color(), 7u);
    EXPECT_EQ(r.button->selection_color(), 7u);
    EXPECT_EQ(r.button->labeltype(), FL_NORMAL_LABEL);
    EXPECT_EQ(r.button->labelfont(), 0);
    EXPECT_EQ(r.button->labelsize(), 12);
    EXPECT_EQ(r.button->labelcolor(), 56u);
    EXPECT_EQ(r.button->align(), 0);
    EXPECT_EQ(r.button->when(), 4);
    EXPECT_EQ(r.button->callback(), r.cb);
    EXPECT_EQ(r.button->user_data(), nullptr);
    EXPECT_EQ(r.button->image(), button_up_image);
    EXPECT_EQ(r.button->down_image(), r.down);
    EXPECT_EQ(r.button->focus_image(), r.down);
    EXPECT_EQ(r.button->highlight_image(), nullptr);
    // The settings came before the faces: each face took colour 7.
    EXPECT_EQ(r.down->bgcolor(), 7u);
  }
  EXPECT_EQ(button_up_image->bgcolor(), 7u);
}

TEST_F(DemoView, MenuListsTheFourBuiltInsInPlace) {
  EXPECT_EQ(t.menu->menu(), builtin_menu);
  EXPECT_EQ(t.menu->size(), 5);  // four items and the terminator
  struct Row {
    const char *text;
    Fl_Callback *cb;
  } rows[] = {{"Crash", crash_cb},
              {"Vantrel Logo", logo_cb},
              {"Clear Button", clear_btn_cb},
              {"Red Button", red_btn_cb}};
  for (int i = 0; i < 4; ++i) {
    const Fl_Menu_Item &m = builtin_menu[i];
    SCOPED_TRACE(rows[i].text);
    EXPECT_STREQ(m.label(), rows[i].text);
    EXPECT_EQ(m.shortcut(), 0);
    EXPECT_EQ(m.callback(), rows[i].cb);
    EXPECT_EQ(m.user_data(), &m);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.labeltype(), FL_NORMAL_LABEL);
    EXPECT_EQ(m.labelfont(), 0);
    EXPECT_EQ(m.labelsize(), 14);
    EXPECT_EQ(m.labelcolor(), 56u);
  }
  EXPECT_EQ(builtin_menu[4].label(), nullptr);
}

TEST_F(DemoView, PreviewShowsTheEmblemAt160) {
  EXPECT_EQ(t.preview_box->box(), FL_NO_BOX);
  EXPECT_EQ(t.preview_box->image(), preview_image);
  EXPECT_EQ(preview_image->w(), 160);
  EXPECT_EQ(preview_image->h(), 160);
  EXPECT_EQ(preview_image->bgcolor(), 49u);
}

TEST_F(DemoView, ResizingGivesTheChangeToTheViewAndTheSpacer) {
  struct Case {
    int W, H;
    int view_w, view_h, column_x, column_h, preview_y;
  } cases[] = {
      {775, 415, 585, 415, 585, 415, 245},  // wider by 100
      {675, 515, 485, 515, 485, 515, 345},  // taller by 100
      {600, 415, 410, 415, 410, 415, 245},  // the minimum width
      {675, 415, 485, 415, 485, 415, 245},  // back to the start
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H);
    t.window->resize(t.window->x(), t.window->y(), c.W, c.H);
    EXPECT_EQ(view_scroll->x(), 0);
    EXPECT_EQ(view_scroll->w(), c.view_w);
    EXPECT_EQ(view_scroll->h(), c.view_h);
    EXPECT_EQ(t.column->x(), c.column_x);
    EXPECT_EQ(t.column->w(), 190);
    EXPECT_EQ(t.column->h(), c.column_h);
    // The command group and its buttons keep their size at the top.
    EXPECT_EQ(t.commands->h(), 215);
    EXPECT_EQ(t.menu->y(), 5);
    EXPECT_EQ(t.open->y(), 75);
    EXPECT_EQ(t.zoom_in->y(), 125);
    EXPECT_EQ(t.zoom_out->y(), 175);
    EXPECT_EQ(t.open->w(), 160);
    EXPECT_EQ(t.open->h(), 40);
    EXPECT_EQ(t.open->x(), c.column_x + 20);
    // The preview keeps its size at the bottom; the spacer takes the rest.
    EXPECT_EQ(t.preview_box->y(), c.preview_y);
    EXPECT_EQ(t.preview_box->w(), 160);
    EXPECT_EQ(t.preview_box->h(), 160);
    EXPECT_EQ(t.spacer->h(), 30 + c.H - 415);
  }
}

// FLTK keeps the size range to itself; what it does with it is to tell the
// window manager. Xvfb runs without one, so nothing enforces the minimum
// here: the check is on the hints the shown window carries.
TEST_F(DemoView, ShownWindowAsksForAMinimumOf600x415) {
  vt::open_display();
  t.window->show();
  Fl::flush();
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(fl_display, fl_xid(t.window), &hints, &supplied),
            0);
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 600);
  EXPECT_EQ(hints.min_height, 415);
  EXPECT_FALSE(hints.flags & PMaxSize);
  EXPECT_FALSE(hints.flags & PResizeInc);
  EXPECT_FALSE(hints.flags & PAspect);
  t.window->hide();
}

// ------------------------------------------------------------------- zoom

TEST_F(DemoView, ZoomStepsInSinglePrecision) {
  const float ins[] = {1.10000002f, 1.20000005f, 1.30000007f, 1.4000001f,
                       1.50000012f};
  for (float want : ins) {
    zoom_in(1);
    EXPECT_EQ(zoom_factor, want);
  }
  zoom_factor = 1.0f;
  const float outs[] = {0.899999976f,    0.799999952f, 0.699999928f,
                        0.599999905f,    0.499999911f, 0.399999917f,
                        0.299999923f,    0.199999928f, 0.099999927f,
                        -7.30156913e-8f, -0.100000076f};
  for (float want : outs) {
    zoom_out(1);
    EXPECT_EQ(zoom_factor, want);
  }
}

TEST_F(DemoView, FitAndCentre) {
  struct Case {
    int item;  // menu item, -1 for none
    int ins, outs;
    int x, y, w, h;
  } cases[] = {
      {0, 0, 0, 103, 43, 278, 328},    // Crash
      {0, 1, 0, 90, 27, 305, 360},     // one Zoom In
      {0, 3, 0, 62, 0, 361, 426},      // taller than the view: top edge
      {0, 0, 5, 173, 126, 138, 163},   // factor 0.499999911 truncates
      {0, 0, 10, 242, 207, 0, 0},      // factor just below zero
      {0, 0, 11, 255, 223, -27, -32},  // negative sizes: each half truncated
      {1, 0, 0, 83, 48, 319, 319},     // Vantrel Logo
      {1, 6, 0, 0, 0, 510, 510},       // larger than the view both ways
      {2, 0, 0, 179, 191, 126, 33},    // Clear Button
      {3, 0, 0, 179, 191, 126, 33},    // Red Button
      {-1, 1, 0, 0, 0, 485, 415},      // no image: the empty box stays
  };
  for (const Case &c : cases) {
    SetUp();
    SCOPED_TRACE(::testing::Message() << "item " << c.item << ", " << c.ins
                                      << " in, " << c.outs << " out");
    if (c.item >= 0) pick(c.item);
    zoom_in(c.ins);
    zoom_out(c.outs);
    EXPECT_TRUE(box_is(c.x, c.y, c.w, c.h));
    if (c.item >= 0) {
      ASSERT_NE(current_image, nullptr);
      EXPECT_EQ(view_box->image(), current_image);
      EXPECT_EQ(current_image->w(), c.w);
      EXPECT_EQ(current_image->h(), c.h);
      EXPECT_EQ(current_image->bgcolor(), 53u);
    } else {
      EXPECT_EQ(current_image, nullptr);
      EXPECT_EQ(view_box->image(), nullptr);
    }
  }
}

TEST_F(DemoView, ZoomBeforeAnyImage) {
  view_scroll->clear_damage();
  zoom_in(1);
  EXPECT_EQ(zoom_factor, 1.10000002f);
  EXPECT_TRUE(box_is(0, 0, 485, 415));
  EXPECT_TRUE(whole_view_redrawn());
}

TEST_F(DemoView, MenuChoiceShowsItsImageAndLabelsTheMenu) {
  vantrel::Fl_SVG_Image *const images[] = {crash_image, logo_image,
                                           clear_btn_image, red_btn_image};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(builtin_menu[i].label());
    view_scroll->clear_damage();
    pick(i);
    EXPECT_EQ(current_image, images[i]);
    EXPECT_EQ(current_image_owned, 0);
    // The item's own text, not a copy.
    EXPECT_EQ(t.menu->label(), builtin_menu[i].label());
    EXPECT_TRUE(whole_view_redrawn());
  }
}

// Centring uses the view area's size at the time: in a window 99 pixels
// wider the view is 584 wide, and 584 / 2 - 319 / 2 = 133.
TEST_F(DemoView, CentresInTheResizedView) {
  t.window->resize(t.window->x(), t.window->y(), 774, 415);
  pick(1);
  EXPECT_TRUE(box_is(133, 48, 319, 319));
  t.window->resize(t.window->x(), t.window->y(), 675, 415);
}

TEST_F(DemoView, ZoomFactorSurvivesAChangeOfImage) {
  pick(0);
  zoom_in(1);
  pick(1);
  EXPECT_EQ(zoom_factor, 1.10000002f);
  EXPECT_TRUE(box_is(67, 32, 350, 350));  // 319 * 1.1 = 350.9
}

TEST_F(DemoView, ViewChoicesAreNotTheButtonFaces) {
  const int w = zoom_out_down_image->w(), h = zoom_out_down_image->h();
  const Fl_Color bg = zoom_out_down_image->bgcolor();
  pick(3);
  zoom_in(2);
  EXPECT_EQ(zoom_out_down_image->w(), w);
  EXPECT_EQ(zoom_out_down_image->h(), h);
  EXPECT_EQ(zoom_out_down_image->bgcolor(), bg);
  EXPECT_EQ(red_btn_image->bgcolor(), 53u);
}

// ------------------------------------------------------------ open a file

TEST_F(DemoView, OpenShowsTheFileAtItsIntrinsicSize) {
  struct Case {
    const char *what;
    std::string bytes;
    int x, y, w, h;
  } cases[] = {
      {"plain", kRedDoc, 142, 157, 200, 100},
      {"gzip", vt::compress(kBlueDoc, true), 197, 57, 90, 300},
      {"not SVG", "plain text, no markup\n", 242, 207, 0, 0},
  };
  for (const Case &c : cases) {
    SetUp();
    SCOPED_TRACE(c.what);
    vt::TempFile file(c.bytes);
    t.menu->label(builtin_menu[0].label());
    open_path(file.path());
    ASSERT_NE(current_image, nullptr);
    EXPECT_EQ(current_image_owned, 1);
    EXPECT_EQ(view_box->image(), current_image);
    EXPECT_TRUE(box_is(c.x, c.y, c.w, c.h));
    EXPECT_EQ(current_image->bgcolor(), 53u);
    // The menu keeps the last chosen item's text.
    EXPECT_EQ(t.menu->label(), builtin_menu[0].label());
  }
}

TEST_F(DemoView, MissingFileGivesAnEmptyOwnedImage) {
  open_path("/nonexistent/vantrel/drawing.svg");
  ASSERT_NE(current_image, nullptr);
  EXPECT_EQ(current_image_owned, 1);
  EXPECT_TRUE(box_is(242, 207, 0, 0));
}

TEST_F(DemoView, CancelledChooserChangesNothing) {
  open_path(nullptr);  // before anything is shown
  EXPECT_EQ(current_image, nullptr);
  EXPECT_TRUE(box_is(0, 0, 485, 415));

  vt::TempFile file(kRedDoc);
  pick(0);
  open_path(file.path());
  zoom_in(1);
  vantrel::Fl_SVG_Image *const before = current_image;
  view_scroll->clear_damage();

  open_path(nullptr);

  EXPECT_EQ(current_image, before);
  EXPECT_EQ(current_image_owned, 1);
  EXPECT_EQ(zoom_factor, 1.10000002f);
  EXPECT_TRUE(box_is(132, 152, 220, 110));
  EXPECT_EQ(t.menu->label(), builtin_menu[0].label());
  EXPECT_EQ(view_scroll->damage(), 0);
  EXPECT_TRUE(released.empty());
}

// ------------------------------------------------------------- ownership

TEST_F(DemoView, OpeningAnotherFileDeletesTheFirst) {
  vt::TempFile a(kRedDoc), b(kBlueDoc);
  open_path(a.path());
  vantrel::Fl_SVG_Image *const first = current_image;
  EXPECT_TRUE(released.empty());
  open_path(b.path());
  EXPECT_EQ(released, std::vector<vantrel::Fl_SVG_Image *>{first});
  EXPECT_NE(current_image, nullptr);
  EXPECT_EQ(current_image_owned, 1);
}

TEST_F(DemoView, ABuiltInReplacingAFileDeletesTheFile) {
  vt::TempFile a(kRedDoc);
  open_path(a.path());
  vantrel::Fl_SVG_Image *const file_image = current_image;
  pick(3);
  EXPECT_EQ(released, std::vector<vantrel::Fl_SVG_Image *>{file_image});
  EXPECT_EQ(current_image, red_btn_image);
  EXPECT_EQ(current_image_owned, 0);
}

TEST_F(DemoView, BuiltInsAreNeverDeleted) {
  vt::TempFile a(kRedDoc);
  pick(0);
  pick(3);
  pick(1);
  pick(2);
  open_path(a.path());  // replaces the built-in "Clear Button"
  pick(0);              // deletes the file's image only
  zoom_in(1);
  ASSERT_EQ(released.size(), 1u);
  vantrel::Fl_SVG_Image *const builtins[] = {
      button_up_image,     clear_btn_image, open_down_image,
      zoom_out_down_image, red_btn_image,   zoom_in_down_image,
      preview_image,       logo_image,      crash_image};
  for (vantrel::Fl_SVG_Image *b : builtins) {
    EXPECT_EQ(std::count(released.begin(), released.end(), b), 0);
    // Still alive: AddressSanitizer flags this read after a delete.
    EXPECT_GT(b->pt_width(), 0);
  }
}

// --------------------------------------------------------------- drawing

// Reads back the shown window: the box with "Clear Button" sits at
// (179, 191) 126 x 33; around it the view shows colour 53.
TEST_F(DemoView, ShownViewDrawsTheImageInTheBox) {
  vt::open_display();
  pick(2);
  t.window->show();
  for (int i = 0; i < 50 && (!t.window->visible() || t.window->damage()); ++i)
    Fl::wait(0.05);
  t.window->redraw();
  Fl::flush();
  XSync(fl_display, False);
  t.window->make_current();
  const int W = 485, H = 415;
  std::vector<unsigned char> rgb(W * H * 3);
  fl_read_image(rgb.data(), 0, 0, W, H);
  t.window->hide();

  unsigned char r, g, b;
  Fl::get_color(53, r, g, b);
  auto grey = [&](int x, int y) {
    const unsigned char *p = &rgb[(y * W + x) * 3];
    return p[0] == r && p[1] == g && p[2] == b;
  };
  // Outside the box, and the face's transparent corner inside it.
  EXPECT_TRUE(grey(10, 10));
  EXPECT_TRUE(grey(178, 207));
  EXPECT_TRUE(grey(305, 207));
  EXPECT_TRUE(grey(242, 190));
  EXPECT_TRUE(grey(242, 224));
  EXPECT_TRUE(grey(179, 191));
  // The face itself: most of the box's middle row is drawing.
  int drawn = 0;
  for (int x = 179; x < 179 + 126; ++x) drawn += !grey(x, 191 + 16);
  EXPECT_GT(drawn, 100);
}

// Each command button shows its face at its top left corner, 3 pixels
// smaller than the button; the strips right of and below the face are the
// button's plain colour (7), with no bevel of a box, whatever skin is on:
// the buttons' flat box is not one a skin draws unless asked.
TEST_F(DemoView, CommandButtonStripsAreThePlainButtonColour) {
  vt::open_display();
  for (int which : {0, 1, 2}) {
    SCOPED_TRACE(which);
    use_skin(which);
    t.window->show();
    for (int i = 0; i < 50 && (!t.window->visible() || t.window->damage()); ++i)
      Fl::wait(0.05);
    unsigned char r, g, b;
    Fl::get_color(FL_BACKGROUND2_COLOR, r, g, b);
    for (Fl_SVG_Button *button : {t.open, t.zoom_out, t.zoom_in}) {
      SCOPED_TRACE(button->label());
      t.window->redraw();
      const vt::Capture c = vt::read_window(*t.window, button->x(), button->y(),
                                            button->w(), button->h());
      for (int y = 0; y < c.h; ++y)
        for (int x = c.w - 3; x < c.w; ++x)
          ASSERT_TRUE(c.is(x, y, r, g, b))
              << "right strip at " << x << "," << y;
      for (int y = c.h - 3; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          ASSERT_TRUE(c.is(x, y, r, g, b))
              << "bottom strip at " << x << "," << y;
      // The face is there: its middle row is not all the plain colour.
      int drawn = 0;
      for (int x = 0; x < c.w - 3; ++x) drawn += !c.is(x, c.h / 2, r, g, b);
      EXPECT_GT(drawn, 20);
    }
  }
  use_skin(0);
  t.window->hide();
}

// The skin switch applies the light and dark skins and goes back to FLTK's
// own boxes.
TEST_F(DemoView, SkinSwitchAppliesAndRestores) {
  Fl_Box_Draw_F *up = Fl::get_boxtype(FL_UP_BOX);
  ASSERT_NE(skin_switch, nullptr);
  EXPECT_EQ(skin_switch->parent(), t.spacer);
  EXPECT_EQ(skin_switch->size(), 4);  // three items and the end
  for (int which : {1, 2}) {
    skin_switch->value(which);
    skin_switch->do_callback();
    ASSERT_NE(vantrel::Fl_SVG_Skin::applied(), nullptr);
    EXPECT_NE(Fl::get_boxtype(FL_UP_BOX), up);
  }
  const vantrel::Fl_SVG_Skin *dark = vantrel::Fl_SVG_Skin::applied();
  skin_switch->value(1);
  skin_switch->do_callback();
  EXPECT_NE(vantrel::Fl_SVG_Skin::applied(), dark) << "light is another skin";
  skin_switch->value(0);
  skin_switch->do_callback();
  EXPECT_EQ(vantrel::Fl_SVG_Skin::applied(), nullptr);
  EXPECT_EQ(Fl::get_boxtype(FL_UP_BOX), up);
}

}  // namespace
