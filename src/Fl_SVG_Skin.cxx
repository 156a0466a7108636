//
// Fl_SVG_Skin: box types and symbols drawn from a skin's drawing.
//

#include "Fl_SVG_Skin.H"

#include "builtin_skins.H"
#include "color_value.H"
#include "device_size.H"
#include "document/file.H"
#include "skin/box_cache.H"
#include "skin/fltk_look.H"
#include "skin/opaque_parts.H"
#include "skin/sheet.H"
#include "skin/stretch.H"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace vantrel {

struct Fl_SVG_Skin::box_ {
  std::string id;
  int element;  // the element's number, in the box cache's keys
  Insets slice;
  double width, height;  // the element's box, in its units
  uchar dx, dy, dw, dh;
};

namespace {

// FLTK's box types by the ids of a skin's elements. The round, rounded,
// shadow and oval types are defined by FLTK when first named, hence a
// function rather than a table of constants.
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
  };
}

const char flat_box_id[] = "flat-box";
const char symbol_prefix[] = "symbol-";

// The symbols FLTK 1.3 and 1.4 define themselves. FLTK can neither give
// back nor remove a symbol, so a skin never takes these names over.
const char *const fltk_symbols[] = {
    "->",          ">",          ">>",        ">|",      ">[]",     "|>",
    "<-",          "<",          "<<",        "|<",      "[]<",     "<|",
    "<->",         "-->",        "+",         "->|",     "||",      "arrow",
    "returnarrow", "square",     "circle",    "line",    "plus",    "menu",
    "UpArrow",     "DnArrow",    "search",    "FLTK",    "filenew", "fileopen",
    "filesave",    "filesaveas", "fileprint", "refresh", "reload",  "undo",
    "redo",
};

bool fltk_symbol(const std::string &name) {
  for (const char *known : fltk_symbols)
    if (name == known) return true;
  return false;
}

// How many elements and symbols were rendered.
unsigned long element_renders = 0;

// Symbols are registered with FLTK by name for good (FLTK cannot remove
// one): a name keeps its slot, and draws the applied skin's element.
constexpr int symbol_slots = 16;
std::array<std::string, symbol_slots> symbol_names;
int symbols_used = 0;

// What FLTK had before the first apply().
struct Saved_Box {
  Fl_Box_Draw_F *f = nullptr;
  uchar dx = 0, dy = 0, dw = 0, dh = 0;
  bool replaced = false;
};
std::array<Saved_Box, 256> saved_boxes;
std::array<unsigned, 256> saved_colors;
Fl_SVG_Skin *applied_skin = nullptr;
unsigned long next_serial = 1;

