//
// Skins: redrawing a window of 200 skinned widgets against the same window
// in FLTK's gtk+ scheme (boxes drawn in code); the first draw, when every
// raster is rendered; the memory the rasters take.
//

#include "bench_support.H"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/x.H>
#include <Fl_SVG_Skin.H>

#include <cstdlib>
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

// Like vb::run_paired, with the look set up (untimed) before each side.
template <class Subject_Setup, class Floor_Setup>
void paired_paints(benchmark::State &state, Subject_Setup subject_setup,
                   Floor_Setup floor_setup, Fl_Double_Window *win) {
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
  state.counters["cache_bytes"] = double(Fl_SVG_Skin::cache_used());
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
        // apply() damages every window: its paint is the one timed.
        skin->apply();
        rendered = double(Fl_SVG_Skin::renders());
        bytes = double(Fl_SVG_Skin::cache_used());
      },
      use_gtk, win);
  state.counters["rasters"] = double(Fl_SVG_Skin::renders()) - rendered;
  state.counters["cache_bytes"] = double(Fl_SVG_Skin::cache_used()) - bytes;
  skin.reset();
  Fl::scheme("none");
}

}  // namespace

BENCHMARK(BM_SkinRedraw)->Apply(vb::paired_setup)->Iterations(40);
BENCHMARK(BM_SkinFirstPaint)->Apply(vb::paired_setup)->Iterations(10);
