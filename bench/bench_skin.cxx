//
// Skins: redrawing a window of 200 skinned widgets against the same window
// in FLTK's gtk+ scheme (boxes drawn in code); the first draw, when every
// raster is rendered; the memory the rasters take; resizing a window of a
// browser, an input, buttons and a scroll area; a new size of a large box.
//

#include "bench_support.H"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <Fl_SVG_Skin.H>

#include "document/parsed_cache.H"
#include "skin/box_cache.H"
#if VANTREL_BENCH_DEMO
#include "viewer.H"
#endif

#include <cstdlib>
#include <functional>
#include <memory>

using vantrel::Fl_SVG_Skin;

namespace {

// 200 widgets of ten kinds, 10 columns by 20 rows, some in colours of
// their own, some pressed or inactive.
Fl_Double_Window *make_window() {
  Fl_Double_Window *win = new Fl_Double_Window(960, 600, "skins");
  for (int i = 0; i < 200; ++i) {
    const int X = 5 + (i % 10) * 95, Y = 5 + (i / 10) * 29;
    const int W = 88 + (i % 3) * 2, H = 24;
    Fl_Widget *w = nullptr;
    switch (i % 10) {
    case 0: w = new Fl_Button(X, Y, W, H, "Button"); break;
    case 1: w = new Fl_Input(X, Y, W, H); break;
    case 2: w = new Fl_Check_Button(X, Y, W, H, "Check"); break;
    case 3: w = new Fl_Round_Button(X, Y, W, H, "Radio"); break;
    case 4: w = new Fl_Light_Button(X, Y, W, H, "Light"); break;
    case 5: {
      Fl_Slider *s = new Fl_Slider(X, Y, W, H);
      s->type(FL_HOR_SLIDER);
      s->value(0.3);
      w = s;
      break;
    }
    case 6: {
      Fl_Choice *c = new Fl_Choice(X, Y, W, H);
      c->add("One|Two");
      c->value(0);
      w = c;
      break;
    }
    case 7: w = new Fl_Return_Button(X, Y, W, H, "OK"); break;
    case 8: {
      Fl_Button *b = new Fl_Button(X, Y, W, H, "Toggle");
      b->type(FL_TOGGLE_BUTTON);
      b->value((i / 10) % 2);
      b->selection_color(FL_GREEN);
      w = b;
      break;
    }
    default: w = new Fl_Box(FL_THIN_DOWN_BOX, X, Y, W, H, "Box"); break;
    }
    if (i % 7 == 0) w->color(FL_RED);
    if (i % 11 == 0) w->deactivate();
  }
  win->end();
  return win;
}

void paint(Fl_Double_Window *win) {
  win->redraw();
  Fl::flush();
  XSync(fl_display, False);
}

Fl_Double_Window *shown_window() {
  static Fl_Double_Window *win = [] {
    Fl_Double_Window *w = make_window();
    w->show();
    w->wait_for_expose();
    paint(w);
    return w;
  }();
  return win;
}

// Drops every kept raster and parse: the next paint renders every box and
// parses the skin again, as a program's first paint does.
void forget_everything() {
  const size_t boxes = Fl_SVG_Skin::box_cache_budget();
  Fl_SVG_Skin::box_cache_budget(0);
  Fl_SVG_Skin::box_cache_budget(boxes);
  vantrel::Parsed_Cache &parses = vantrel::Parsed_Cache::shared();
  const size_t budget = parses.budget();
  parses.budget(0);
  parses.budget(budget);
}

// Like vb::run_paired, with the look set up (untimed) before each side;
// first_paint() runs after the subject's setup is drawn, before the clock.
template <class Subject_Setup, class Floor_Setup>
void paired_paints(benchmark::State &state, Subject_Setup subject_setup,
                   Floor_Setup floor_setup, Fl_Double_Window *win,
                   const std::function<void()> &first_paint = nullptr) {
  std::vector<double> ts, tf, ratios;
  bool subject_first = true;
  for (auto _ : state) {
    double s = 0, f = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool run_subject = (turn == 0) == subject_first;
      if (run_subject)
        subject_setup();
      else
        floor_setup();
      // Whatever the setup damaged is drawn before the clock starts.
      Fl::flush();
      XSync(fl_display, False);
      if (run_subject && first_paint) first_paint();
      const double t0 = vb::wall_seconds();
      paint(win);
      (run_subject ? s : f) = vb::wall_seconds() - t0;
    }
    subject_first = !subject_first;
    state.SetIterationTime(s + f);
    ts.push_back(s);
    tf.push_back(f);
    if (f > 0) ratios.push_back(s / f);
  }
  state.counters["subject"] = vb::median(ts);
  state.counters["floor"] = vb::median(tf);
  state.counters["ratio"] = vb::median(ratios);
}

void use_gtk() {
  Fl_SVG_Skin::restore();
  Fl::scheme("gtk+");
}