// "#rrggbb" or "#rgb"; false for anything else.
bool parse_color(const std::string &text, uchar &r, uchar &g, uchar &b) {
  if (text.empty() || text[0] != '#') return false;
  const std::string hex = text.substr(1);
  if (hex.size() != 6 && hex.size() != 3) return false;
  if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
  if (hex.size() == 3) {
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

// The image that draws a raster of DW x DH pixels at W x H units.
std::unique_ptr<Fl_RGB_Image> image_of(const Raster &raster, int W, int H) {
  std::unique_ptr<Fl_RGB_Image> image(new (std::nothrow) Fl_RGB_Image(
      raster.data(), raster.width(), raster.height(), 4));
  if (!image) return nullptr;
#if FL_API_VERSION >= 10400
  if (raster.width() != W || raster.height() != H) image->scale(W, H, 0, 1);
#else
  (void)W;
  (void)H;
#endif
  return image;
}

// An image of W x H pixels (d bytes a pixel, ld bytes a row) at data,
// drawn at W' x H' units; owns data when own.
std::unique_ptr<Fl_RGB_Image> image_at(const unsigned char *data, int DW,
                                       int DH, int d, int ld, int W, int H,
                                       bool own) {
  std::unique_ptr<Fl_RGB_Image> image(new (std::nothrow)
                                          Fl_RGB_Image(data, DW, DH, d, ld));
  if (!image) {
    if (own) delete[] data;
    return nullptr;
  }
  image->alloc_array = own ? 1 : 0;
#if FL_API_VERSION >= 10400
  if (DW != W || DH != H) image->scale(W, H, 0, 1);
#else
  (void)W;
  (void)H;
#endif
  return image;
}

// The opaque pixels (DW x DH at src, ld bytes a row, four bytes a pixel)
// as an image of three bytes a pixel, drawn at W x H units.
std::unique_ptr<Fl_RGB_Image> opaque_image(const unsigned char *src, int DW,
                                           int DH, int ld, int W, int H) {
  unsigned char *rgb = new (std::nothrow) unsigned char[size_t(DW) * DH * 3];
  if (!rgb) return nullptr;
  unsigned char *out = rgb;
  for (int y = 0; y < DH; ++y) {
    const unsigned char *row = src + size_t(y) * size_t(ld);
    for (int x = 0; x < DW; ++x, out += 3) std::memcpy(out, row + x * 4, 3);
  }
  return image_at(rgb, DW, DH, 3, 0, W, H, true);
}

// Whether every pixel of raster is opaque.
bool all_opaque(const Raster &raster) {
  const unsigned char *p = raster.data();
  for (size_t i = 0, n = raster.pixels(); i < n; ++i)
    if (p[i * 4 + 3] != 255) return false;
  return true;
}

// Splits made's raster (a box of w x h units cut at edges) into parts
// drawn on their own, when its centre is opaque: the display server then
// blends only the see-through bands.
void split_box(Box_Raster &made, const Slice_Edges &edges, int w, int h) {
  const Raster &raster = *made.raster;
  const std::vector<Box_Part> parts = opaque_parts(raster, edges, w, h);
  if (parts.empty()) return;
  const int k = raster.width() / w, ld = raster.width() * 4;
  std::vector<Box_Part_Image> images;
  size_t bytes = 0;
  for (const Box_Part &p : parts) {
    Box_Part_Image part{p.x, p.y,     p.w,
                        p.h, nullptr, {p.rgb[0], p.rgb[1], p.rgb[2]}};
    const unsigned char *src =
        raster.data() + (size_t(p.y) * k * raster.width() + p.x * k) * 4;
    if (!p.solid) {
      part.image =
          p.opaque ? opaque_image(src, p.w * k, p.h * k, ld, p.w, p.h)
                   : image_at(src, p.w * k, p.h * k, 4, ld, p.w, p.h, false);
      if (!part.image) return;
      if (p.opaque) bytes += size_t(p.w) * p.h * k * k * 3;
    }
    images.push_back(std::move(part));
  }
  made.parts = std::move(images);
  made.parts_bytes = bytes;
}

// A piece of out_w x out_h pixels of src from (sx, sy), its first column
// (or row) repeated across (or down) when repeat_x (or repeat_y), drawn
// at out_w / k x out_h / k units: three bytes a pixel when opaque.
std::unique_ptr<Fl_RGB_Image> piece_image(const Raster &src, int sx, int sy,
                                          int out_w, int out_h, bool repeat_x,
                                          bool repeat_y, int k) {
  if (out_w <= 0 || out_h <= 0) return nullptr;
  const auto at = [&](int i, int j) {
    return src.data() + (size_t(sy + (repeat_y ? 0 : j)) * src.width() +
                         size_t(sx + (repeat_x ? 0 : i))) *
                            4;
  };
  bool opaque = true;
  for (int j = 0; j < (repeat_y ? 1 : out_h) && opaque; ++j)
    for (int i = 0; i < (repeat_x ? 1 : out_w); ++i)
      if (at(i, j)[3] != 255) {
        opaque = false;
        break;
      }
  const int d = opaque ? 3 : 4;
  unsigned char *data =
      new (std::nothrow) unsigned char[size_t(out_w) * out_h * size_t(d)];
  if (!data) return nullptr;
  unsigned char *out = data;
  for (int j = 0; j < out_h; ++j)
    for (int i = 0; i < out_w; ++i, out += d) std::memcpy(out, at(i, j), d);
  return image_at(data, out_w, out_h, d, 0, out_w / k, out_h / k, true);
}

// Draws a kept box or symbol with its top left corner at (x, y).
void draw_kept(const Box_Raster &kept, int x, int y) {
  if (kept.parts.empty()) {
    kept.image->draw(x, y);
    return;
  }
  const Fl_Color saved = fl_color();
  for (const Box_Part_Image &p : kept.parts) {
    if (p.image) {
      p.image->draw(x + p.x, y + p.y);
    } else {
      fl_color(p.rgb[0], p.rgb[1], p.rgb[2]);
      fl_rectf(x + p.x, y + p.y, p.w, p.h);
    }
  }
  fl_color(saved);
}

Fl_Box_Draw_F *box_function(int t);

}  // namespace

// FLTK's tables hold plain function pointers: one drawing function per box
// type and per symbol slot, the slot a template argument.
struct Skin_Access {
  template <int T> static void box(int x, int y, int w, int h, Fl_Color c) {
    if (applied_skin) applied_skin->draw_box_(T, x, y, w, h, c);
  }
  template <int S> static void symbol(Fl_Color c) {
    if (applied_skin) applied_skin->draw_symbol_(S, c);
  }
  // Run before every draw while a skin is applied: takes back the box
  // types FLTK set since (a scheme loaded by Fl::scheme() or the first
  // show(argc, argv)), and the skin's colours with them.
  static void hold(void *) {
    Fl_SVG_Skin *skin = applied_skin;
    if (!skin) return;
    bool taken = false;
    for (const auto &entry : skin->drawn_)
      if (Fl::get_boxtype(Fl_Boxtype(entry.first)) != box_function(entry.first))
        taken = true;
    if (!taken) return;
    skin->set_boxes_();
    skin->set_colors_();
    Fl::redraw();
  }
  template <size_t... T>
  static std::array<Fl_Box_Draw_F *, sizeof...(T)>
  boxes(std::index_sequence<T...>) {
    return {{&box<int(T)>...}};
  }
  template <size_t... T>
  static std::array<void (*)(Fl_Color), sizeof...(T)>
  symbols(std::index_sequence<T...>) {
    return {{&symbol<int(T)>...}};
  }
};

namespace {

Fl_Box_Draw_F *box_function(int t) {
  static const auto table = Skin_Access::boxes(std::make_index_sequence<256>());
  return table[size_t(t)];
}

void (*symbol_function(int slot))(Fl_Color) {
  static const auto table =
      Skin_Access::symbols(std::make_index_sequence<symbol_slots>());
  return table[size_t(slot)];
}

}  // namespace

Fl_SVG_Skin::Fl_SVG_Skin(Builtin which)
    : serial_(next_serial++), fail_(0), flat_box_(false) {
  switch (which) {
  case Builtin::dark:
    load_(reinterpret_cast<const char *>(dark_svgz), dark_svgz_len);
    break;
  case Builtin::light_contrast:
    load_(reinterpret_cast<const char *>(light_contrast_svgz),
          light_contrast_svgz_len);
    break;
  case Builtin::dark_contrast:
    load_(reinterpret_cast<const char *>(dark_contrast_svgz),
          dark_contrast_svgz_len);
    break;
  default:
    load_(reinterpret_cast<const char *>(light_svgz), light_svgz_len);
    break;
  }
}

Fl_SVG_Skin::Fl_SVG_Skin(const char *filename)
    : serial_(next_serial++), fail_(0), flat_box_(false) {
  File file(filename);
  if (!file.readable()) {
    fail_ = Fl_Image::ERR_FILE_ACCESS;
    return;
  }
  const size_t size = file.size();
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size ? size : 1]);
  if (!buffer || file.read(buffer.get(), size) != static_cast<ssize_t>(size)) {
    fail_ = Fl_Image::ERR_FILE_ACCESS;
    return;
  }
  load_(buffer.get(), size);
}

