//
// What a skin sets in FLTK beyond its box types.
//

#include "skin/fltk_look.H"

#include "color_value.H"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantrel {

namespace {

// The colours FLTK had before apply_fltk_look().
struct Saved_Look {
  bool saved = false;
  Fl_Color tooltip = 0, tooltip_text = 0;
  Fl_Color icon = 0, icon_label = 0;
  // The colour map as it was, so that applying again (after a scheme
  // reload) maps the basic colours from what they were, not twice.
  unsigned colors[256] = {};
};
Saved_Look saved_look;

// Up to max colours "#rrggbb" separated by spaces; how many were read
// (0 when the text holds anything else).
int parse_colors(const std::string &text, unsigned *out, int max) {
  int n = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    if (n == max || text[i] != '#' || i + 7 > text.size()) return 0;
    const std::string hex = text.substr(i + 1, 6);
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return 0;
    out[n++] = unsigned(std::strtoul(hex.c_str(), nullptr, 16)) << 8;
    i += 7;
    if (i < text.size() && text[i] != ' ') return 0;
  }
  return n;
}

const std::string *attribute(const Attributes &root, const char *name) {
  const auto found = root.find(name);
  return found == root.end() ? nullptr : &found->second;
}

void set_rgb(Fl_Color i, unsigned rgb) {
  Fl::set_color(i, uchar(rgb >> 24), uchar(rgb >> 16), uchar(rgb >> 8));
}

unsigned mix(unsigned a, unsigned b, double t) {
  unsigned out = 0;
  for (int shift = 24; shift >= 8; shift -= 8) {
    const double va = (a >> shift) & 255, vb = (b >> shift) & 255;
    out |= unsigned(std::lround(va + (vb - va) * t)) << shift;
  }
  return out;
}

// FLTK's ramp: 24 greys, FL_GRAY (index 17 of it) the background. Below
// it the ramp falls along a square root, so that FL_DARK1 to FL_DARK3 (the
// tracks, grooves and shadows FLTK draws in code) stand apart from the
// background; above it, it rises linearly to top.
void set_ramp(unsigned bottom, unsigned top) {
  const unsigned bg = rgb_of(FL_BACKGROUND_COLOR);
  const int gray = FL_GRAY - FL_GRAY_RAMP;
  const int last = FL_NUM_GRAY - 1;
  for (int i = 0; i < FL_NUM_GRAY; ++i) {
    const unsigned v = i <= gray
                           ? mix(bg, bottom, std::sqrt(double(gray - i) / gray))
                           : mix(bg, top, double(i - gray) / (last - gray));
    set_rgb(Fl_Color(FL_GRAY_RAMP + i), v);
  }
}

double channel(unsigned v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// HSL to 0xRRGGBB00.
unsigned from_hsl(double h, double s, double l) {
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  const auto hue = [p, q](double t) {
    t -= std::floor(t);
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  const auto byte = [](double v) {
    return unsigned(std::lround(std::min(1.0, std::max(0.0, v)) * 255));
  };
  return byte(hue(h + 1.0 / 3)) << 24 | byte(hue(h)) << 16 |
         byte(hue(h - 1.0 / 3)) << 8;
}

void to_hsl(unsigned rgb, double &h, double &s, double &l) {
  const double r = ((rgb >> 24) & 255) / 255.0, g = ((rgb >> 16) & 255) / 255.0,
               b = ((rgb >> 8) & 255) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  l = (mx + mn) / 2;
  h = s = 0;
  if (mx == mn) return;
  const double d = mx - mn;
  s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r)
    h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  h /= 6;
}

// The indices a dark skin maps: the basic colours 1 to 6 (FL_RED to
// FL_CYAN in FLTK's default map), the free ones up to FL_SELECTION_COLOR,
// and the colour cube (FL_BLACK, FL_WHITE, FL_DARK_RED and the others).
bool mapped_index(int i) {
  return (i >= 1 && i <= 6) || (i >= 9 && i <= 14) || i >= int(FL_COLOR_CUBE);
}

}  // namespace

std::vector<std::pair<Fl_Boxtype, const char *>> scheme_box_aliases() {
  return {
      {FL_PLASTIC_UP_BOX, "up-box"},
      {FL_PLASTIC_DOWN_BOX, "down-box"},
      {FL_PLASTIC_UP_FRAME, "up-frame"},
      {FL_PLASTIC_DOWN_FRAME, "down-frame"},
      {FL_PLASTIC_THIN_UP_BOX, "thin-up-box"},
      {FL_PLASTIC_THIN_DOWN_BOX, "thin-down-box"},
      {FL_PLASTIC_ROUND_UP_BOX, "round-up-box"},
      {FL_PLASTIC_ROUND_DOWN_BOX, "round-down-box"},
      {FL_GTK_UP_BOX, "up-box"},
      {FL_GTK_DOWN_BOX, "down-box"},
      {FL_GTK_UP_FRAME, "up-frame"},
      {FL_GTK_DOWN_FRAME, "down-frame"},
      {FL_GTK_THIN_UP_BOX, "thin-up-box"},
      {FL_GTK_THIN_DOWN_BOX, "thin-down-box"},
      {FL_GTK_THIN_UP_FRAME, "thin-up-frame"},
      {FL_GTK_THIN_DOWN_FRAME, "thin-down-frame"},
      {FL_GTK_ROUND_UP_BOX, "round-up-box"},
      {FL_GTK_ROUND_DOWN_BOX, "round-down-box"},
      {FL_GLEAM_UP_BOX, "up-box"},
      {FL_GLEAM_DOWN_BOX, "down-box"},
      {FL_GLEAM_UP_FRAME, "up-frame"},
      {FL_GLEAM_DOWN_FRAME, "down-frame"},
      {FL_GLEAM_THIN_UP_BOX, "thin-up-box"},
      {FL_GLEAM_THIN_DOWN_BOX, "thin-down-box"},
      {FL_GLEAM_ROUND_UP_BOX, "round-up-box"},
      {FL_GLEAM_ROUND_DOWN_BOX, "round-down-box"},
  };
}

