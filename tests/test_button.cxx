//
// Fl_SVG_Button in real windows under X: the shape test on presses, drags
// and releases, hover tracking, what is drawn, and who deletes the faces.
//

#include "Fl_SVG_Button.H"
#include "Fl_SVG_Image.H"
#include "test_support.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using vt::svg_doc;

struct Rgb {
  int r, g, b;
};

const Rgb kWindow = {255, 255, 255};
const Rgb kBox = {0, 0, 255};          // button color()
const Rgb kSelection = {255, 0, 255};  // button selection_color()
const Rgb kUp = {255, 0, 0};
const Rgb kDown = {0, 160, 0};
const Rgb kFocus = {255, 255, 0};
const Rgb kHighlight = {0, 255, 255};

Fl_Color color_of(Rgb c) {
  return fl_rgb_color(static_cast<uchar>(c.r), static_cast<uchar>(c.g),
                      static_cast<uchar>(c.b));
}

std::string fill(Rgb c) {
  return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
         std::to_string(c.b) + ")";
}

// A pill the size faces are drawn at in a 160 x 40 button: a rounded rect
// whose corner radius is half its height, transparent outside.
std::string pill(Rgb c) {
  return svg_doc("157", "37",
                 "<rect x='0' y='0' width='157' height='37' rx='18.5' "
                 "ry='18.5' fill='" +
                     fill(c) + "'/>");
}

// A face that covers its whole raster.
std::string slab(Rgb c) {
  return svg_doc("157", "37",
                 "<rect x='0' y='0' width='157' height='37' fill='" + fill(c) +
                     "'/>");
}

Fl_SVG_Image *image(const std::string &doc) {
  return new Fl_SVG_Image(doc.data(), doc.size(), 0, 0, FL_BACKGROUND_COLOR);
}

// Counts its draws and callbacks, and can be drawn on demand.
class ProbeButton : public Fl_SVG_Button {
public:
  int draws = 0;
  int callbacks = 0;
  ProbeButton(int X, int Y, int W, int H, const char *L = 0)
      : Fl_SVG_Button(X, Y, W, H, L) {
    callback([](Fl_Widget *,
                void *d) { ++static_cast<ProbeButton *>(d)->callbacks; },
             this);
  }
  void paint() { Fl_SVG_Button::draw(); }

protected:
  void draw() override {
    ++draws;
    Fl_SVG_Button::draw();
  }
};

// Lies behind the button and takes every press offered to it, so that a
// press the button refuses can be seen going on to the widget behind.
class Behind : public Fl_Box {
public:
  int pushes = 0;
  Behind(int X, int Y, int W, int H) : Fl_Box(X, Y, W, H) {}
  int handle(int event) override {
    if (event == FL_PUSH) {
      ++pushes;
      return 1;
    }
    return Fl_Box::handle(event);
  }
};

// A window with a 160 x 40 button at (20, 20) over a widget that takes
// presses. Coordinates passed to the helpers are relative to the button.
struct Scene {
  std::unique_ptr<Fl_Window> win;
  Behind *behind = nullptr;
  ProbeButton *btn = nullptr;
  int redraws = 0;  // events after which the button asked to be redrawn

  explicit Scene(const char *label = 0) {
    vt::open_display();
    Fl::pushed(nullptr);
    // Bottom right, out of the way of larger windows other tests show.
    win.reset(new Fl_Window(1040, 900, 200, 80, "button test"));
    win->color(color_of(kWindow));
    behind = new Behind(0, 0, 200, 80);
    btn = new ProbeButton(20, 20, 160, 40, label);
    btn->color(color_of(kBox));
    btn->selection_color(color_of(kSelection));
    win->end();
  }

  void show() {
    win->show();
    win->wait_for_expose();
    for (int i = 0; i < 5; ++i) Fl::check();
    Fl::flush();
  }

  void at(int dx, int dy) {
    Fl::e_x = btn->x() + dx;
    Fl::e_y = btn->y() + dy;
    Fl::e_x_root = win->x() + Fl::e_x;
    Fl::e_y_root = win->y() + Fl::e_y;
  }