Fl_SVG_Skin::Fl_SVG_Skin(const char *bits, size_t len)
    : serial_(next_serial++), fail_(0), flat_box_(false) {
  load_(bits, len);
}

Fl_SVG_Skin::~Fl_SVG_Skin() {
  if (applied_skin == this) restore();
  Box_Cache::shared().forget(serial_);
}

void Fl_SVG_Skin::load_(const char *bytes, size_t len) {
  sheet_ = Skin_Sheet::load(bytes, len);
  if (!sheet_) {
    fail_ = Fl_Image::ERR_FORMAT;
    return;
  }
  bool any = false;
  for (const auto &named : standard_boxes()) {
    if (!sheet_->element(named.first)) continue;
    if (define_(named.second, named.first)) any = true;
  }
  if (sheet_->element(flat_box_id) && define_(FL_FLAT_BOX, flat_box_id))
    any = true;
  // The schemes' box types, with the standard elements they stand for.
  for (const auto &alias : scheme_box_aliases())
    if (!boxes_.count(int(alias.first)) && sheet_->element(alias.second))
      define_(alias.first, alias.second);
  if (!any) fail_ = Fl_Image::ERR_FORMAT;
  for (const std::string &id : sheet_->ids())
    if (id.compare(0, sizeof symbol_prefix - 1, symbol_prefix) == 0 &&
        fltk_symbol(id.substr(sizeof symbol_prefix - 1)))
      fail_ = Fl_Image::ERR_FORMAT;
}