// Redrawing with every raster kept: against the gtk+ scheme.
void BM_SkinRedraw(benchmark::State &state) {
  if (!vb::display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  Fl_Double_Window *win = shown_window();
  Fl_SVG_Skin skin(Fl_SVG_Skin::Builtin::light);
  const unsigned long before = Fl_SVG_Skin::renders();
  paired_paints(
      state,
      [&] {
        Fl_SVG_Skin::restore();
        Fl::scheme("none");
        skin.apply();
      },
      use_gtk, win);
  // The first paint rendered; later ones found everything kept.
  state.counters["renders"] = double(Fl_SVG_Skin::renders() - before);
  state.counters["cache_bytes"] = double(Fl_SVG_Skin::box_cache_used());
  use_gtk();
  Fl_SVG_Skin::restore();
  Fl::scheme("none");
}

// The first paint of a skin: every raster rendered (a new skin each time,
// so nothing is kept from before), against the gtk+ scheme's paint.
void BM_SkinFirstPaint(benchmark::State &state) {
  if (!vb::display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  Fl_Double_Window *win = shown_window();
  std::unique_ptr<Fl_SVG_Skin> skin;
  double rendered = 0, bytes = 0;
  paired_paints(
      state,
      [&] {
        Fl_SVG_Skin::restore();
        Fl::scheme("none");
        skin.reset(new Fl_SVG_Skin(Fl_SVG_Skin::Builtin::light));
        skin->apply();
      },
      use_gtk, win,
      [&] {
        forget_everything();
        rendered = double(Fl_SVG_Skin::renders());
        bytes = double(Fl_SVG_Skin::box_cache_used());
      });
  state.counters["rasters"] = double(Fl_SVG_Skin::renders()) - rendered;
  state.counters["cache_bytes"] = double(Fl_SVG_Skin::box_cache_used()) - bytes;
  skin.reset();
  Fl::scheme("none");
}

// An 800 x 600 window of a browser, an input, buttons and a scroll area,
// the browser growing with the window.
Fl_Double_Window *resize_window() {
  static Fl_Double_Window *win = [] {
    Fl_Double_Window *w = new Fl_Double_Window(800, 600, "resize");
    Fl_Browser *browser = new Fl_Browser(10, 10, 500, 480);
    for (int i = 0; i < 60; ++i) browser->add("A row of the browser");
    new Fl_Input(10, 500, 500, 26);
    Fl_Scroll *scroll = new Fl_Scroll(520, 10, 270, 480);
    new Fl_Box(FL_UP_BOX, 530, 20, 400, 900, "Content");
    for (int i = 0; i < 8; ++i)
      new Fl_Button(540, 40 + i * 30, 90, 26, "Inside");
    scroll->end();
    for (int i = 0; i < 6; ++i)
      new Fl_Button(10 + i * 100, 540, 90, 26, "Button");
    w->end();
    w->resizable(browser);
    w->show();
    w->wait_for_expose();
    paint(w);
    return w;
  }();
  return win;
}

constexpr int resize_frames = 50;

// One frame of a resize: the new size, drawn.
void resize_to(Fl_Double_Window *win, int frame) {
  win->size(800 + frame * 6, 600 + frame * 4);
  paint(win);
}

// Resizing through 50 sizes: time per frame, skin against gtk+. After it,
// whether every raster of the first paint is still kept (a redraw at the
// first size stores nothing in the box cache).
void BM_SkinResize(benchmark::State &state) {
  if (!vb::display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  Fl_Double_Window *win = resize_window();
  Fl_SVG_Skin skin(Fl_SVG_Skin::Builtin::light);
  std::vector<double> ts, tf, ratios;
  bool subject_first = true;
  const unsigned long renders_before = Fl_SVG_Skin::renders();
  for (auto _ : state) {
    double s = 0, f = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool run_subject = (turn == 0) == subject_first;
      if (run_subject) {
        Fl_SVG_Skin::restore();
        Fl::scheme("none");
        skin.apply();
      } else {
        use_gtk();
      }
      win->size(800, 600);
      paint(win);
      const double t0 = vb::wall_seconds();
      for (int frame = 1; frame <= resize_frames; ++frame)
        resize_to(win, frame);
      (run_subject ? s : f) = (vb::wall_seconds() - t0) / resize_frames;
    }
    subject_first = !subject_first;
    state.SetIterationTime((s + f) * resize_frames);
    ts.push_back(s);
    tf.push_back(f);
    if (f > 0) ratios.push_back(s / f);
  }
  state.counters["subject"] = vb::median(ts);
  state.counters["floor"] = vb::median(tf);
  state.counters["ratio"] = vb::median(ratios);
  // Back at the first size under the skin: every raster still kept.
  Fl_SVG_Skin::restore();
  Fl::scheme("none");
  skin.apply();
  win->size(800, 600);
  paint(win);
  const unsigned long stores = vantrel::Box_Cache::shared().stores();
  paint(win);
  state.counters["small_kept"] =
      vantrel::Box_Cache::shared().stores() == stores ? 1 : 0;
  state.counters["renders"] = double(Fl_SVG_Skin::renders() - renders_before);
  state.counters["cache_bytes"] = double(Fl_SVG_Skin::box_cache_used());
  Fl_SVG_Skin::restore();
  Fl::scheme("none");
}

// A new size of an 800 x 700 box drawn into an offscreen, after the first
// at its element, colour and scale: the skin against FLTK's own box. The
// argument is the box type: a down box (a browser's, an editor's) and
// boxes whose slices change along their edges.
void BM_SkinNewSize(benchmark::State &state) {
  const Fl_Boxtype type = Fl_Boxtype(state.range(0));
  if (!vb::display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  Fl::scheme("none");
  Fl_SVG_Skin skin(Fl_SVG_Skin::Builtin::light);
  Fl_Offscreen off = fl_create_offscreen(820, 720);
  int size = 0;
  // Draws the next size; its time, on the wall clock (the X server's part
  // included).
  const auto draw = [&] {
    const int W = 800 - size % 97, H = 700 - (size / 97) % 89;
    ++size;
    const double t0 = vb::wall_seconds();
    fl_begin_offscreen(off);
    fl_draw_box(type, 0, 0, W, H, FL_BACKGROUND2_COLOR);
    fl_end_offscreen();
    XSync(fl_display, False);
    return vb::wall_seconds() - t0;
  };
  skin.apply();
  draw();  // the element's first render at this colour and scale
  const unsigned long renders = Fl_SVG_Skin::renders();
  std::vector<double> ts, tf, ratios;
  bool subject_first = true;
  for (auto _ : state) {
    double s = 0, f = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool run_subject = (turn == 0) == subject_first;
      if (run_subject) {
        skin.apply();
        s = draw();
      } else {
        Fl_SVG_Skin::restore();
        f = draw();
      }
    }
    subject_first = !subject_first;
    state.SetIterationTime(s + f);
    ts.push_back(s);
    tf.push_back(f);
    if (f > 0) ratios.push_back(s / f);
  }
  state.counters["subject"] = vb::median(ts);
  state.counters["floor"] = vb::median(tf);
  state.counters["ratio"] = vb::median(ratios);
  state.counters["renders"] = double(Fl_SVG_Skin::renders() - renders);
  Fl_SVG_Skin::restore();
  fl_delete_offscreen(off);
}

#if VANTREL_BENCH_DEMO
// The demo's window: its first paint under a new skin (every element
// rendered) and a full redraw (every raster kept), each against the same
// paint under the gtk+ scheme. FLTK_SCALING_FACTOR sets the scale.
Fl_Double_Window *demo_window() {
  static Fl_Double_Window *win = [] {
    Fl_Double_Window *w = make_window();
    w->show();
    w->wait_for_expose();
    paint(w);  // the demo's own images rendered once, untimed
    return w;
  }();
  return win;
}

void BM_SkinDemoFirstPaint(benchmark::State &state) {
  if (!vb::display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  Fl_Double_Window *win = demo_window();
  std::unique_ptr<Fl_SVG_Skin> skin;
  paired_paints(
      state,
      [&] {
        Fl_SVG_Skin::restore();
        Fl::scheme("none");
        skin.reset(new Fl_SVG_Skin(Fl_SVG_Skin::Builtin::light));
        skin->apply();
      },
      use_gtk, win, forget_everything);
  skin.reset();
  Fl::scheme("none");
}

void BM_SkinDemoRedraw(benchmark::State &state) {
  if (!vb::display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  Fl_Double_Window *win = demo_window();
  Fl_SVG_Skin skin(Fl_SVG_Skin::Builtin::light);
  paired_paints(
      state,
      [&] {
        Fl_SVG_Skin::restore();
        Fl::scheme("none");
        skin.apply();
      },
      use_gtk, win);
  Fl_SVG_Skin::restore();
  Fl::scheme("none");
}
#endif

}  // namespace

#if VANTREL_BENCH_DEMO
BENCHMARK(BM_SkinDemoFirstPaint)->Apply(vb::paired_setup)->Iterations(10);
BENCHMARK(BM_SkinDemoRedraw)->Apply(vb::paired_setup)->Iterations(40);
#endif
BENCHMARK(BM_SkinResize)->Apply(vb::paired_setup)->Iterations(6);
BENCHMARK(BM_SkinNewSize)
    ->Apply(vb::paired_setup)
    ->Arg(FL_DOWN_BOX)
    ->Arg(FL_ENGRAVED_BOX)
    ->Arg(FL_SHADOW_BOX)
    ->Arg(FL_ROUND_UP_BOX)
    ->Iterations(200);
BENCHMARK(BM_SkinRedraw)->Apply(vb::paired_setup)->Iterations(40);
BENCHMARK(BM_SkinFirstPaint)->Apply(vb::paired_setup)->Iterations(10);