  // Sends an event through FLTK's own dispatch, as the event loop does,
  // then lets the window redraw.
  void send(int event, int dx, int dy) {
    at(dx, dy);
    if (event == FL_PUSH || event == FL_DRAG) {
      Fl::e_keysym = FL_Button + 1;
      Fl::e_state = FL_BUTTON1;
    } else if (event == FL_RELEASE) {
      Fl::e_keysym = FL_Button + 1;
      Fl::e_state = 0;
    } else {
      Fl::e_state = 0;
    }
    Fl::handle(event, win.get());
    // No X events are read between the event and this check, so an
    // exposure cannot be mistaken for a redraw the button asked for.
    if (btn->damage()) ++redraws;
    Fl::flush();
  }

  // Sends an event straight to the button and returns its answer.
  int direct(int event, int dx, int dy) {
    at(dx, dy);
    return btn->handle(event);
  }

  // The button as the window shows it. Only for tests that hold the
  // screen: another test's window on top would hide it.
  vt::Capture screen() {
    Fl::flush();
    win->make_current();
    vt::Capture c;
    c.w = btn->w();
    c.h = btn->h();
    c.rgb.resize(static_cast<size_t>(c.w) * c.h * 3);
    fl_read_image(c.rgb.data(), btn->x(), btn->y(), c.w, c.h);
    return c;
  }

  // The button in its current state drawn into an offscreen filled with the
  // window's colour, and read back.
  vt::Capture shot() {
    Fl::flush();
    const vt::Capture all = vt::capture(
        win->w(), win->h(), [&] { btn->paint(); }, kWindow.r, kWindow.g,
        kWindow.b);
    vt::Capture c;
    c.w = btn->w();
    c.h = btn->h();
    for (int y = 0; y < c.h; ++y) {
      const unsigned char *row = all.at(btn->x(), btn->y() + y);
      c.rgb.insert(c.rgb.end(), row, row + 3 * c.w);
    }
    return c;
  }
};

::testing::AssertionResult shows(const vt::Capture &c, int x, int y, Rgb want) {
  if (c.is(x, y, want.r, want.g, want.b)) return ::testing::AssertionSuccess();
  const unsigned char *p = c.at(x, y);
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ","
         << int(p[1]) << "," << int(p[2]) << ", want " << want.r << ","
         << want.g << "," << want.b;
}

// Points on a pill face in a 160 x 40 button, relative to the button.
struct Point {
  int x, y;
  const char *what;
};
const Point kOnPill[] = {{78, 18, "middle"},
                         {20, 5, "left of middle"},
                         {140, 30, "right of middle"},
                         {1, 18, "left tip"}};
const Point kOffPill[] = {
    {1, 1, "top left corner"},     {155, 1, "top right corner"},
    {1, 35, "bottom left corner"}, {155, 35, "bottom right corner"},
    {158, 20, "right strip"},      {78, 38, "bottom strip"}};

// ---------------------------------------------------------------- shape

TEST(ButtonShape, PressesCountOnlyOnTheDrawing) {
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.show();
  for (const Point &p : kOffPill) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(s.direct(FL_PUSH, p.x, p.y), 0);
    EXPECT_EQ(s.btn->value(), 0);
  }
  EXPECT_EQ(s.btn->callbacks, 0);
  for (const Point &p : kOnPill) {
    SCOPED_TRACE(p.what);
    EXPECT_NE(s.direct(FL_PUSH, p.x, p.y), 0);
    EXPECT_EQ(s.btn->value(), 1);
    s.btn->value(0);
  }
}