int Fl_SVG_Skin::element_(const std::string &id) {
  const auto found = elements_.find(id);
  if (found != elements_.end()) return found->second;
  const int n = int(elements_.size());
  elements_.emplace(id, n);
  return n;
}

bool Fl_SVG_Skin::define_(int type, const std::string &id) {
  const Attributes *attrs = sheet_ ? sheet_->element(id) : nullptr;
  Extent extent;
  if (!attrs || !sheet_->extent(id, extent)) {
    fail_ = Fl_Image::ERR_FORMAT;
    return false;
  }
  box_ box;
  box.id = id;
  box.element = element_(id);
  box.width = extent.width;
  box.height = extent.height;
  double v[4] = {0, 0, 0, 0};
  const auto slice = attrs->find("data-slice");
  if (slice != attrs->end()) {
    const int n = parse_numbers(slice->second, v, 4);
    if (n == 1) v[1] = v[2] = v[3] = v[0];
    if (n != 1 && n != 4) {
      fail_ = Fl_Image::ERR_FORMAT;
      return false;
    }
  }
  box.slice = Insets{v[0], v[1], v[2], v[3]};
  if (!insets_fit(box.slice, box.width, box.height)) {
    fail_ = Fl_Image::ERR_FORMAT;
    return false;
  }
  const Fl_Boxtype t = static_cast<Fl_Boxtype>(type);
  // FLTK's own room around the contents unless the skin gives its own.
  const Saved_Box &saved = saved_boxes[type];
  box.dx = saved.replaced ? saved.dx : uchar(Fl::box_dx(t));
  box.dy = saved.replaced ? saved.dy : uchar(Fl::box_dy(t));
  box.dw = saved.replaced ? saved.dw : uchar(Fl::box_dw(t));
  box.dh = saved.replaced ? saved.dh : uchar(Fl::box_dh(t));
  const auto inset = attrs->find("data-inset");
  if (inset != attrs->end()) {
    double d[4];
    if (parse_numbers(inset->second, d, 4) != 4) {
      fail_ = Fl_Image::ERR_FORMAT;
      return false;
    }
    for (double x : d) {
      if (!(x >= 0 && x <= 64)) {
        fail_ = Fl_Image::ERR_FORMAT;
        return false;
      }
    }
    // FLTK's room within the box: the left part of the width, the top part
    // of the height, and none wider or higher than the element itself.
    if (d[0] > d[2] || d[1] > d[3] || d[2] > box.width || d[3] > box.height) {
      fail_ = Fl_Image::ERR_FORMAT;
      return false;
    }
    box.dx = uchar(d[0]);
    box.dy = uchar(d[1]);
    box.dw = uchar(d[2]);
    box.dh = uchar(d[3]);
  }
  boxes_[type] = std::move(box);
  return true;
}

bool Fl_SVG_Skin::draws(Fl_Boxtype t) const {
  if (t == FL_FLAT_BOX && !flat_box_) return false;
  return boxes_.count(int(t)) != 0;
}

int Fl_SVG_Skin::box(Fl_Boxtype t, const char *id) {
  if (!id || int(t) < 0 || int(t) > 255 || !sheet_) {
    fail_ = Fl_Image::ERR_FORMAT;
    return -1;
  }
  return define_(int(t), id) ? 0 : -1;
}

