//
// libFuzzer target: a skin's bytes, as a user's downloaded skin file gives
// them to Fl_SVG_Skin. The first byte chooses what is done with the rest:
//
//   0, 1  the markup alone, no librsvg: the start-tag scanner, the number
//         parser on every data-slice and data-inset it finds, and the
//         nine-slice arithmetic over those numbers (and over numbers read
//         from the bytes themselves);
//   2, 3  the whole skin: Fl_SVG_Skin from the bytes, applied and restored,
//         and its boxes rendered at a few sizes.
//
// VANTREL_FUZZ_SKIN_MODE=markup (or skin) in the environment runs every
// input in that mode.
//
// What must hold:
// - markup: the scan stops at the end of the root (text after it changes
//   nothing), keeps at most the ids asked for, takes values between one
//   kind of quote; numbers are finite, as many as asked at most, and
//   separators after them change nothing;
// - slices: the pieces of a box tile its raster exactly (every pixel once,
//   nothing outside it), each from a part of the element inside the
//   element;
// - the skin: fail() is set for every standard element it refuses, and
//   for an element the program names with box() and is refused; an
//   element it draws has a box, a slice that fits it, an inset (its own
//   data-inset) that fits it; the root's colours are taken exactly when
//   they are #rgb or #rrggbb, and restore() gives FLTK's boxes and
//   colours back; a rendered box is exactly the size asked for.
//

#include "Fl_SVG_Skin.H"
#include "check.H"
#include "skin/fltk_look.H"
#include "skin/markup.H"
#include "skin/nine_slice.H"
#include "skin/sheet.H"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Image.H>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using fuzz::check;