TEST(ButtonShape, ARefusedPressGoesToTheWidgetBehind) {
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.show();
  s.send(FL_PUSH, 1, 1);
  s.send(FL_RELEASE, 1, 1);
  EXPECT_EQ(s.behind->pushes, 1);
  EXPECT_EQ(s.btn->value(), 0);
  EXPECT_EQ(s.btn->callbacks, 0);

  s.send(FL_PUSH, 78, 18);
  EXPECT_EQ(s.btn->value(), 1);
  EXPECT_EQ(Fl::pushed(), s.btn);
  s.send(FL_RELEASE, 78, 18);
  EXPECT_EQ(s.behind->pushes, 1);
  EXPECT_EQ(s.btn->callbacks, 1);
  EXPECT_EQ(s.btn->value(), 0);
}

TEST(ButtonShape, TheStripsAtRightAndBottomRefuseWhateverTheFace) {
  Scene s;
  s.btn->up_image(image(slab(kUp)));
  s.show();
  const Point refused[] = {{157, 0, "right strip, top"},
                           {159, 39, "bottom right corner"},
                           {158, 20, "right strip"},
                           {0, 37, "bottom strip, left"},
                           {78, 39, "bottom strip"}};
  for (const Point &p : refused) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(s.direct(FL_PUSH, p.x, p.y), 0);
    EXPECT_EQ(s.btn->value(), 0);
  }
  const Point taken[] = {{0, 0, "first pixel"}, {156, 36, "last pixel"}};
  for (const Point &p : taken) {
    SCOPED_TRACE(p.what);
    EXPECT_NE(s.direct(FL_PUSH, p.x, p.y), 0);
    EXPECT_EQ(s.btn->value(), 1);
    s.btn->value(0);
  }
}

TEST(ButtonShape, DraggingOffAndBackThenReleasingCallsBackOnce) {
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.btn->down_image(image(pill(kDown)));
  s.show();

  s.send(FL_PUSH, 78, 18);
  EXPECT_EQ(s.btn->value(), 1);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kDown));

  s.send(FL_DRAG, 1, 1);  // a transparent corner of the down face
  EXPECT_EQ(s.btn->value(), 0);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kUp));

  s.send(FL_DRAG, 60, 20);
  EXPECT_EQ(s.btn->value(), 1);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kDown));

  s.send(FL_RELEASE, 60, 20);
  EXPECT_EQ(s.btn->callbacks, 1);
  EXPECT_EQ(s.btn->value(), 0);
  EXPECT_EQ(s.behind->pushes, 0);
}

TEST(ButtonShape, ReleasingOnATransparentPixelCallsNothing) {
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.btn->down_image(image(pill(kDown)));
  // Even a button that calls back on every release stays silent: the
  // refused release never reaches the base button.
  s.btn->when(FL_WHEN_RELEASE_ALWAYS);
  s.show();
  s.send(FL_PUSH, 78, 18);
  ASSERT_EQ(s.btn->value(), 1);
  s.send(FL_RELEASE, 155, 35);
  EXPECT_EQ(s.btn->value(), 0);
  EXPECT_EQ(s.btn->callbacks, 0);
}

TEST(ButtonShape, AQuickClickCountsBeforeTheDownFaceWasEverDrawn) {
  // Press and release handled in one go, with no redraw in between: the
  // down face has no pixels yet, and the up face on screen decides.
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.btn->down_image(image(pill(kDown)));
  s.show();
  s.at(78, 18);
  Fl::e_keysym = FL_Button + 1;
  Fl::e_state = FL_BUTTON1;
  Fl::handle(FL_PUSH, s.win.get());
  EXPECT_EQ(s.btn->value(), 1);
  Fl::e_state = 0;
  Fl::handle(FL_RELEASE, s.win.get());
  EXPECT_EQ(s.btn->callbacks, 1);
  // Once drawn, the down face's own outline counts again.
  s.send(FL_PUSH, 78, 18);
  s.send(FL_RELEASE, 155, 35);
  EXPECT_EQ(s.btn->callbacks, 1);
  EXPECT_EQ(s.btn->value(), 0);
}