double relative_luminance(unsigned rgb) {
  return 0.2126 * channel((rgb >> 24) & 255) +
         0.7152 * channel((rgb >> 16) & 255) +
         0.0722 * channel((rgb >> 8) & 255);
}

double contrast_ratio(unsigned a, unsigned b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

unsigned basic_color_map(unsigned rgb, unsigned fg, unsigned bg2, unsigned bg) {
  // In contrast space (luminance + 0.05) black (0.05) goes to fg, white
  // (1.05) to bg2, log-linearly between them.
  const double c = relative_luminance(rgb) + 0.05;
  const double c_black = relative_luminance(fg) + 0.05;
  const double c_white = relative_luminance(bg2) + 0.05;
  const double t = std::log(c / 0.05) / std::log(1.05 / 0.05);
  double target =
      std::exp(std::log(c_black) + t * (std::log(c_white) - std::log(c_black)));
  // The colours a light program writes text in (at least 3.4:1 against
  // white) keep at least 4.5:1 against bg2 and bg.
  const double c_behind = std::max(c_white, relative_luminance(bg) + 0.05);
  if (t < 0.6) target = std::max(target, 4.6 * c_behind);
  double h, s, l;
  to_hsl(rgb, h, s, l);
  if (s == 0) {
    // A grey: between fg and bg2 themselves, so that black is fg exactly.
    if (rgb == 0) return fg;
    if (rgb == 0xffffff00u) return bg2;
  }
  // The lightness of the same hue and saturation with that luminance
  // (luminance grows with lightness).
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    const double mid = (lo + hi) / 2;
    if (relative_luminance(from_hsl(h, s, mid)) + 0.05 < target)
      lo = mid;
    else
      hi = mid;
  }
  return from_hsl(h, s, (lo + hi) / 2);
}

void apply_fltk_look(const Attributes &root) {
  if (!saved_look.saved) {
    saved_look.tooltip = Fl_Tooltip::color();
    saved_look.tooltip_text = Fl_Tooltip::textcolor();
    if (Fl_Widget *icon = fl_message_icon()) {
      saved_look.icon = icon->color();
      saved_look.icon_label = icon->labelcolor();
    }
    for (int i = 0; i < 256; ++i) saved_look.colors[i] = rgb_of(Fl_Color(i));
    saved_look.saved = true;
  }
  unsigned colors[2];
  if (const std::string *ramp = attribute(root, "data-ramp"))
    if (parse_colors(*ramp, colors, 2) == 2) set_ramp(colors[0], colors[1]);

  if (const std::string *map = attribute(root, "data-map-basic-colors")) {
    if (*map == "true") {
      const unsigned fg = rgb_of(FL_FOREGROUND_COLOR);
      const unsigned bg2 = rgb_of(FL_BACKGROUND2_COLOR);
      const unsigned bg = rgb_of(FL_BACKGROUND_COLOR);
      for (int i = 0; i < 256; ++i)
        if (mapped_index(i))
          set_rgb(Fl_Color(i),
                  basic_color_map(saved_look.colors[i], fg, bg2, bg));
    }
  }

  // FLTK's menus highlight with the top of the grey ramp when they judge
  // the selection colour too close to the menu's own (fl_contrast()):
  // there the ramp's top becomes the selection colour.
  const Fl_Color top = Fl_Color(FL_GRAY_RAMP + FL_NUM_GRAY - 1);
  if (fl_contrast(FL_SELECTION_COLOR, FL_BACKGROUND_COLOR) !=
      FL_SELECTION_COLOR)
    set_rgb(top, rgb_of(FL_SELECTION_COLOR));

  if (const std::string *tip = attribute(root, "data-tooltip")) {
    if (parse_colors(*tip, colors, 2) == 2) {
      Fl_Tooltip::color(fl_rgb_color(uchar(colors[0] >> 24),
                                     uchar(colors[0] >> 16),
                                     uchar(colors[0] >> 8)));
      Fl_Tooltip::textcolor(fl_rgb_color(uchar(colors[1] >> 24),
                                         uchar(colors[1] >> 16),
                                         uchar(colors[1] >> 8)));
    }
  }
  // The icon of fl_message() and the others: a field's colour, the mark
  // in the selection colour where it stands out from the field, else in
  // the text colour.
  if (Fl_Widget *icon = fl_message_icon()) {
    icon->color(FL_BACKGROUND2_COLOR);
    const bool stands_out = contrast_ratio(rgb_of(FL_SELECTION_COLOR),
                                           rgb_of(FL_BACKGROUND2_COLOR)) >= 3;
    icon->labelcolor(stands_out ? FL_SELECTION_COLOR : FL_FOREGROUND_COLOR);
  }
}

