//
// Fl_SVG_Button in real windows under X: the shape test on presses, drags
// and releases (shaped and unshaped), hover tracking, what is drawn and onto
// which colour its faces are flattened, and who deletes the faces.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Button.H"
#include "Fl_SVG_Image.H"
#include "support/documents.H"
#include "support/x11.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// A toolbar icon's kind of face: a rect with rounded corners (radius 8)
// and a transparent hole in its middle, x 60 to 100, y 10 to 27.
std::string holed(Rgb c) {
  return svg_doc("157", "37",
                 "<path fill-rule='evenodd' fill='" + fill(c) +
                     "' d='M8 0H149A8 8 0 0 1 157 8V29A8 8 0 0 1 149 37H8"
                     "A8 8 0 0 1 0 29V8A8 8 0 0 1 8 0Z M60 10V27H100V10Z'/>");
}

// A soft-edged face: a pill filled with a gradient from opaque at the left
// to transparent at the right, so that most of its pixels are partly
// transparent and show the colour they are flattened onto.
std::string soft(Rgb c) {
  return svg_doc("157", "37",
                 "<defs><linearGradient id='g'>"
                 "<stop offset='0' stop-color='" +
                     fill(c) +
                     "' stop-opacity='1'/>"
                     "<stop offset='1' stop-color='" +
                     fill(c) +
                     "' stop-opacity='0'/></linearGradient></defs>"
                     "<rect x='0' y='0' width='157' height='37' rx='18.5' "
                     "ry='18.5' fill='url(#g)'/>");
}