TEST(ButtonShape, ANeverDrawnButtonRefusesEverything) {
  Scene s;  // not shown: the faces have no pixels yet
  s.btn->up_image(image(slab(kUp)));
  s.btn->down_image(image(slab(kDown)));
  for (int event : {FL_PUSH, FL_DRAG, FL_RELEASE}) {
    SCOPED_TRACE(event);
    s.btn->value(0);
    EXPECT_EQ(s.direct(event, 78, 18), 0);
    EXPECT_EQ(s.btn->value(), 0);
    s.btn->value(1);
    EXPECT_EQ(s.direct(event, 78, 18), 0);
    EXPECT_EQ(s.btn->value(), 0);
  }
  EXPECT_EQ(s.btn->callbacks, 0);
}

TEST(ButtonShape, MissingFacesAreTestedAsDrawnOrRefused) {
  struct Case {
    const char *what;
    bool up, down;
    int value;   // value while drawing and pressing
    bool taken;  // whether a press in the middle is taken
  } cases[] = {
      {"no faces", false, false, 0, false},
      {"no faces, value set", false, false, 1, false},
      {"no down face: the up face stands in", true, false, 1, true},
      {"no up face while up", false, true, 0, false},
      {"no up face while down", false, true, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    if (c.up) s.btn->up_image(image(slab(kUp)));
    if (c.down) s.btn->down_image(image(slab(kDown)));
    s.btn->value(c.value);
    s.show();
    if (c.taken)
      EXPECT_NE(s.direct(FL_DRAG, 78, 18), 0);
    else
      EXPECT_EQ(s.direct(FL_DRAG, 78, 18), 0);
  }
}

// ---------------------------------------------------------------- hover

TEST(ButtonHover, WithoutAFocusFaceMovesNeverRedraw) {
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.btn->down_image(image(pill(kDown)));
  s.show();
  s.send(FL_MOVE, -10, -10);
  s.send(FL_MOVE, 1, 1);
  s.send(FL_MOVE, 78, 18);
  s.send(FL_MOVE, 60, 10);
  s.send(FL_MOVE, 1, 1);
  s.send(FL_MOVE, 78, 18);
  s.send(FL_MOVE, -10, -10);
  EXPECT_EQ(s.redraws, 0);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kUp));
}

TEST(ButtonHover, TheFocusFaceFollowsThePointerOnTheDrawing) {
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.btn->focus_image(image(pill(kFocus)));
  s.show();

  s.send(FL_MOVE, -10, -10);  // in the window, off the button
  s.send(FL_MOVE, 1, 1);      // enters on a transparent corner
  s.send(FL_MOVE, 2, 2);
  EXPECT_EQ(s.redraws, 0);

  s.send(FL_MOVE, 78, 18);  // onto the drawing
  EXPECT_EQ(s.redraws, 1);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kFocus));

  s.send(FL_MOVE, 60, 10);
  s.send(FL_MOVE, 100, 25);
  EXPECT_EQ(s.redraws, 1);

  s.send(FL_MOVE, 155, 1);  // off the drawing, still on the button
  EXPECT_EQ(s.redraws, 2);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kUp));

  s.send(FL_MOVE, 78, 18);
  EXPECT_EQ(s.redraws, 3);
  s.send(FL_MOVE, -10, -10);  // leaves the button
  EXPECT_EQ(s.redraws, 4);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kUp));
  s.send(FL_MOVE, -12, -12);
  EXPECT_EQ(s.redraws, 4);
}

TEST(ButtonHover, TheDownFaceWinsWhilePressed) {
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.btn->down_image(image(pill(kDown)));
  s.btn->focus_image(image(pill(kFocus)));
  s.show();
  s.send(FL_MOVE, -10, -10);
  s.send(FL_MOVE, 70, 18);
  s.send(FL_MOVE, 78, 18);
  ASSERT_TRUE(shows(s.shot(), 30, 18, kFocus));

  s.send(FL_PUSH, 78, 18);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kDown));
  s.send(FL_RELEASE, 78, 18);
  EXPECT_EQ(s.btn->callbacks, 1);
  // Pressing and releasing leave the hover state alone.
  EXPECT_TRUE(shows(s.shot(), 30, 18, kFocus));
}