void restore_fltk_look() {
  if (!saved_look.saved) return;
  Fl_Tooltip::color(saved_look.tooltip);
  Fl_Tooltip::textcolor(saved_look.tooltip_text);
  if (Fl_Widget *icon = fl_message_icon()) {
    icon->color(saved_look.icon);
    icon->labelcolor(saved_look.icon_label);
  }
  saved_look = Saved_Look();
}

namespace {

// The window being drawn, or null: Fl_Window::current() outlives the
// window it names, so it is trusted only while that window is shown.
Fl_Window *window_drawn() {
  Fl_Window *win = Fl_Window::current();
  Fl_Window *shown = Fl::first_window();
  while (shown && shown != win) shown = Fl::next_window(shown);
  return shown;
}

}  // namespace

void reach_window_edges(int type, int &x, int y, int &w, int h, int corner,
                        int bar_height) {
  if (type != FL_UP_BOX && type != FL_THIN_UP_BOX) return;
  Fl_Window *win = window_drawn();
  if (!win || x != 0 || w != win->w() || h > bar_height || h >= win->h() ||
      y < 0 || corner <= 0)
    return;
  x -= corner;
  w += 2 * corner;
}

namespace {

bool frame_type(Fl_Boxtype b) {
  switch (b) {
  case FL_NO_BOX:
  case FL_UP_FRAME:
  case FL_DOWN_FRAME:
  case FL_THIN_UP_FRAME:
  case FL_THIN_DOWN_FRAME:
  case FL_ENGRAVED_FRAME:
  case FL_EMBOSSED_FRAME:
  case FL_BORDER_FRAME:
  case _FL_SHADOW_FRAME:
  case _FL_ROUNDED_FRAME:
  case _FL_OVAL_FRAME: return true;
  default: return false;
  }
}

// The damaged widget among g's descendants (not in subwindows) that has
// exactly x, y, w, h.
Fl_Widget *damaged_widget_at(Fl_Group &g, int x, int y, int w, int h) {
  for (int i = 0; i < g.children(); ++i) {
    Fl_Widget *c = g.child(i);
    if (!c->visible() || !c->damage()) continue;
    if (c->x() == x && c->y() == y && c->w() == w && c->h() == h) return c;
    Fl_Group *sub = c->as_group();
    if (sub && !sub->as_window())
      if (Fl_Widget *found = damaged_widget_at(*sub, x, y, w, h)) return found;
  }
  return nullptr;
}

}  // namespace

void fill_under_widget_box(int type, int x, int y, int w, int h) {
  Fl_Window *win = window_drawn();
  // A window drawn whole has painted what is behind every widget.
  if (!win || (win->damage() & FL_DAMAGE_ALL) || type == FL_FLAT_BOX) return;
  Fl_Widget *widget = damaged_widget_at(*win, x, y, w, h);
  if (!widget) return;
  for (Fl_Group *p = widget->parent(); p; p = p->parent()) {
    if (frame_type(p->box())) continue;
    if (p->box() != FL_FLAT_BOX) return;
    fl_color(p->color());
    fl_rectf(x, y, w, h);
    return;
  }
}

void fill_under_window_box(int type, int x, int y, int w, int h) {
  Fl_Window *win = window_drawn();
  if (!win || int(win->box()) != type || x != 0 || y != 0 || w != win->w() ||
      h != win->h())
    return;
  const Fl_Group *parent = win->parent();
  fl_color(parent ? parent->color() : FL_BACKGROUND_COLOR);
  fl_rectf(x, y, w, h);
}

Fl_Color groove_color(int type, int w, int h, Fl_Color c) {
  if (type != FL_THIN_DOWN_BOX ||
      (c != FL_FOREGROUND_COLOR && c != FL_INACTIVE_COLOR))
    return c;
  // FLTK's groove: 4 units across, longer along the slider.
  if (!((w == 4 && h > 4) || (h == 4 && w > 4))) return c;
  const unsigned bg = rgb_of(FL_BACKGROUND_COLOR);
  const unsigned fg = rgb_of(FL_FOREGROUND_COLOR);
  // A little above 3:1, so that the box's antialiased edges keep it.
  unsigned grey = fg;
  for (int step = 1; step <= 20; ++step) {
    grey = mix(bg, fg, step / 20.0);
    if (contrast_ratio(grey, bg) >= 3.3) break;
  }
  return fl_rgb_color(uchar(grey >> 24), uchar(grey >> 16), uchar(grey >> 8));
}

}  // namespace vantrel