void Fl_SVG_Skin::apply() {
  restore();
  if (!sheet_) return;
  // Define FLTK's lazily made box types before saving them, so that FLTK
  // does not define them later over the skin's.
  standard_boxes();
  for (int i = 0; i < 256; ++i) saved_colors[i] = Fl::get_color(Fl_Color(i));
  drawn_.clear();
  for (const auto &entry : boxes_)
    if (entry.first != FL_FLAT_BOX || flat_box_) drawn_.insert(entry);
  set_boxes_();
  set_colors_();
  applied_skin = this;
  register_symbols_();
  Fl::add_check(Skin_Access::hold, nullptr);
  Fl::redraw();
}

void Fl_SVG_Skin::set_boxes_() {
  for (const auto &entry : drawn_) {
    const int t = entry.first;
    const Fl_Boxtype bt = static_cast<Fl_Boxtype>(t);
    if (Fl::get_boxtype(bt) == box_function(t)) continue;
    // What FLTK has now, for restore(): saved at apply(), and again when
    // FLTK (a scheme) set the type while the skin was applied.
    Saved_Box &saved = saved_boxes[size_t(t)];
    saved.f = Fl::get_boxtype(bt);
    saved.dx = uchar(Fl::box_dx(bt));
    saved.dy = uchar(Fl::box_dy(bt));
    saved.dw = uchar(Fl::box_dw(bt));
    saved.dh = uchar(Fl::box_dh(bt));
    saved.replaced = true;
    const box_ &b = entry.second;
    Fl::set_boxtype(bt, box_function(t), b.dx, b.dy, b.dw, b.dh);
  }
}

void Fl_SVG_Skin::set_colors_() {
  uchar r, g, b;
  const Attributes &root = sheet_->root();
  const auto color = [&root, &r, &g, &b](const char *name) {
    const auto found = root.find(name);
    return found != root.end() && parse_color(found->second, r, g, b);
  };
  if (color("data-background")) Fl::background(r, g, b);
  if (color("data-background2")) Fl::background2(r, g, b);
  if (color("data-foreground")) Fl::foreground(r, g, b);
  if (color("data-selection")) Fl::set_color(FL_SELECTION_COLOR, r, g, b);
  apply_fltk_look(root);
}

void Fl_SVG_Skin::restore() {
  if (!applied_skin) return;
  Fl::remove_check(Skin_Access::hold, nullptr);
  restore_fltk_look();
  for (int t = 0; t < 256; ++t) {
    Saved_Box &saved = saved_boxes[size_t(t)];
    if (!saved.replaced) continue;
    Fl::set_boxtype(static_cast<Fl_Boxtype>(t), saved.f, saved.dx, saved.dy,
                    saved.dw, saved.dh);
    saved = Saved_Box();
  }
  for (int i = 0; i < 256; ++i) {
    const unsigned v = saved_colors[size_t(i)];
    Fl::set_color(Fl_Color(i), uchar(v >> 24), uchar(v >> 16), uchar(v >> 8));
  }
  applied_skin->drawn_.clear();
  applied_skin = nullptr;
  Fl::redraw();
}

Fl_SVG_Skin *Fl_SVG_Skin::applied() { return applied_skin; }

void Fl_SVG_Skin::register_symbols_() {
  // Every element named symbol-NAME, in the order of their names.
  for (const auto &element : sheet_->ids()) {
    if (element.compare(0, sizeof symbol_prefix - 1, symbol_prefix) != 0)
      continue;
    const std::string name = element.substr(sizeof symbol_prefix - 1);
    if (name.empty() || fltk_symbol(name)) continue;
    const auto known = std::find(symbol_names.begin(),
                                 symbol_names.begin() + symbols_used, name);
    if (known != symbol_names.begin() + symbols_used) continue;
    if (symbols_used == symbol_slots) break;
    symbol_names[size_t(symbols_used)] = name;
    // FLTK keeps the name's pointer: the string stays for good.
    fl_add_symbol(symbol_names[size_t(symbols_used)].c_str(),
                  symbol_function(symbols_used), 1);
    ++symbols_used;
  }
}