TEST(ButtonHover, HoverFollowsTheUpFaceAlsoWhileDown) {
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.btn->down_image(image(slab(kDown)));
  s.btn->focus_image(image(pill(kFocus)));
  s.show();         // draws the up face
  s.btn->value(1);  // now the down face shows, but hover tests the up face
  Fl::flush();
  s.send(FL_MOVE, -10, -10);
  s.send(FL_MOVE, 2, 2);
  s.send(FL_MOVE, 1, 1);  // opaque on the down face, not on the up face
  EXPECT_EQ(s.redraws, 0);
  s.send(FL_MOVE, 78, 18);
  EXPECT_EQ(s.redraws, 1);
  s.btn->value(0);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kFocus));
}

TEST(ButtonHover, NoUpFaceMeansNoHover) {
  Scene s;
  s.btn->focus_image(image(pill(kFocus)));
  s.show();
  s.send(FL_MOVE, -10, -10);
  s.send(FL_MOVE, 70, 18);
  s.send(FL_MOVE, 78, 18);
  EXPECT_EQ(s.redraws, 0);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kBox));
}

// ---------------------------------------------------------------- drawing

TEST(ButtonDrawing, FaceInsetByThreePixelsOverTheFlatBoxWithTheLabelOnTop) {
  struct Case {
    const char *what;
    int value;
    Rgb face, strip;
  } cases[] = {{"up", 0, kUp, kBox}, {"down", 1, kDown, kSelection}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Scene s("Go");
    s.btn->up_image(image(slab(kUp)));
    s.btn->down_image(image(slab(kDown)));
    s.btn->labelcolor(FL_BLACK);
    s.btn->value(c.value);
    s.show();
    const vt::Capture shot = s.shot();
    for (int x = 0; x < 157; ++x) {
      EXPECT_TRUE(shows(shot, x, 0, c.face));
      EXPECT_TRUE(shows(shot, x, 36, c.face));
    }
    for (int y = 0; y < 37; ++y) {
      EXPECT_TRUE(shows(shot, 0, y, c.face));
      EXPECT_TRUE(shows(shot, 156, y, c.face));
    }
    for (int y = 0; y < 40; ++y)
      for (int x = 157; x < 160; ++x) EXPECT_TRUE(shows(shot, x, y, c.strip));
    for (int y = 37; y < 40; ++y)
      for (int x = 0; x < 160; ++x) EXPECT_TRUE(shows(shot, x, y, c.strip));

    int dark = 0;
    for (int y = 8; y < 32; ++y)
      for (int x = 60; x < 100; ++x) {
        const unsigned char *p = shot.at(x, y);
        if (p[0] + p[1] + p[2] < 150) ++dark;
      }
    EXPECT_GT(dark, 10) << "no label drawn over the face";
  }
}

TEST(ButtonDrawing, AFaceIsPreparedForTheButtonWhenSet) {
  Scene s;
  Fl_SVG_Image *img = image(pill(kUp));
  s.btn->up_image(img);
  EXPECT_EQ(s.btn->image(), img);
  EXPECT_EQ(img->w(), 160);
  EXPECT_EQ(img->h(), 40);
  EXPECT_EQ(img->bgcolor(), color_of(kBox));
  s.show();
  EXPECT_EQ(img->w(), 157);
  EXPECT_EQ(img->h(), 37);
}

TEST(ButtonDrawing, AButtonWithoutFacesDrawsItsBoxAndLabel) {
  Scene s("Go");
  s.show();
  const vt::Capture shot = s.shot();
  EXPECT_TRUE(shows(shot, 2, 2, kBox));
  EXPECT_TRUE(shows(shot, 158, 38, kBox));
  int dark = 0;  // black text over the blue box
  for (int y = 8; y < 32; ++y)
    for (int x = 60; x < 100; ++x) dark += shot.at(x, y)[2] < 100;
  EXPECT_GT(dark, 10);
}