namespace {

enum class Mode { markup, skin };

// The box types a skin draws, by their elements' ids.
std::vector<std::pair<const char *, Fl_Boxtype>> standard_boxes() {
  return {
      {"up-box", FL_UP_BOX},
      {"down-box", FL_DOWN_BOX},
      {"up-frame", FL_UP_FRAME},
      {"down-frame", FL_DOWN_FRAME},
      {"thin-up-box", FL_THIN_UP_BOX},
      {"thin-down-box", FL_THIN_DOWN_BOX},
      {"thin-up-frame", FL_THIN_UP_FRAME},
      {"thin-down-frame", FL_THIN_DOWN_FRAME},
      {"engraved-box", FL_ENGRAVED_BOX},
      {"embossed-box", FL_EMBOSSED_BOX},
      {"engraved-frame", FL_ENGRAVED_FRAME},
      {"embossed-frame", FL_EMBOSSED_FRAME},
      {"border-box", FL_BORDER_BOX},
      {"border-frame", FL_BORDER_FRAME},
      {"shadow-box", FL_SHADOW_BOX},
      {"shadow-frame", FL_SHADOW_FRAME},
      {"rounded-box", FL_ROUNDED_BOX},
      {"rshadow-box", FL_RSHADOW_BOX},
      {"rounded-frame", FL_ROUNDED_FRAME},
      {"rflat-box", FL_RFLAT_BOX},
      {"round-up-box", FL_ROUND_UP_BOX},
      {"round-down-box", FL_ROUND_DOWN_BOX},
      {"oval-box", FL_OVAL_BOX},
      {"oshadow-box", FL_OSHADOW_BOX},
      {"oval-frame", FL_OVAL_FRAME},
      {"oflat-box", FL_OFLAT_BOX},
      {"flat-box", FL_FLAT_BOX},
  };
}

bool same(const vantrel::Markup &a, const vantrel::Markup &b) {
  return a.root == b.root && a.by_id == b.by_id &&
         a.well_formed == b.well_formed;
}

// The numbers of an attribute, checked against what the parser promises.
int numbers_of(const std::string &text, double *out, int max) {
  const int n = vantrel::parse_numbers(text, out, max);
  check(n >= 0 && n <= max);
  for (int i = 0; i < n; ++i) check(std::isfinite(out[i]));
  // The parser reads a C string: it ends at a NUL (where librsvg's parse of
  // the document ends too, so a skin never gets that far).
  if (n > 0 && text.find('\0') == std::string::npos) {
    double again[8];
    check(vantrel::parse_numbers(text + " ,\t", again, max) == n);
    for (int i = 0; i < n; ++i)
      check(std::memcmp(&again[i], &out[i], sizeof(double)) == 0);
    check(vantrel::parse_numbers(text + " ?", again, max) == 0);
  }
  return n;
}

void check_markup(std::string_view text) {
  const vantrel::Markup m = vantrel::scan_markup(text);
  for (const auto &element : m.by_id) {
    check(text.find(element.first) != std::string_view::npos);
    const auto id = element.second.find("id");
    check(id != element.second.end() && id->second == element.first);
  }
  // A value lies between two quotes of one kind.
  const auto quoted = [](const vantrel::Attributes &attrs) {
    for (const auto &a : attrs)
      check(a.second.find('"') == std::string::npos ||
            a.second.find('\'') == std::string::npos);
  };
  quoted(m.root);
  for (const auto &element : m.by_id) quoted(element.second);
  if (m.well_formed) {
    // The scan ends with the root: what follows is not read.
    const std::string longer = std::string(text) + "<x id='after'>";
    check(same(vantrel::scan_markup(longer), m));
  }
  // Fewer ids kept: the same scan, cut short in the map.
  const vantrel::Markup few = vantrel::scan_markup(text, 2);
  check(few.by_id.size() <= 2 && few.well_formed == m.well_formed &&
        few.root == m.root);
  for (const auto &element : few.by_id) check(m.by_id.count(element.first));
  for (const auto &element : m.by_id) {
    for (const char *name : {"data-slice", "data-inset"}) {
      const auto found = element.second.find(name);
      if (found == element.second.end()) continue;
      double v[4];
      numbers_of(found->second, v, 4);
    }
  }
}

// The slices of a W x H box drawn at DW x DH pixels tile the raster, each
// pixel once, each from inside the element.
void check_slices(const vantrel::Insets &in, double ew, double eh, int W, int H,
                  int DW, int DH) {
  const std::vector<vantrel::Slice> slices =
      vantrel::nine_slices(in, ew, eh, W, H, DW, DH);
  const bool fits = vantrel::insets_fit(in, ew, eh);
  if (fits) {
    check(in.left >= 0 && in.right >= 0 && in.top >= 0 && in.bottom >= 0);
    check(in.left + in.right < ew && in.top + in.bottom < eh);
  }
  if (!fits || W <= 0 || H <= 0 || DW <= 0 || DH <= 0) {
    check(slices.empty());
    return;
  }
  check(!slices.empty() && slices.size() <= 9);
  uint64_t area = 0;
  for (const vantrel::Slice &s : slices) {
    check(0 <= s.dx0 && s.dx0 < s.dx1 && s.dx1 <= DW);
    check(0 <= s.dy0 && s.dy0 < s.dy1 && s.dy1 <= DH);
    check(0 <= s.sx0 && s.sx0 < s.sx1 && s.sx1 <= ew);
    check(0 <= s.sy0 && s.sy0 < s.sy1 && s.sy1 <= eh);
    area += uint64_t(s.dx1 - s.dx0) * uint64_t(s.dy1 - s.dy0);
    for (const vantrel::Slice &t : slices) {
      if (&s == &t) continue;
      const bool apart =
          s.dx1 <= t.dx0 || t.dx1 <= s.dx0 || s.dy1 <= t.dy0 || t.dy1 <= s.dy0;
      check(apart);
    }
  }
  // Disjoint and inside: covering the raster's area covers every pixel.
  check(area == uint64_t(DW) * uint64_t(DH));
}

// The nine-slice arithmetic over numbers read from the bytes themselves.
void check_arithmetic(std::string_view text) {
  double v[6];
  const int n = vantrel::parse_numbers(std::string(text.substr(0, 256)), v, 6);
  if (n < 6) return;
  const vantrel::Insets in{v[0], v[1], v[2], v[3]};
  const int sides[][4] = {{1, 1, 1, 1},   {40, 20, 40, 20}, {40, 20, 80, 40},
                          {7, 3, 11, 5},  {3, 40, 4, 60},   {1, 1, 32767, 3},
                          {1000, 2, 1, 1}};
  for (const auto &s : sides)
    check_slices(in, v[4], v[5], s[0], s[1], s[2], s[3]);
}

// The slice an element asks for (none: zeros); false when its numbers are
// not one or four.
bool slice_of(const vantrel::Attributes &attrs, vantrel::Insets &in) {
  double v[4] = {0, 0, 0, 0};
  const auto found = attrs.find("data-slice");
  if (found != attrs.end()) {
    const int n = vantrel::parse_numbers(found->second, v, 4);
    if (n == 1) v[1] = v[2] = v[3] = v[0];
    if (n != 1 && n != 4) return false;
  }
  in = vantrel::Insets{v[0], v[1], v[2], v[3]};
  return true;
}

bool hex_color(const std::string &text, uchar &r, uchar &g, uchar &b) {
  if (text.size() != 4 && text.size() != 7) return false;
  if (text[0] != '#') return false;
  if (text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    return false;
  const unsigned long v = std::strtoul(text.c_str() + 1, nullptr, 16);
  if (text.size() == 4) {
    r = uchar(((v >> 8) & 15) * 17);
    g = uchar(((v >> 4) & 15) * 17);
    b = uchar((v & 15) * 17);
  } else {
    r = uchar(v >> 16);
    g = uchar(v >> 8);
    b = uchar(v);
  }
  return true;
}

struct Fltk_State {
  unsigned colors[256];
  // FLTK's box types up to its first free one (Fl_Boxtype holds no
  // larger value), which the target gives to a skin's element.
  Fl_Box_Draw_F *boxes[FL_FREE_BOXTYPE + 1];
  int insets[FL_FREE_BOXTYPE + 1][4];
  static Fltk_State now() {
    Fltk_State s;
    for (int i = 0; i < 256; ++i) s.colors[i] = Fl::get_color(Fl_Color(i));
    for (int i = 0; i <= FL_FREE_BOXTYPE; ++i) {
      const Fl_Boxtype t = static_cast<Fl_Boxtype>(i);
      s.boxes[i] = Fl::get_boxtype(t);
      s.insets[i][0] = Fl::box_dx(t);
      s.insets[i][1] = Fl::box_dy(t);
      s.insets[i][2] = Fl::box_dw(t);
      s.insets[i][3] = Fl::box_dh(t);
    }
    return s;
  }
  bool operator==(const Fltk_State &o) const {
    return std::memcmp(colors, o.colors, sizeof colors) == 0 &&
           std::memcmp(boxes, o.boxes, sizeof boxes) == 0 &&
           std::memcmp(insets, o.insets, sizeof insets) == 0;
  }
};

// The root's colours, once applied: each taken exactly as written when it
// is #rgb or #rrggbb (the background through FLTK's grey ramp, which keeps
// it within 1..254 and may round it by one), FLTK's own otherwise. FLTK
// picks a foreground that contrasts with a new background2.
void check_colors(const vantrel::Attributes &root, const Fltk_State &before) {
  const auto given = [&root](const char *name, uchar &r, uchar &g, uchar &b) {
    const auto found = root.find(name);
    return found != root.end() && hex_color(found->second, r, g, b);
  };
  const auto near = [](unsigned word, uchar r, uchar g, uchar b, int slack) {
    const int got[3] = {int(word >> 24), int((word >> 16) & 255),
                        int((word >> 8) & 255)};
    const int want[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
      const int w = slack ? (want[i] < 1     ? 1
                             : want[i] > 254 ? 254
                                             : want[i])
                          : want[i];
      if (std::abs(got[i] - w) > slack) return false;
    }
    return true;
  };
  uchar r, g, b;
  const bool background2 = given("data-background2", r, g, b);
  if (background2)
    check(near(Fl::get_color(FL_BACKGROUND2_COLOR), r, g, b, 0));
  else
    check(Fl::get_color(FL_BACKGROUND2_COLOR) ==
          before.colors[FL_BACKGROUND2_COLOR]);
  if (given("data-background", r, g, b))
    check(near(Fl::get_color(FL_BACKGROUND_COLOR), r, g, b, 1));
  else
    check(Fl::get_color(FL_BACKGROUND_COLOR) ==
          before.colors[FL_BACKGROUND_COLOR]);
  if (given("data-foreground", r, g, b))
    check(near(Fl::get_color(FL_FOREGROUND_COLOR), r, g, b, 0));
  else if (!background2)
    check(Fl::get_color(FL_FOREGROUND_COLOR) ==
          before.colors[FL_FOREGROUND_COLOR]);
  if (given("data-selection", r, g, b))
    check(near(Fl::get_color(FL_SELECTION_COLOR), r, g, b, 0));
  else
    check(Fl::get_color(FL_SELECTION_COLOR) ==
          before.colors[FL_SELECTION_COLOR]);
}

void check_skin(const char *bits, size_t size) {
  static const Fltk_State fltk = [] {
    // FLTK defines its round, shadow and oval boxes when first named, and
    // its schemes' boxes too: a skin names those (for the elements they
    // stand for) as it loads, so they are FLTK's own before any apply().
    standard_boxes();
    vantrel::scheme_box_aliases();
    return Fltk_State::now();
  }();
  vantrel::Fl_SVG_Skin skin(bits, size);
  std::unique_ptr<vantrel::Skin_Sheet> sheet =
      vantrel::Skin_Sheet::load(bits, size);
  if (!sheet) {
    check(skin.fail() == Fl_Image::ERR_FORMAT);
    for (const auto &named : standard_boxes()) check(!skin.draws(named.second));
    return;
  }
  check(skin.fail() == 0 || skin.fail() == Fl_Image::ERR_FORMAT);
  skin.flat_box(true);
  bool any = false;
  struct Drawn {
    std::string id;
    Fl_Boxtype type;
    vantrel::Insets slice;
    vantrel::Extent box;
    bool inset;
  };
  std::vector<Drawn> drawn;
  for (const auto &named : standard_boxes()) {
    const vantrel::Attributes *attrs = sheet->element(named.first);
    if (!attrs) {
      check(!skin.draws(named.second));
      continue;
    }
    if (!skin.draws(named.second)) {
      check(skin.fail() == Fl_Image::ERR_FORMAT);  // refused, and says so
      continue;
    }
    any = true;
    Drawn d{named.first, named.second, {}, {}, attrs->count("data-inset") != 0};
    check(sheet->extent(d.id, d.box));
    check(slice_of(*attrs, d.slice));
    check(vantrel::insets_fit(d.slice, d.box.width, d.box.height));
    drawn.push_back(d);
  }
  if (!any) check(skin.fail() == Fl_Image::ERR_FORMAT);

  unsigned seed = 0;
  for (size_t i = 0; i < size; ++i) seed = seed * 31 + uchar(bits[i]);
  // Any element the program names for a free box type: taken exactly when
  // it has a box and a slice that fits, refused (and fail() set) otherwise.
  const std::vector<std::string> ids = sheet->ids();
  if (!ids.empty()) {
    const std::string &id = ids[seed % ids.size()];
    const Fl_Boxtype free_type = FL_FREE_BOXTYPE;
    const int taken = skin.box(free_type, id.c_str());
    check(taken == 0 || taken == -1);
    check(skin.draws(free_type) == (taken == 0));
    if (taken == 0) {
      Drawn d{
          id, free_type, {}, {}, sheet->element(id)->count("data-inset") != 0};
      check(sheet->extent(id, d.box));
      check(slice_of(*sheet->element(id), d.slice));
      check(vantrel::insets_fit(d.slice, d.box.width, d.box.height));
      drawn.push_back(d);
    } else {
      check(skin.fail() == Fl_Image::ERR_FORMAT);
    }
  }

  skin.apply();
  check(vantrel::Fl_SVG_Skin::applied() == &skin);
  for (const Drawn &d : drawn) {
    if (!d.inset) continue;
    const int dx = Fl::box_dx(d.type), dy = Fl::box_dy(d.type);
    const int dw = Fl::box_dw(d.type), dh = Fl::box_dh(d.type);
    // The room around a widget's contents fits inside the element.
    check(dx <= dw && dy <= dh);
    check(dw <= d.box.width && dh <= d.box.height);
  }
  check_colors(sheet->root(), fltk);
  vantrel::Fl_SVG_Skin::restore();
  check(vantrel::Fl_SVG_Skin::applied() == nullptr);
  check(Fltk_State::now() == fltk);

  // A few renders, as a box of W x H units at a scale of 1 and 2 draws.
  const int renders = drawn.size() < 2 ? int(drawn.size()) : 2;
  for (int k = 0; k < renders; ++k) {
    const Drawn &d = drawn[(seed + unsigned(k)) % drawn.size()];
    const int W = 1 + int((seed >> 8) % 48), H = 1 + int((seed >> 16) % 24);
    for (const int scale : {1, 2}) {
      const int DW = W * scale, DH = H * scale;
      check_slices(d.slice, d.box.width, d.box.height, W, H, DW, DH);
      const std::vector<vantrel::Piece> pieces =
          vantrel::pieces_of(vantrel::nine_slices(d.slice, d.box.width,
                                                  d.box.height, W, H, DW, DH));
      for (const vantrel::Piece &p : pieces)
        check(p.x0 >= 0 && p.y0 >= 0 && p.x1 <= DW && p.y1 <= DH);
      std::unique_ptr<vantrel::Raster> raster =
          sheet->render(d.id, 0x80808000u, DW, DH, pieces);
      if (raster) check(raster->width() == DW && raster->height() == DH);
    }
  }
}

Mode mode_of(uint8_t first) {
  static const char *forced = std::getenv("VANTREL_FUZZ_SKIN_MODE");
  if (forced && std::strcmp(forced, "markup") == 0) return Mode::markup;
  if (forced && std::strcmp(forced, "skin") == 0) return Mode::skin;
  return first < 2 ? Mode::markup : Mode::skin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const Mode mode = mode_of(data[0] % 4);
  const char *bits = reinterpret_cast<const char *>(data + 1);
  const size_t len = size - 1;
  if (mode == Mode::markup) {
    const std::string_view text(bits, len);
    check_markup(text);
    check_arithmetic(text);
    const vantrel::Markup m = vantrel::scan_markup(text);
    // The slices each element's own numbers ask for, over a few boxes.
    for (const auto &element : m.by_id) {
      vantrel::Insets in;
      if (!slice_of(element.second, in)) continue;
      for (const double side : {1.0, 10.0, 24.0, 1e6})
        check_slices(in, side, side / 2, 40, 20, 80, 40);
    }
  } else {
    check_skin(bits, len);
  }
  return 0;
}