void Fl_SVG_Skin::draw_box_(int type, int x, int y, int w, int h, Fl_Color c) {
  if (w <= 0 || h <= 0) return;
  const auto found = drawn_.find(type);
  c = groove_color(type, w, h, c);
  const unsigned rgb = rgb_of(Fl::draw_box_active() ? c : fl_inactive(c));
  if (found != drawn_.end()) {
    fill_under_window_box(type, x, y, w, h);
    fill_under_widget_box(type, x, y, w, h);
    int bx = x, bw = w;
    reach_window_edges(type, bx, y, bw, h,
                       int(std::ceil(found->second.slice.left)));
    if (draw_(found->second, rgb, bx, y, bw, h)) return;
  }
  // FLTK's own box rather than none.
  const Saved_Box &saved = saved_boxes[size_t(type)];
  if (saved.f) saved.f(x, y, w, h, c);
}

bool Fl_SVG_Skin::draw_(const box_ &b, unsigned rgb, int x, int y, int w,
                        int h) {
  int DW = w, DH = h;
  device_size(w, h, DW, DH);
  Slice_Edges to;
  if (!slice_edges(b.slice, b.width, b.height, w, h, DW, DH, to)) return false;
  Box_Cache &cache = Box_Cache::shared();
  // Small boxes are kept whole, and so are boxes rendered at their size (of
  // an element that does not stretch); large stretched ones are made at
  // every draw.
  const bool whole = Box_Cache::kept_whole(w, h, DW, DH);
  const Box_Key key{serial_, b.element, Box_Kind::box, {w, h, DW, DH, 0, 0},
                    rgb,     0};
  if (std::shared_ptr<Box_Raster> kept = cache.find(key)) {
    draw_kept(*kept, x, y);
    return true;
  }
  // The element's pieces at their natural size, for these corners.
  const int mw =
      natural_middle(b.width, b.slice.left, b.slice.right, double(DW) / w);
  const int mh =
      natural_middle(b.height, b.slice.top, b.slice.bottom, double(DH) / h);
  const Box_Key natural_key{
      serial_,
      b.element,
      Box_Kind::natural,
      {to.x[1], to.y[1], DW - to.x[2], DH - to.y[2], mw, mh},
      rgb,
      0};
  const Extent extent{b.width, b.height};
  std::shared_ptr<Box_Raster> kept = cache.find(natural_key);
  if (!kept) {
    ++element_renders;
    std::unique_ptr<Natural_Render> render =
        sheet_->natural(b.id, rgb, b.slice, extent, to, mw, mh);
    if (!render) return false;
    kept = std::make_shared<Box_Raster>();
    kept->natural = std::move(render);
    cache.store(natural_key, kept);
  }
  const Natural_Render &natural = *kept->natural;
  if (!whole && (draw_tiled_(natural_key, natural, to, x, y, w, h) ||
                 draw_banded_(natural, to, x, y, w, h)))
    return true;
  bool rendered = false;
  std::unique_ptr<Raster> raster =
      sheet_->box(b.id, rgb, b.slice, extent, natural, to, rendered);
  if (rendered) ++element_renders;
  std::unique_ptr<Fl_RGB_Image> image =
      raster ? image_of(*raster, w, h) : nullptr;
  if (!image) return false;
  if (!whole && !rendered) {
    image->draw(x, y);
    return true;
  }
  std::shared_ptr<Box_Raster> made = std::make_shared<Box_Raster>();
  made->raster = std::move(raster);
  made->image = std::move(image);
  split_box(*made, to, w, h);
  draw_kept(*made, x, y);
  cache.store(key, made);
  return true;
}