TEST(ButtonDrawing, AHiddenButtonDrawsNothing) {
  Scene s("Go");
  s.btn->up_image(image(slab(kUp)));
  s.btn->type(FL_HIDDEN_BUTTON);
  s.show();
  s.btn->draws = 0;
  s.btn->redraw();
  Fl::flush();
  EXPECT_EQ(s.btn->draws, 1);  // asked to draw, and drew nothing
  const vt::Capture shot = s.shot();
  int other = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 160; ++x)
      other += !shot.is(x, y, kWindow.r, kWindow.g, kWindow.b);
  EXPECT_EQ(other, 0);
}

TEST(ButtonDrawing, TheHighlightFaceIsKeptButNeverShown) {
  Scene s;
  Fl_SVG_Image *hl = image(slab(kHighlight));
  s.btn->up_image(image(slab(kUp)));
  s.btn->down_image(image(slab(kDown)));
  s.btn->focus_image(image(slab(kFocus)));
  s.btn->highlight_image(hl);
  EXPECT_EQ(s.btn->highlight_image(), hl);
  s.show();
  const std::function<void()> states[] = {
      [&] { s.send(FL_MOVE, -10, -10); }, [&] { s.send(FL_MOVE, 78, 18); },
      [&] { s.send(FL_PUSH, 78, 18); },   [&] { s.send(FL_RELEASE, 78, 18); },
      [&] { s.send(FL_MOVE, -10, -10); },
  };
  for (const auto &go : states) {
    go();
    const vt::Capture shot = s.shot();
    EXPECT_FALSE(shot.is(30, 18, kHighlight.r, kHighlight.g, kHighlight.b));
  }
  EXPECT_EQ(s.btn->callbacks, 1);
}

// ---------------------------------------------------------------- ownership

// Records its own deletion.
class TrackedImage : public Fl_SVG_Image {
  int *deaths_;

public:
  TrackedImage(const std::string &doc, int *deaths)
      : Fl_SVG_Image(doc.data(), doc.size(), 0, 0, FL_BACKGROUND_COLOR),
        deaths_(deaths) {}
  ~TrackedImage() override { ++*deaths_; }
};

// Whether the image still renders its drawing (used after a button let go).
bool still_draws(Fl_SVG_Image *img, Rgb c) {
  const vt::Capture shot =
      vt::capture(40, 20, [&] { img->draw(0, 0, 40, 20, 0, 0); });
  return shot.is(20, 10, c.r, c.g, c.b);
}

TEST(ButtonOwnership, AFaceSharedByTwoButtonsIsDeletedWithTheLast) {
  int deaths = 0;
  auto *img = new TrackedImage(slab(kUp), &deaths);
  auto *a = new Fl_SVG_Button(0, 0, 160, 40);
  auto *b = new Fl_SVG_Button(0, 50, 160, 40);
  a->up_image(img);
  b->up_image(img);
  delete a;
  EXPECT_EQ(deaths, 0);
  EXPECT_TRUE(still_draws(img, kUp));
  delete b;
  EXPECT_EQ(deaths, 1);
}

TEST(ButtonOwnership, OneImageAsSeveralFacesIsDeletedOnce) {
  int deaths = 0;
  auto *img = new TrackedImage(slab(kDown), &deaths);
  auto *btn = new Fl_SVG_Button(0, 0, 160, 40);
  btn->up_image(image(slab(kUp)));
  btn->down_image(img);
  btn->focus_image(img);
  btn->highlight_image(img);
  btn->down_image(img);  // set again into the same slot
  delete btn;
  EXPECT_EQ(deaths, 1);
}

TEST(ButtonOwnership, AReplacedFaceGoesBackToTheCaller) {
  int old_deaths = 0, new_deaths = 0;
  auto *old_face = new TrackedImage(slab(kUp), &old_deaths);
  auto *new_face = new TrackedImage(slab(kFocus), &new_deaths);
  auto *btn = new Fl_SVG_Button(0, 0, 160, 40);
  btn->up_image(old_face);
  btn->up_image(new_face);
  EXPECT_EQ(btn->image(), new_face);
  delete btn;
  EXPECT_EQ(old_deaths, 0);
  EXPECT_EQ(new_deaths, 1);
  EXPECT_TRUE(still_draws(old_face, kUp));
  delete old_face;
  EXPECT_EQ(old_deaths, 1);
}