vantrel::Fl_SVG_Image *image(const std::string &doc) {
  return new vantrel::Fl_SVG_Image(doc.data(), doc.size(), 0, 0,
                                   FL_BACKGROUND_COLOR);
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
  int releases = 0;  // of presses it took
  Behind(int X, int Y, int W, int H) : Fl_Box(X, Y, W, H) {}
  int handle(int event) override {
    if (event == FL_PUSH) {
      ++pushes;
      return 1;
    }
    if (event == FL_RELEASE) {
      ++releases;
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

  explicit Scene(const char *label = 0) { rebuild(label); }

  // A new window and button in place of the old ones.
  void rebuild(const char *label = 0) {
    vt::open_display();
    win.reset();
    Fl::pushed(nullptr);
    // Bottom right, out of the way of larger windows other tests show.
    win.reset(new Fl_Window(1040, 900, 200, 80, "button test"));
    win->color(color_of(kWindow));
    behind = new Behind(0, 0, 200, 80);
    btn = new ProbeButton(20, 20, 160, 40, label);
    btn->color(color_of(kBox));
    btn->selection_color(color_of(kSelection));
    win->end();
    redraws = 0;
  }

  // Gives the button an up, a down and a focus face made from these
  // documents; an empty one leaves that face unset.
  void faces(const std::string &up, const std::string &down = {},
             const std::string &focus = {}) {
    if (!up.empty()) btn->up_image(image(up));
    if (!down.empty()) btn->down_image(image(down));
    if (!focus.empty()) btn->focus_image(image(focus));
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

// Most tests need one scene; those that compare several build them afresh
// with rebuild().
class ButtonTest : public ::testing::Test {
protected:
  Scene s;
};
using ButtonShape = ButtonTest;
using ButtonHover = ButtonTest;
using ButtonDrawing = ButtonTest;
using ButtonFlattening = ButtonTest;
using ButtonPointer = ButtonTest;
using ButtonInactive = ButtonTest;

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

// Points for a button with holed() faces: where a shaped and an unshaped
// button take a press.
struct HoledPoint {
  Point p;
  bool on_drawing;  // on an opaque pixel of the face
  bool in_button;   // in the button's rectangle
};
const HoledPoint kHoledPoints[] = {
    {{30, 18, "on the drawing"}, true, true},
    {{1, 1, "transparent top left corner"}, false, true},
    {{155, 35, "transparent bottom right corner"}, false, true},
    {{80, 18, "the hole in the middle"}, false, true},
    {{158, 20, "right strip"}, false, true},
    {{78, 38, "bottom strip"}, false, true},
    {{159, 39, "bottom right pixel"}, false, true},
    {{-3, 18, "left of the button"}, false, false},
    {{162, 18, "right of the button"}, false, false},
    {{78, 42, "below the button"}, false, false},
    {{78, -3, "above the button"}, false, false},
};

// ---------------------------------------------------------------- shape

TEST_F(ButtonShape, PressesCountOnlyOnTheDrawing) {
  s.faces(pill(kUp));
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

TEST_F(ButtonShape, ARefusedPressGoesToTheWidgetBehind) {
  s.faces(pill(kUp));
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

TEST_F(ButtonShape, TheStripsAtRightAndBottomRefuseWhateverTheFace) {
  s.faces(slab(kUp));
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

TEST_F(ButtonShape, ShapedTakesPressesOnTheDrawingUnshapedInTheRectangle) {
  for (bool shaped : {true, false}) {
    SCOPED_TRACE(shaped ? "shaped" : "unshaped");
    s.rebuild();
    EXPECT_TRUE(s.btn->shaped());  // the default
    s.faces(holed(kUp), holed(kDown));
    s.btn->shaped(shaped);
    EXPECT_EQ(s.btn->shaped(), shaped);
    s.show();
    for (const HoledPoint &h : kHoledPoints) {
      SCOPED_TRACE(h.p.what);
      const bool taken = shaped ? h.on_drawing : h.in_button;
      const int callbacks = s.btn->callbacks, pushes = s.behind->pushes;
      s.send(FL_PUSH, h.p.x, h.p.y);
      EXPECT_EQ(s.btn->value(), taken ? 1 : 0);
      s.send(FL_RELEASE, h.p.x, h.p.y);
      EXPECT_EQ(s.btn->callbacks - callbacks, taken ? 1 : 0);
      EXPECT_EQ(s.behind->pushes - pushes, taken ? 0 : 1);
      EXPECT_EQ(s.btn->value(), 0);
    }
  }
}

TEST_F(ButtonShape, AnUnshapedButtonFollowsDragsOverItsWholeRectangle) {
  s.faces(holed(kUp), holed(kDown));
  s.btn->shaped(false);
  s.show();
  s.send(FL_PUSH, 80, 18);  // in the hole
  EXPECT_EQ(s.btn->value(), 1);
  EXPECT_EQ(Fl::pushed(), s.btn);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kDown));
  const Point drags[] = {{158, 20, "right strip"},
                         {1, 1, "transparent corner"},
                         {165, 20, "off the button"},
                         {78, 38, "bottom strip"}};
  const int values[] = {1, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(drags[i].what);
    s.send(FL_DRAG, drags[i].x, drags[i].y);
    EXPECT_EQ(s.btn->value(), values[i]);
    EXPECT_TRUE(shows(s.shot(), 30, 18, values[i] ? kDown : kUp));
  }
  s.send(FL_RELEASE, 78, 38);
  EXPECT_EQ(s.btn->callbacks, 1);
  EXPECT_EQ(s.btn->value(), 0);
  EXPECT_EQ(s.behind->pushes, 0);
}

TEST_F(ButtonShape, DraggingOffAndBackThenReleasingCallsBackOnce) {
  s.faces(pill(kUp), pill(kDown));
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

TEST_F(ButtonShape, ReleasingOnATransparentPixelCallsNothing) {
  s.faces(pill(kUp), pill(kDown));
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

TEST_F(ButtonShape, AQuickClickCountsBeforeTheDownFaceWasEverDrawn) {
  // Press and release handled in one go, with no redraw in between: the
  // down face has no pixels yet, and the up face on screen decides.
  s.faces(pill(kUp), pill(kDown));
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

TEST_F(ButtonShape, ANeverDrawnButtonRefusesEverything) {
  s.faces(slab(kUp), slab(kDown));  // not shown: the faces have no pixels
  for (int event : {FL_PUSH, FL_DRAG, FL_RELEASE}) {
    SCOPED_TRACE(event);
    s.btn->value(0);
    EXPECT_EQ(s.direct(event, 78, 18), 0);
    EXPECT_EQ(s.btn->value(), 0);
    s.btn->value(1);
    EXPECT_EQ(s.direct(event, 78, 18), 0);
    EXPECT_EQ(s.btn->value(), 1);  // refused, the value is left alone
  }
  EXPECT_EQ(s.btn->callbacks, 0);
}

TEST_F(ButtonShape, MissingFacesAreTestedAsDrawnOrRefused) {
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
    s.rebuild();
    s.faces(c.up ? slab(kUp) : "", c.down ? slab(kDown) : "");
    s.btn->value(c.value);
    s.show();
    if (c.taken)
      EXPECT_NE(s.direct(FL_DRAG, 78, 18), 0);
    else
      EXPECT_EQ(s.direct(FL_DRAG, 78, 18), 0);
  }
}

// A plain Fl_Button in the place of the scene's button, over a widget that
// takes presses: what FLTK itself does with a press, drag or release in or
// out of a box.
struct Reference {
  std::unique_ptr<Fl_Window> win;
  Behind *behind = nullptr;
  Fl_Button *btn = nullptr;
  int callbacks = 0;

  Reference() {
    win.reset(new Fl_Window(1040, 780, 200, 80, "reference button"));
    behind = new Behind(0, 0, 200, 80);
    btn = new Fl_Button(20, 20, 160, 40);
    btn->callback([](Fl_Widget *, void *d) { ++*static_cast<int *>(d); },
                  &callbacks);
    win->end();
    win->show();
    win->wait_for_expose();
    Fl::flush();
  }
  // A release comes after a drag to its point, as a real pointer moves
  // there before it lets go.
  void send(int event, bool in) {
    if (event == FL_RELEASE) send(FL_DRAG, in);
    Fl::e_x = btn->x() + (in ? 78 : -10);
    Fl::e_y = btn->y() + 18;
    Fl::e_x_root = win->x() + Fl::e_x;
    Fl::e_y_root = win->y() + Fl::e_y;
    Fl::e_keysym = FL_Button + 1;
    Fl::e_state = event == FL_RELEASE ? 0 : FL_BUTTON1;
    Fl::handle(event, win.get());
    Fl::flush();
  }
};

// What the button shows after each event of a gesture.
struct Step_State {
  int value, callbacks, pushes_behind;
  bool operator==(const Step_State &o) const {
    return value == o.value && callbacks == o.callbacks &&
           pushes_behind == o.pushes_behind;
  }
};

std::ostream &operator<<(std::ostream &os, const Step_State &st) {
  return os << "{value " << st.value << ", callbacks " << st.callbacks
            << ", pushes behind " << st.pushes_behind << "}";
}

TEST_F(ButtonShape,
       OffTheDrawingEveryKindOfButtonDoesWhatFl_ButtonDoesOffItsBox) {
  // Where a gesture's points fall: on the pill, on a transparent corner in
  // the rectangle, out of the rectangle.
  enum Where { drawing, corner, outside };
  struct Step {
    int event;
    Where where;
  };
  struct Gesture {
    const char *what;
    std::vector<Step> steps;
  };
  const Gesture gestures[] = {
      {"press and release on a transparent corner",
       {{FL_PUSH, corner}, {FL_RELEASE, corner}}},
      {"click on the drawing", {{FL_PUSH, drawing}, {FL_RELEASE, drawing}}},
      {"press on the drawing, drag to a corner, release there",
       {{FL_PUSH, drawing}, {FL_DRAG, corner}, {FL_RELEASE, corner}}},
      {"press on the drawing, drag to a corner and back, release",
       {{FL_PUSH, drawing},
        {FL_DRAG, corner},
        {FL_DRAG, drawing},
        {FL_RELEASE, drawing}}},
      {"press on the drawing, drag out of the box, release there",
       {{FL_PUSH, drawing}, {FL_DRAG, outside}, {FL_RELEASE, outside}}},
      {"press on the drawing, release on a corner",
       {{FL_PUSH, drawing}, {FL_RELEASE, corner}}},
  };
  const struct {
    const char *what;
    uchar type;
  } kinds[] = {{"momentary", FL_NORMAL_BUTTON},
               {"toggle", FL_TOGGLE_BUTTON},
               {"radio", FL_RADIO_BUTTON}};
  Reference ref;
  int reference_callbacks = 0;
  for (bool shaped : {true, false}) {
    s.rebuild();
    s.faces(pill(kUp), pill(kDown));
    s.btn->shaped(shaped);
    s.show();
    for (const auto &kind : kinds)
      for (Fl_When when : {FL_WHEN_RELEASE, FL_WHEN_CHANGED})
        for (int before : {0, 1})
          for (const Gesture &g : gestures) {
            SCOPED_TRACE(std::string(shaped ? "shaped " : "unshaped ") +
                         kind.what +
                         (when == FL_WHEN_RELEASE ? ", calls back on release"
                                                  : ", calls back on change") +
                         ", value " + std::to_string(before) + ": " + g.what);
            s.btn->type(kind.type);
            s.btn->when(when);
            s.btn->value(before);
            ref.btn->type(kind.type);
            ref.btn->when(when);
            ref.btn->value(before);
            Fl::flush();
            const int callbacks = s.btn->callbacks, pushes = s.behind->pushes;
            const int ref_callbacks = ref.callbacks,
                      ref_pushes = ref.behind->pushes;
            // A point is in the button where a shaped one has its drawing,
            // anywhere in its rectangle for an unshaped one. The gesture
            // runs on the button, then on the reference: one press at a
            // time, as FLTK sends drags and releases to the pushed widget.
            bool counts = true;
            std::vector<Step_State> got, want;
            for (const Step &st : g.steps) {
              const int dx = st.where == drawing  ? 78
                             : st.where == corner ? 1
                                                  : -10;
              const int dy = st.where == corner ? 1 : 18;
              s.send(st.event, dx, dy);
              got.push_back({s.btn->value(), s.btn->callbacks - callbacks,
                             s.behind->pushes - pushes});
            }
            for (const Step &st : g.steps) {
              const bool in =
                  shaped ? st.where == drawing : st.where != outside;
              ref.send(st.event, in);
              want.push_back({ref.btn->value(), ref.callbacks - ref_callbacks,
                              ref.behind->pushes - ref_pushes});
              if (st.event != FL_PUSH) counts = in;
              if (st.event == FL_PUSH && !in) counts = false;
            }
            EXPECT_EQ(got, want);
            // The outcome, independently of FLTK: a gesture that ends in
            // the button after a press taken there is a click.
            const int after = !counts                         ? before
                              : kind.type == FL_TOGGLE_BUTTON ? !before
                              : kind.type == FL_RADIO_BUTTON  ? 1
                                                              : before;
            EXPECT_EQ(s.btn->value(), after);
            EXPECT_EQ(Fl::pushed(), nullptr);
            reference_callbacks += ref.callbacks - ref_callbacks;
          }
  }
  EXPECT_GT(reference_callbacks, 0);  // the reference did call back
}

// ---------------------------------------------------------------- hover

TEST_F(ButtonHover, WithoutAFocusFaceMovesNeverRedraw) {
  for (bool shaped : {true, false}) {
    SCOPED_TRACE(shaped ? "shaped" : "unshaped");
    s.rebuild();
    s.faces(pill(kUp), pill(kDown));
    s.btn->shaped(shaped);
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
}

TEST_F(ButtonHover, TheFocusFaceFollowsThePointerOnTheDrawing) {
  s.faces(pill(kUp), "", pill(kFocus));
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

TEST_F(ButtonHover, EnteringStraightOntoTheDrawingHovers) {
  s.faces(pill(kUp), "", pill(kFocus));
  s.show();
  s.send(FL_MOVE, -10, -10);
  s.send(FL_MOVE, 78, 18);  // the first point on the button
  EXPECT_EQ(s.redraws, 1);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kFocus));
}

TEST_F(ButtonHover, AnUnshapedButtonHoversOverItsWholeRectangle) {
  s.faces(holed(kUp), "", holed(kFocus));
  s.btn->shaped(false);
  s.show();
  s.send(FL_MOVE, -10, -10);
  EXPECT_EQ(s.redraws, 0);
  s.send(FL_MOVE, 1, 1);  // enters on a transparent corner
  EXPECT_EQ(s.redraws, 1);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kFocus));
  s.send(FL_MOVE, 80, 18);   // the hole
  s.send(FL_MOVE, 158, 20);  // right strip
  s.send(FL_MOVE, 78, 38);   // bottom strip
  s.send(FL_MOVE, 30, 18);   // the drawing
  EXPECT_EQ(s.redraws, 1);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kFocus));
  s.send(FL_MOVE, 78, 42);  // leaves the button
  EXPECT_EQ(s.redraws, 2);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kUp));
}

TEST_F(ButtonHover, TheDownFaceWinsWhilePressed) {
  s.faces(pill(kUp), pill(kDown), pill(kFocus));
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

TEST_F(ButtonHover, HoverFollowsTheUpFaceAlsoWhileDown) {
  s.faces(pill(kUp), slab(kDown), pill(kFocus));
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

TEST_F(ButtonHover, NoUpFaceMeansNoHover) {
  s.faces("", "", pill(kFocus));
  s.show();
  s.send(FL_MOVE, -10, -10);
  s.send(FL_MOVE, 70, 18);
  s.send(FL_MOVE, 78, 18);
  EXPECT_EQ(s.redraws, 0);
  EXPECT_TRUE(shows(s.shot(), 30, 18, kBox));
}

// ---------------------------------------------------------------- drawing

TEST_F(ButtonDrawing, FaceInsetByThreePixelsOverTheFlatBoxWithTheLabelOnTop) {
  struct Case {
    const char *what;
    int value;
    Rgb face, strip;
  } cases[] = {{"up", 0, kUp, kBox}, {"down", 1, kDown, kSelection}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    s.rebuild("Go");
    s.faces(slab(kUp), slab(kDown));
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

TEST_F(ButtonDrawing, AFaceIsPreparedForTheButtonWhenSet) {
  vantrel::Fl_SVG_Image *up = image(pill(kUp));
  vantrel::Fl_SVG_Image *down = image(pill(kDown));
  s.btn->up_image(up);
  s.btn->down_image(down);
  EXPECT_EQ(s.btn->image(), up);
  EXPECT_EQ(s.btn->down_image(), down);
  for (vantrel::Fl_SVG_Image *img : {up, down}) {
    EXPECT_EQ(img->w(), 160);
    EXPECT_EQ(img->h(), 40);
  }
  EXPECT_EQ(up->bgcolor(), color_of(kBox));
  EXPECT_EQ(down->bgcolor(), color_of(kSelection));
  s.show();
  EXPECT_EQ(up->w(), 157);
  EXPECT_EQ(up->h(), 37);
}

TEST_F(ButtonDrawing, AButtonWithoutFacesDrawsItsBoxAndLabel) {
  s.btn->label("Go");
  s.show();
  const vt::Capture shot = s.shot();
  EXPECT_TRUE(shows(shot, 2, 2, kBox));
  EXPECT_TRUE(shows(shot, 158, 38, kBox));
  int dark = 0;  // black text over the blue box
  for (int y = 8; y < 32; ++y)
    for (int x = 60; x < 100; ++x) dark += shot.at(x, y)[2] < 100;
  EXPECT_GT(dark, 10);
}

TEST_F(ButtonDrawing, AHiddenButtonDrawsNothing) {
  s.btn->label("Go");
  s.faces(slab(kUp));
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

TEST_F(ButtonDrawing, TheHighlightFaceIsKeptButNeverShown) {
  vantrel::Fl_SVG_Image *hl = image(slab(kHighlight));
  s.faces(slab(kUp), slab(kDown), slab(kFocus));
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

// ---------------------------------------------------------------- flattening

// What a 160 x 40 button must show with the face made from doc drawn over a
// box of colour bg: a separate image of the document, flattened onto bg,
// over an offscreen filled with bg.
vt::Capture flattened(const std::string &doc, Rgb bg) {
  vantrel::Fl_SVG_Image ref(doc.data(), doc.size(), 157, 37, color_of(bg));
  return vt::capture(
      160, 40, [&] { ref.draw(0, 0, 157, 37, 0, 0); }, static_cast<uchar>(bg.r),
      static_cast<uchar>(bg.g), static_cast<uchar>(bg.b));
}

// Whether two captures of the same size hold the same pixels.
::testing::AssertionResult same(const vt::Capture &got,
                                const vt::Capture &want) {
  int differ = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x) {
      const unsigned char *p = want.at(x, y);
      if (got.is(x, y, p[0], p[1], p[2])) continue;
      if (differ++ == 0) {
        first_x = x;
        first_y = y;
      }
    }
  if (differ == 0) return ::testing::AssertionSuccess();
  const unsigned char *g = got.at(first_x, first_y);
  const unsigned char *w = want.at(first_x, first_y);
  return ::testing::AssertionFailure()
         << differ << " pixels differ, the first at (" << first_x << ", "
         << first_y << "): " << int(g[0]) << "," << int(g[1]) << ","
         << int(g[2]) << ", want " << int(w[0]) << "," << int(w[1]) << ","
         << int(w[2]);
}

TEST_F(ButtonFlattening, TheSoftFaceShowsTheColourUnderIt) {
  // Guards the tests below: most pixels of the face mix its colour with the
  // one it is flattened onto, so a face flattened onto the wrong colour
  // shows.
  const vt::Capture on_box = flattened(soft(kUp), kBox);
  const vt::Capture on_selection = flattened(soft(kUp), kSelection);
  int mixed = 0;
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 157; ++x) {
      const unsigned char *p = on_box.at(x, y);
      mixed += !on_box.is(x, y, kBox.r, kBox.g, kBox.b) &&
               !on_box.is(x, y, kUp.r, kUp.g, kUp.b) &&
               !on_selection.is(x, y, p[0], p[1], p[2]);
    }
  EXPECT_GT(mixed, 157 * 37 / 2);
}

// A press gives a button keyboard focus, and the focus frame would cover
// the face's edge: the buttons that are pressed below do not take focus.

TEST_F(ButtonFlattening, EachFaceIsFlattenedOntoTheBoxItIsDrawnOver) {
  s.faces(soft(kUp), soft(kDown), soft(kFocus));
  s.btn->clear_visible_focus();
  s.show();
  EXPECT_TRUE(same(s.screen(), flattened(soft(kUp), kBox)));
  s.send(FL_MOVE, -10, -10);
  s.send(FL_MOVE, 30, 18);
  EXPECT_TRUE(same(s.screen(), flattened(soft(kFocus), kBox)));
  s.send(FL_PUSH, 30, 18);
  ASSERT_EQ(s.btn->value(), 1);
  EXPECT_TRUE(same(s.screen(), flattened(soft(kDown), kSelection)));
  s.send(FL_RELEASE, 30, 18);
  EXPECT_EQ(s.btn->callbacks, 1);
  EXPECT_TRUE(same(s.screen(), flattened(soft(kFocus), kBox)));
  s.send(FL_MOVE, -10, -10);
  EXPECT_TRUE(same(s.screen(), flattened(soft(kUp), kBox)));
}

TEST_F(ButtonFlattening, AFaceShownBothUpAndDownFollowsTheBox) {
  struct Case {
    const char *what;
    bool shared;  // the same image as up and down face, else no down face
  } cases[] = {{"one image as the up and the down face", true},
               {"no down face: the up face stands in", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    s.rebuild();
    vantrel::Fl_SVG_Image *img = image(soft(kUp));
    s.btn->up_image(img);
    if (c.shared) s.btn->down_image(img);
    s.btn->clear_visible_focus();
    s.show();
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(same(s.screen(), flattened(soft(kUp), kBox)));
      s.send(FL_PUSH, 30, 18);
      ASSERT_EQ(s.btn->value(), 1);
      EXPECT_TRUE(same(s.screen(), flattened(soft(kUp), kSelection)));
      s.send(FL_RELEASE, 30, 18);
      EXPECT_EQ(s.btn->callbacks, round + 1);
    }
  }
}

TEST_F(ButtonFlattening, ColoursChangedAfterTheFacesWereSetCountAtTheNextDraw) {
  const Rgb box2 = {40, 40, 40}, selection2 = {200, 220, 240};
  s.faces(soft(kUp), soft(kDown));
  s.btn->clear_visible_focus();
  s.show();  // renders onto the first colours
  s.btn->color(color_of(box2));
  s.btn->selection_color(color_of(selection2));
  s.btn->redraw();
  EXPECT_TRUE(same(s.screen(), flattened(soft(kUp), box2)));
  s.send(FL_PUSH, 30, 18);
  ASSERT_EQ(s.btn->value(), 1);
  EXPECT_TRUE(same(s.screen(), flattened(soft(kDown), selection2)));
  // Changed again while pressed, before the next draw.
  s.btn->selection_color(color_of(kSelection));
  s.btn->redraw();
  EXPECT_TRUE(same(s.screen(), flattened(soft(kDown), kSelection)));
  s.send(FL_RELEASE, 30, 18);
  EXPECT_TRUE(same(s.screen(), flattened(soft(kUp), box2)));
}

// ---------------------------------------------------------------- inactive

// What a 160 x 40 button must show, inactive, with the face made from doc
// drawn over a box of colour bg: the document flattened onto bg with
// Fl_Image::inactive() applied, over the box as FLTK dims it.
vt::Capture inactive_look(const std::string &doc, Rgb bg) {
  vantrel::Fl_SVG_Image ref(doc.data(), doc.size(), 157, 37, color_of(bg));
  ref.inactive();
  uchar r = 0, g = 0, b = 0;
  Fl::get_color(fl_inactive(color_of(bg)), r, g, b);
  return vt::capture(
      160, 40, [&] { ref.draw(0, 0, 157, 37, 0, 0); }, r, g, b);
}

// Reaches Fl_Button's own drawing.
class PlainButton : public Fl_Button {
public:
  using Fl_Button::Fl_Button;
  void paint() { Fl_Button::draw(); }
};

TEST_F(ButtonInactive, WithoutFacesTheButtonDrawsAsAFlatFl_Button) {
  // Box, label (dimmed while inactive) and keyboard focus frame.
  ProbeButton svg(0, 0, 160, 40, "Go");
  PlainButton plain(0, 0, 160, 40, "Go");
  plain.box(FL_FLAT_BOX);
  for (Fl_Widget *b :
       {static_cast<Fl_Widget *>(&svg), static_cast<Fl_Widget *>(&plain)}) {
    b->color(color_of(kBox));
    b->labelcolor(FL_BLACK);
  }
  struct Case {
    const char *what;
    bool active, focus, visible_focus;
  } cases[] = {{"active", true, false, true},
               {"inactive", false, false, true},
               {"focused", true, true, true},
               {"focused, focus not shown", true, true, false},
               {"inactive and focused", false, true, true}};
  std::vector<vt::Capture> shots;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fl::visible_focus(c.visible_focus);
    auto draw = [&](Fl_Widget *b, const std::function<void()> &paint) {
      c.active ? b->activate() : b->deactivate();
      Fl::focus(c.focus ? b : nullptr);
      return vt::capture(160, 40, paint);
    };
    const vt::Capture got = draw(&svg, [&] { svg.paint(); });
    const vt::Capture want = draw(&plain, [&] { plain.paint(); });
    EXPECT_TRUE(same(got, want));
    shots.push_back(got);
  }
  Fl::visible_focus(1);
  Fl::focus(nullptr);
  // The states look different, so the comparison above means something.
  EXPECT_FALSE(same(shots[1], shots[0]));  // dimmed
  EXPECT_FALSE(same(shots[2], shots[0]));  // focus frame
  EXPECT_TRUE(same(shots[3], shots[0]));   // no frame without visible focus
}

TEST_F(ButtonInactive, TheFaceLooksInactiveAndSharedImagesKeepTheirLook) {
  vantrel::Fl_SVG_Image *img = image(soft(kUp));
  s.btn->up_image(img);
  ProbeButton other(0, 0, 160, 40);  // another button showing the same face
  other.color(color_of(kBox));
  other.up_image(img);
  s.show();
  s.btn->deactivate();
  EXPECT_TRUE(same(s.screen(), inactive_look(soft(kUp), kBox)));
  EXPECT_TRUE(same(vt::capture(160, 40, [&] { other.paint(); }),
                   flattened(soft(kUp), kBox)));
  s.btn->redraw();  // drawn again inactive after the other button drew
  EXPECT_TRUE(same(s.screen(), inactive_look(soft(kUp), kBox)));
  s.btn->activate();
  EXPECT_TRUE(same(s.screen(), flattened(soft(kUp), kBox)));
  // Inactive through its window.
  s.win->deactivate();
  EXPECT_TRUE(same(s.screen(), inactive_look(soft(kUp), kBox)));
  s.win->activate();
  EXPECT_TRUE(same(s.screen(), flattened(soft(kUp), kBox)));
}

TEST_F(ButtonInactive, TheInactiveFaceFollowsValueColoursAndNewFaces) {
  s.faces(soft(kUp), soft(kDown));
  s.show();
  s.btn->deactivate();
  EXPECT_TRUE(same(s.screen(), inactive_look(soft(kUp), kBox)));
  s.btn->value(1);
  EXPECT_TRUE(same(s.screen(), inactive_look(soft(kDown), kSelection)));
  const Rgb selection2 = {200, 220, 240};
  s.btn->selection_color(color_of(selection2));
  s.btn->redraw();
  EXPECT_TRUE(same(s.screen(), inactive_look(soft(kDown), selection2)));
  const vantrel::Fl_SVG_Image *replaced = s.btn->down_image();
  s.btn->down_image(image(soft(kFocus)));
  delete replaced;  // handed back by the setter
  s.btn->redraw();
  EXPECT_TRUE(same(s.screen(), inactive_look(soft(kFocus), selection2)));
  s.btn->value(0);
  EXPECT_TRUE(same(s.screen(), inactive_look(soft(kUp), kBox)));
}

TEST_F(ButtonInactive, TheFocusFrameIsDrawnOverTheFace) {
  s.faces(slab(kUp));
  s.show();
  const vt::Capture plain = s.shot();
  Fl::focus(s.btn);
  const vt::Capture focused = s.shot();
  Fl::focus(nullptr);
  int border = 0, inside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 160; ++x) {
      const unsigned char *p = plain.at(x, y);
      if (focused.is(x, y, p[0], p[1], p[2])) continue;
      // FLTK's frame: fl_rect() of the button's width and height less 1.
      (x == 0 || y == 0 || x == 158 || y == 38 ? border : inside)++;
    }
  EXPECT_GT(border, 150);
  EXPECT_EQ(inside, 0);
}

// ---------------------------------------------------------------- ownership

// Records its own deletion.
class TrackedImage : public vantrel::Fl_SVG_Image {
  int *deaths_;

public:
  TrackedImage(const std::string &doc, int *deaths)
      : vantrel::Fl_SVG_Image(doc.data(), doc.size(), 0, 0,
                              FL_BACKGROUND_COLOR),
        deaths_(deaths) {}
  ~TrackedImage() override { ++*deaths_; }
};

// Whether the image still renders its drawing (used after a button let go).
bool still_draws(vantrel::Fl_SVG_Image *img, Rgb c) {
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

// The real pointer, moved with xdotool to points relative to the button.
class Pointer {
  int rx_ = 0, ry_ = 0;  // the button's top left corner on the screen

public:
  explicit Pointer(const Scene &s) {
    Window child;
    XTranslateCoordinates(fl_display, fl_xid(s.win.get()),
                          RootWindow(fl_display, fl_screen), s.btn->x(),
                          s.btn->y(), &rx_, &ry_, &child);
  }
  ~Pointer() { run("mousemove 1279 0"); }  // out of the next window's way
  static bool run(const std::string &args) {
    const std::string cmd = "xdotool " + args;
    return std::system(cmd.c_str()) == 0;
  }
  bool move(int dx, int dy) const {
    return run("mousemove " + std::to_string(rx_ + dx) + " " +
               std::to_string(ry_ + dy));
  }
};

TEST_F(ButtonPointer, RealClicksFollowTheOutline) {
  s.faces(pill(kUp), pill(kDown), pill(kFocus));
  s.show();
  Pointer pointer(s);

  ASSERT_TRUE(pointer.move(1, 1));  // a transparent corner
  ASSERT_TRUE(Pointer::run("click 1"));
  ASSERT_TRUE(pump_until([&] { return s.behind->pushes == 1; }));
  EXPECT_EQ(s.btn->callbacks, 0);

  ASSERT_TRUE(pointer.move(78, 18));  // hovering over the drawing
  ASSERT_TRUE(pump_until([&] { return shows(s.screen(), 30, 18, kFocus); }));

  ASSERT_TRUE(Pointer::run("mousedown 1"));
  ASSERT_TRUE(pump_until([&] { return shows(s.screen(), 30, 18, kDown); }));
  EXPECT_EQ(s.btn->value(), 1);
  ASSERT_TRUE(Pointer::run("mouseup 1"));
  ASSERT_TRUE(pump_until([&] { return s.btn->callbacks == 1; }));
  EXPECT_EQ(s.behind->pushes, 1);
  EXPECT_EQ(s.btn->value(), 0);
  EXPECT_TRUE(shows(s.screen(), 30, 18, kFocus));
}

TEST_F(ButtonPointer, AToggleKeepsItsValueOffItsDrawing) {
  s.faces(pill(kUp), pill(kDown));
  s.btn->type(FL_TOGGLE_BUTTON);
  s.btn->value(1);
  s.show();
  Pointer pointer(s);

  // A click on a transparent corner goes to the widget behind.
  ASSERT_TRUE(pointer.move(1, 1));
  ASSERT_TRUE(Pointer::run("click 1"));
  ASSERT_TRUE(pump_until([&] { return s.behind->releases == 1; }));
  EXPECT_EQ(s.btn->value(), 1);
  EXPECT_TRUE(shows(s.screen(), 30, 18, kDown));

  // Pressed on the drawing the toggle goes up; dragged off onto the corner
  // it is down again, and letting go there leaves it down, unannounced.
  ASSERT_TRUE(pointer.move(78, 18));
  ASSERT_TRUE(Pointer::run("mousedown 1"));
  // Let go whatever fails, so that the next test finds the button up.
  struct Let_Go {
    bool down = true;
    ~Let_Go() {
      if (down) Pointer::run("mouseup 1");
    }
  } let_go;
  ASSERT_TRUE(pump_until([&] { return s.btn->value() == 0; }));
  ASSERT_TRUE(pump_until([&] { return shows(s.screen(), 30, 18, kUp); }));
  ASSERT_TRUE(pointer.move(1, 1));
  ASSERT_TRUE(pump_until([&] { return s.btn->value() == 1; }));
  ASSERT_TRUE(pump_until([&] { return shows(s.screen(), 30, 18, kDown); }));
  let_go.down = false;
  ASSERT_TRUE(Pointer::run("mouseup 1"));
  ASSERT_TRUE(pump_until([&] { return Fl::pushed() == nullptr; }));
  EXPECT_EQ(s.btn->value(), 1);
  EXPECT_EQ(s.btn->callbacks, 0);

  // A click on the drawing toggles it, once.
  ASSERT_TRUE(pointer.move(78, 18));
  ASSERT_TRUE(Pointer::run("click 1"));
  ASSERT_TRUE(pump_until([&] { return s.btn->callbacks == 1; }));
  EXPECT_EQ(s.btn->value(), 0);
  EXPECT_EQ(s.behind->pushes, 1);
}

TEST_F(ButtonPointer, RealClicksOnAShapedAndAnUnshapedButton) {
  for (bool shaped : {true, false}) {
    SCOPED_TRACE(shaped ? "shaped" : "unshaped");
    s.rebuild();
    s.faces(holed(kUp), holed(kDown), holed(kFocus));
    s.btn->shaped(shaped);
    s.show();
    Pointer pointer(s);
    for (const HoledPoint &h : kHoledPoints) {
      SCOPED_TRACE(h.p.what);
      const bool taken = shaped ? h.on_drawing : h.in_button;
      const int callbacks = s.btn->callbacks, pushes = s.behind->pushes;
      // The button hovers where it would take a press. Waiting for that
      // also keeps the move from reaching FLTK together with the press, as
      // a drag of whichever widget took it.
      ASSERT_TRUE(pointer.move(h.p.x, h.p.y));
      EXPECT_TRUE(pump_until(
          [&] { return shows(s.screen(), 30, 18, taken ? kFocus : kUp); }));
      ASSERT_TRUE(Pointer::run("mousedown 1"));
      ASSERT_TRUE(pump_until(
          [&] { return s.btn->value() == 1 || s.behind->pushes > pushes; }));
      EXPECT_EQ(s.btn->value(), taken ? 1 : 0);
      // Pressed, the down face shows; where the press went to the widget
      // behind, the button does not hover either.
      EXPECT_TRUE(shows(s.screen(), 30, 18, taken ? kDown : kUp));
      ASSERT_TRUE(Pointer::run("mouseup 1"));
      const int releases = s.behind->releases;
      ASSERT_TRUE(pump_until([&] {
        return s.btn->callbacks > callbacks || s.behind->releases > releases;
      }));
      EXPECT_EQ(s.btn->callbacks - callbacks, taken ? 1 : 0);
      EXPECT_EQ(s.behind->pushes - pushes, taken ? 0 : 1);
      EXPECT_EQ(s.btn->value(), 0);
    }
  }
}

}  // namespace