bool Fl_SVG_Skin::draw_tiled_(const Box_Key &natural_key,
                              const Natural_Render &natural,
                              const Slice_Edges &to, int x, int y, int w,
                              int h) {
  // A box whose middles are the same all along, at a whole number of device
  // pixels a unit, centre opaque: its four corners, its edges' middles
  // repeated in tiles, and the centre filled by FLTK. The corners and tiles
  // are made once for the element and sent to the display once, so that a
  // new size of the box costs only the drawing.
  const int DW = to.x[3], DH = to.y[3];
  if (!natural.uniform || !natural.solid || natural.centre[3] != 255 ||
      DW % w != 0 || DH % h != 0 || DW / w != DH / h)
    return false;
  const int k = DW / w;
  const int l = (to.x[1] + k - 1) / k, r = (DW - to.x[2] + k - 1) / k;
  const int t = (to.y[1] + k - 1) / k, b = (DH - to.y[2] + k - 1) / k;
  const Raster &n = *natural.raster;
  const int NW = n.width(), NH = n.height();
  if (l + r >= w || t + b >= h || (l + r) * k > NW || (t + b) * k > NH)
    return false;
  // The pieces for this scale: corners (top left, top right, bottom left,
  // bottom right), then tiles (top, bottom, left, right) of tile units.
  constexpr int tile = 256;
  Box_Key key = natural_key;
  key.turn = 1 + k;
  Box_Cache &cache = Box_Cache::shared();
  std::shared_ptr<Box_Raster> kept = cache.find(key);
  if (!kept) {
    kept = std::make_shared<Box_Raster>();
    const int mx = natural.edges.x[1], my = natural.edges.y[1];
    const struct {
      int sx, sy, w, h;
      bool rx, ry;
    } pieces[8] = {{0, 0, l, t, false, false},
                   {NW - r * k, 0, r, t, false, false},
                   {0, NH - b * k, l, b, false, false},
                   {NW - r * k, NH - b * k, r, b, false, false},
                   {mx, 0, tile, t, true, false},
                   {mx, NH - b * k, tile, b, true, false},
                   {0, my, l, tile, false, true},
                   {NW - r * k, my, r, tile, false, true}};
    for (const auto &p : pieces) {
      Box_Part_Image part{0, 0, p.w, p.h, nullptr, {0, 0, 0}};
      if (p.w > 0 && p.h > 0) {
        part.image =
            piece_image(n, p.sx, p.sy, p.w * k, p.h * k, p.rx, p.ry, k);
        if (!part.image) return false;
        kept->parts_bytes +=
            size_t(p.w) * p.h * k * k * size_t(part.image->d());
      }
      kept->parts.push_back(std::move(part));
    }
    cache.store(key, kept);
  }
  const std::vector<Box_Part_Image> &parts = kept->parts;
  const auto draw = [](const Box_Part_Image &p, int X, int Y, int W, int H) {
    if (p.image && W > 0 && H > 0) p.image->draw(X, Y, W, H, 0, 0);
  };
  draw(parts[0], x, y, l, t);
  draw(parts[1], x + w - r, y, r, t);
  draw(parts[2], x, y + h - b, l, b);
  draw(parts[3], x + w - r, y + h - b, r, b);
  for (int X = l; X < w - r; X += tile) {
    draw(parts[4], x + X, y, std::min(tile, w - r - X), t);
    draw(parts[5], x + X, y + h - b, std::min(tile, w - r - X), b);
  }
  for (int Y = t; Y < h - b; Y += tile) {
    draw(parts[6], x, y + Y, l, std::min(tile, h - b - Y));
    draw(parts[7], x + w - r, y + Y, r, std::min(tile, h - b - Y));
  }
  const Fl_Color saved = fl_color();
  fl_color(natural.centre[0], natural.centre[1], natural.centre[2]);
  fl_rectf(x + l, y + t, w - l - r, h - t - b);
  fl_color(saved);
  return true;
}

bool Fl_SVG_Skin::draw_banded_(const Natural_Render &natural,
                               const Slice_Edges &to, int x, int y, int w,
                               int h) {
  // A box whose centre is one opaque colour, at a whole number of device
  // pixels a unit: four bands of whole units around the centre (its
  // corners and edges, stretched) and the centre filled by FLTK, so that
  // only the bands go to the display.
  const int DW = to.x[3], DH = to.y[3];
  if (!natural.stretches || !natural.solid || natural.centre[3] != 255 ||
      DW % w != 0 || DH % h != 0 || DW / w != DH / h)
    return false;
  const int k = DW / w;
  const int l = (to.x[1] + k - 1) / k, r = (DW - to.x[2] + k - 1) / k;
  const int t = (to.y[1] + k - 1) / k, b = (DH - to.y[2] + k - 1) / k;
  if (l + r >= w || t + b >= h) return false;
  const struct {
    int x, y, w, h;
  } bands[4] = {{0, 0, w, t},
                {0, h - b, w, b},
                {0, t, l, h - t - b},
                {w - r, t, r, h - t - b}};
  std::unique_ptr<Raster> rasters[4];
  std::unique_ptr<Fl_RGB_Image> images[4];
  for (int i = 0; i < 4; ++i) {
    const auto &band = bands[i];
    if (band.w <= 0 || band.h <= 0) continue;
    rasters[i] = stretch(*natural.raster, natural.edges, to, band.x * k,
                         band.y * k, band.w * k, band.h * k);
    if (!rasters[i]) return false;
    images[i] = all_opaque(*rasters[i])
                    ? opaque_image(rasters[i]->data(), band.w * k, band.h * k,
                                   band.w * k * 4, band.w, band.h)
                    : image_of(*rasters[i], band.w, band.h);
    if (!images[i]) return false;
  }
  for (int i = 0; i < 4; ++i)
    if (images[i]) images[i]->draw(x + bands[i].x, y + bands[i].y);
  const Fl_Color saved = fl_color();
  fl_color(natural.centre[0], natural.centre[1], natural.centre[2]);
  fl_rectf(x + l, y + t, w - l - r, h - t - b);
  fl_color(saved);
  return true;
}