TEST(ButtonOwnership, AReplacedFaceStillHeldElsewhereStaysHeld) {
  int deaths = 0;
  auto *shared = new TrackedImage(slab(kUp), &deaths);
  auto *a = new Fl_SVG_Button(0, 0, 160, 40);
  auto *b = new Fl_SVG_Button(0, 50, 160, 40);
  a->up_image(shared);
  a->down_image(shared);
  b->up_image(shared);
  a->up_image(image(slab(kFocus)));  // a's down face and b still hold it
  b->up_image(nullptr);              // a's down face still holds it
  delete a;
  EXPECT_EQ(deaths, 1);
  delete b;
  EXPECT_EQ(deaths, 1);
}

TEST(ButtonOwnership, NullClearsAFaceAndHandsItBack) {
  int deaths = 0;
  auto *img = new TrackedImage(slab(kUp), &deaths);
  {
    Scene s("Go");
    s.btn->down_image(nullptr);  // clearing an empty face
    s.btn->up_image(img);
    s.btn->up_image(nullptr);
    s.btn->focus_image(nullptr);
    s.btn->highlight_image(nullptr);
    EXPECT_EQ(s.btn->image(), nullptr);
    EXPECT_EQ(s.btn->down_image(), nullptr);
    EXPECT_EQ(s.btn->focus_image(), nullptr);
    EXPECT_EQ(s.btn->highlight_image(), nullptr);
    s.show();
    EXPECT_TRUE(shows(s.shot(), 30, 18, kBox));
    EXPECT_EQ(s.direct(FL_PUSH, 78, 18), 0);
  }
  EXPECT_EQ(deaths, 0);
  delete img;
  EXPECT_EQ(deaths, 1);
}

// ---------------------------------------------------------------- pointer

// Runs the event loop until cond() holds or a generous deadline passes.
bool pump_until(const std::function<bool()> &cond) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!cond() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.05);
  return cond();
}

TEST(ButtonPointer, RealClicksFollowTheOutline) {
  Scene s;
  s.btn->up_image(image(pill(kUp)));
  s.btn->down_image(image(pill(kDown)));
  s.btn->focus_image(image(pill(kFocus)));
  s.show();
  Window child;
  int rx = 0, ry = 0;
  XTranslateCoordinates(fl_display, fl_xid(s.win.get()),
                        RootWindow(fl_display, fl_screen), s.btn->x(),
                        s.btn->y(), &rx, &ry, &child);
  auto xdotool = [&](const std::string &args) {
    const std::string cmd = "xdotool " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  };
  auto move = [&](int dx, int dy) {
    xdotool("mousemove " + std::to_string(rx + dx) + " " +
            std::to_string(ry + dy));
  };

  move(1, 1);  // a transparent corner
  xdotool("click 1");
  ASSERT_TRUE(pump_until([&] { return s.behind->pushes == 1; }));
  EXPECT_EQ(s.btn->callbacks, 0);

  move(78, 18);  // hovering over the drawing
  ASSERT_TRUE(pump_until([&] { return shows(s.screen(), 30, 18, kFocus); }));

  xdotool("mousedown 1");
  ASSERT_TRUE(pump_until([&] { return shows(s.screen(), 30, 18, kDown); }));
  EXPECT_EQ(s.btn->value(), 1);
  xdotool("mouseup 1");
  ASSERT_TRUE(pump_until([&] { return s.btn->callbacks == 1; }));
  EXPECT_EQ(s.behind->pushes, 1);
  EXPECT_EQ(s.btn->value(), 0);
  EXPECT_TRUE(shows(s.screen(), 30, 18, kFocus));
  xdotool("mousemove 1279 0");  // out of the way of the next window
}

}  // namespace