void Fl_SVG_Skin::draw_symbol_(int slot, Fl_Color c) {
  const std::string id = symbol_prefix + symbol_names[size_t(slot)];
  Extent extent;
  if (!sheet_->extent(id, extent)) return;
  // FLTK draws a symbol in a square from -1 to 1 under its current
  // transform, turned for "@2>" and the like: the raster covers the
  // transformed square, and the element is drawn through that transform.
  const double a = fl_transform_dx(1, 0), b = fl_transform_dy(1, 0);
  const double cc = fl_transform_dx(0, 1), d = fl_transform_dy(0, 1);
  const double ox = fl_transform_x(0, 0), oy = fl_transform_y(0, 0);
  const double ex = std::fabs(a) + std::fabs(cc),
               ey = std::fabs(b) + std::fabs(d);
  const int X = int(std::floor(ox - ex)), Y = int(std::floor(oy - ey));
  const int W = int(std::ceil(ox + ex)) - X, H = int(std::ceil(oy + ey)) - Y;
  if (W <= 0 || H <= 0) return;
  int DW = W, DH = H;
  device_size(W, H, DW, DH);
  const double sx = double(DW) / W, sy = double(DH) / H;
  // The turn, to a thousandth of a radian, and whether it mirrors.
  const int turn = int(std::lround(std::atan2(b, a) * 1000)) * 2 +
                   (a * d - b * cc < 0 ? 1 : 0);
  const unsigned rgb = rgb_of(c);
  const Box_Key key{
      serial_, element_(id), Box_Kind::symbol, {W, H, DW, DH, 0, 0}, rgb, turn};
  Box_Cache &cache = Box_Cache::shared();
  std::shared_ptr<Box_Raster> kept = cache.find(key);
  if (!kept) {
    const double ew = extent.width, eh = extent.height;
    // Element units to the -1..1 square, then FLTK's transform, then the
    // raster's pixels.
    cairo_matrix_t to_square, fltk, to_raster, m;
    cairo_matrix_init(&to_square, 2 / ew, 0, 0, 2 / eh, -1, -1);
    cairo_matrix_init(&fltk, a, b, cc, d, ox - X, oy - Y);
    cairo_matrix_init(&to_raster, sx, 0, 0, sy, 0, 0);
    cairo_matrix_multiply(&m, &to_square, &fltk);
    cairo_matrix_multiply(&m, &m, &to_raster);
    const std::vector<Piece> pieces{Piece{0, 0, DW, DH, m}};
    ++element_renders;
    std::unique_ptr<Raster> raster = sheet_->render(id, rgb, DW, DH, pieces);
    std::unique_ptr<Fl_RGB_Image> image =
        raster ? image_of(*raster, W, H) : nullptr;
    if (!image) return;
    kept = std::make_shared<Box_Raster>();
    kept->raster = std::move(raster);
    kept->image = std::move(image);
    cache.store(key, kept);
  }
  kept->image->draw(X, Y);
}

void Fl_SVG_Skin::box_cache_budget(size_t bytes) {
  Box_Cache::shared().budget(bytes);
}

size_t Fl_SVG_Skin::box_cache_budget() { return Box_Cache::shared().budget(); }

size_t Fl_SVG_Skin::box_cache_used() { return Box_Cache::shared().used(); }

unsigned long Fl_SVG_Skin::renders() { return element_renders; }

}  // namespace vantrel
