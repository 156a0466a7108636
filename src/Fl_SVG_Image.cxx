//
// Fl_SVG_Image: loading, rendering and hit testing.
//

#include "Fl_SVG_Image.H"

#include "background_load.H"
#include "color_value.H"
#include "device_size.H"
#include "document/inflate.H"
#include "document/parsed.H"
#include "document/parsed_cache.H"
#include "document/pixels.H"
#include "document_opener.H"
#include "pending_load.H"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace vantrel {

namespace {

// -1 until isolation() is first asked or set: then the environment decides.
// A build without isolation keeps it off.
std::atomic<int> isolation_state{-1};

}  // namespace

bool Fl_SVG_Image::isolation(bool on) {
  const bool ready = on && isolation_ready();
  // VANTREL_ISOLATION=1 promises empty images rather than unsandboxed ones:
  // without a helper, isolation stays on.
  const char *env = std::getenv("VANTREL_ISOLATION");
  const bool required =
      on && env && std::strcmp(env, "1") == 0 && isolation_available();
  isolation_state = ready || required ? 1 : 0;
  return ready;
}

bool Fl_SVG_Image::isolation() {
  int state = isolation_state.load();
  if (state < 0) {
    const char *env = std::getenv("VANTREL_ISOLATION");
    state = env && std::strcmp(env, "1") == 0 && isolation_available() ? 1 : 0;
    int unset = -1;
    isolation_state.compare_exchange_strong(unset, state);
    state = isolation_state.load();
  }
  return state == 1;
}

namespace {

// The image a shared image draws (FLTK 1.3 has no accessor for it).
struct Shared_Image_Peek : Fl_Shared_Image {
  static Fl_Image *held(Fl_Shared_Image *shared) {
#if FL_API_VERSION >= 10400
    return const_cast<Fl_Image *>(shared->image());
#else
    return shared->*(&Shared_Image_Peek::image_);
#endif
  }
};

// The SVG image that draws a label's image: the image itself, or the one
// an Fl_Shared_Image holds (SVG files loaded by the shared-image handler).
Fl_SVG_Image *svg_in(Fl_Image *image) {
  if (Fl_SVG_Image *svg = dynamic_cast<Fl_SVG_Image *>(image)) return svg;
  if (Fl_Shared_Image *shared = dynamic_cast<Fl_Shared_Image *>(image))
    return dynamic_cast<Fl_SVG_Image *>(Shared_Image_Peek::held(shared));
  return nullptr;
}

}  // namespace

void Fl_SVG_Image::use_label_type_() {
  Fl::set_labeltype(_FL_IMAGE_LABEL, draw_label_, measure_label_);
  // Any other image's label() puts FLTK's own label type back, an
  // Fl_Shared_Image holding an SVG image among them; FLTK runs its checks
  // just before it draws, so the wrapper is back for every paint.
  static bool checking = false;
  if (!checking) {
    checking = true;
    Fl::add_check([](void *) {
      Fl::set_labeltype(_FL_IMAGE_LABEL, draw_label_, measure_label_);
    });
  }
}

void Fl_SVG_Image::draw_label_(const Fl_Label *label, int X, int Y, int W,
                               int H, Fl_Align align) {
  // FLTK's own label type aligns and clips; the flag makes draw() keep the
  // image's own size inside the box it is given.
  Fl_Image *image =
      reinterpret_cast<Fl_Image *>(const_cast<char *>(label->value));
  Fl_SVG_Image *svg = svg_in(image);
  if (svg) svg->in_label_ = true;
  Fl_Image::labeltype(label, X, Y, W, H, align);
  if (svg) svg->in_label_ = false;
}

void Fl_SVG_Image::measure_label_(const Fl_Label *label, int &W, int &H) {
  Fl_Image::measure(label, W, H);
}

void Fl_SVG_Image::label(Fl_Widget *w) {
  Fl_RGB_Image::label(w);
  use_label_type_();
}

void Fl_SVG_Image::label(Fl_Menu_Item *m) {
  Fl_RGB_Image::label(m);
  use_label_type_();
}

void Fl_SVG_Image::init_(Fl_Color c) {
  use_label_type_();
  bgcolor_ = c;
  flatten_ = raster_flat_ = true;
  draw_rgb_ = 0;
  pt_width_ = pt_height_ = 0;
  isolated_ = isolation();
}

Fl_SVG_Image::Fl_SVG_Image(const char *bits, size_t len, int W, int H,
                           Fl_Color c)
    : Fl_RGB_Image(nullptr, W, H, 4, 0) {
  init_(c);
  svgdata(bits, len);
}

int Fl_SVG_Image::pt_width() const {
  if (pending_ && pending_->from_file()) return pending_->root_width();
  return pt_width_;
}

int Fl_SVG_Image::pt_height() const {
  if (pending_ && pending_->from_file()) return pending_->root_height();
  return pt_height_;
}

bool Fl_SVG_Image::has_document() const {
  return document_ != nullptr || (pending_ && pending_->from_file());
}

Fl_SVG_Image::Fl_SVG_Image(const char *filename, int W, int H, Fl_Color c)
    : Fl_RGB_Image(nullptr, W, H, 4, 0) {
  init_(c);
  load_file_cached_(filename);
}

Fl_SVG_Image::Fl_SVG_Image(const char *filename, int W, int H, Fl_Color c,
                           Load when)
    : Fl_RGB_Image(nullptr, W, H, 4, 0) {
  init_(c);
  if (when == Load::now || W <= 0 || H <= 0 || filename == nullptr) {
    load_file_cached_(filename);
    return;
  }
  // Isolated documents are loaded by the helper process, one at a time:
  // they wait for their first draw.
  using Place = Pending_Load::Place;
  const Place place = isolated_                     ? Place::helper
                      : when == Load::in_background ? Place::worker
                                                    : Place::here;
  pending_ = std::make_unique<Pending_Load>(filename, place);
}

// A file whose document the raster cache knows waits as with
// Load::when_drawn, its size known: a draw the cache serves reads nothing.
void Fl_SVG_Image::defer_known_(const char *filename, int pw, int ph) {
  using Place = Pending_Load::Place;
  pending_ = std::make_unique<Pending_Load>(
      filename, isolated_ ? Place::helper : Place::here, pw, ph);
}

// The file a pending load is to read, if any.
const char *Fl_SVG_Image::deferred_name_() const {
  return pending_ && pending_->from_file() ? pending_->path().c_str() : nullptr;
}

// The one place where an image takes the document a load gave, or its
// failure.
void Fl_SVG_Image::take_(Loaded loaded) {
  if (!loaded.document) {
    failed_(loaded.failure == Load_Failure::unreadable ? ERR_FILE_ACCESS
                                                       : ERR_FORMAT);
    // An isolated load that found no helper is tried again when drawn.
    if (loaded.retry.text)
      pending_ = std::make_unique<Pending_Load>(std::move(loaded.retry));
    return;
  }
  install_(std::move(loaded.document));
  d(4);
  ld(0);
  if (w() == 0) w(pt_width_);
  if (h() == 0) h(pt_height_);
}

// Does what the pending load still has to do, here and now; takes the
// pixels a worker rendered when they are DW x DH.
void Fl_SVG_Image::finish_load_(int DW, int DH) {
  const std::unique_ptr<Pending_Load> pending = std::move(pending_);
  take_(pending->finish());
  if (!document_) return;
  if (std::unique_ptr<Raster> raster = pending->take_raster(DW, DH))
    adopt_(std::move(raster), flatten_);
}

Fl_SVG_Image::Fl_SVG_Image(const Fl_SVG_Image &from, int W, int H)
    : Fl_RGB_Image(nullptr, W, H, 4, 0), document_(from.document_),
      pt_width_(from.pt_width_), pt_height_(from.pt_height_),
      bgcolor_(from.bgcolor_), flatten_(from.flatten_), raster_flat_(false),
      draw_rgb_(0), isolated_(from.isolated_),
      pending_(from.pending_ ? std::make_unique<Pending_Load>(*from.pending_)
                             : nullptr),
      effects_(from.effects_) {}

Fl_SVG_Image::~Fl_SVG_Image() { destroy(); }

void Fl_SVG_Image::release_raster_() {
  array = nullptr;
  alloc_array = 0;
  raster_.reset();
}

void Fl_SVG_Image::destroy() {
  document_.reset();
  pending_.reset();
  release_raster_();
}

void Fl_SVG_Image::size(int W, int H) {
  // A raster of another size would be read as w() x h() pixels by the
  // inherited drawing and by FLTK code reading array: drop it, and the next
  // draw renders afresh.
  if (raster_ && (W != w() || H != h())) {
    uncache();
    release_raster_();
  }
  units_(W, H);
}

void Fl_SVG_Image::units_(int W, int H) {
  const int DW = raster_ ? raster_->width() : W;
  const int DH = raster_ ? raster_->height() : H;
  w(DW);  // the size of the pixels, and for now of the drawing
  h(DH);
#if FL_API_VERSION >= 10400
  // FLTK 1.4 draws pixels of a larger size than the drawing's at the
  // screen's resolution.
  if (DW != W || DH != H) scale(W, H, 0, 1);
#endif
}

void Fl_SVG_Image::install_(std::shared_ptr<const Document> doc) {
  if (raster_) uncache();
  release_raster_();
  document_ = std::move(doc);
  pt_width_ = document_->width();
  pt_height_ = document_->height();
}

void Fl_SVG_Image::failed_(int code) {
  destroy();
  // FLTK's fail() reports ld() only for an image without pixels of its own
  // (a size or depth of 0); w() and h() keep the size asked for.
  d(0);
  ld(code);
}

int Fl_SVG_Image::svgdata(const char *data, size_t len) {
  cache_source_.clear();
  destroy();
  Source source;
  source.text = text_of(data, len);
  take_(load_source(source, isolated_));
  return document_ ? 0 : -1;
}

char *Fl_SVG_Image::decompGZ(const char *in, size_t size) {
  static_assert(max_inflated_size == vantrel::max_inflated_size,
                "one limit for the inflater and the image");
  Inflation inflation = inflate_stream(in, size);
  if (inflation.kind != Inflation::Kind::inflated) return nullptr;
  return inflation.text.release();
}

bool Fl_SVG_Image::rendered() const {
  if (!raster_) return false;
  Fl_Color bg = bgcolor_;
  std::string css;
  if (look_(css, bg) && css != (stylesheet() ? stylesheet() : "")) return false;
  int DW = 0, DH = 0;
  device_size(w(), h(), DW, DH);
  const unsigned rgb = rgb_of(bg);
  return serves_(w(), h(), flatten_, rgb) || serves_(DW, DH, flatten_, rgb);
}

void Fl_SVG_Image::draw(int XP, int YP, int WP, int HP, int cx, int cy) {
  restyle_(*this);
  // Another image's label() puts FLTK's own label type back.
  use_label_type_();
  // A document that waits for its first draw is loaded now, but for one
  // loaded in the background: that waits for the size it is drawn at.
  // A file the raster cache may have pixels for waits for render_().
  using Place = Pending_Load::Place;
  if (pending_ && pending_->place() != Place::worker &&
      !(pending_->from_file() && cache_active_()))
    finish_load_(0, 0);
  if (WP <= 0 || HP <= 0) return;
  // The size to draw at, in FLTK's units: in a label, (XP, YP, WP, HP) is
  // the label's box, and the image keeps its own size with its top left
  // corner at (XP - cx, YP - cy).
  const int UW = in_label_ ? w() : WP, UH = in_label_ ? h() : HP;
  int DW = 0, DH = 0;
  device_size(UW, UH, DW, DH);
  if (pending_ && pending_->place() == Place::worker &&
      !from_cache_(DW, DH, flatten_)) {
    // Into a window, a worker loads it; drawn anywhere else, it loads now.
    Fl_Window *window = drawing_window();
    if (window && !pending_->in_background(window, XP, YP, WP, HP, DW, DH))
      return;
    finish_load_(DW, DH);
  }
  if (!render_(DW, DH)) {
    // The placeholder has the image's size, whatever was asked.
    if (in_label_)
      draw_empty(XP - cx, YP - cy);
    else
      draw_empty(XP, YP);
    return;
  }
  units_(UW, UH);
  Fl_RGB_Image::draw(XP, YP, WP, HP, cx, cy);
}

bool Fl_SVG_Image::render_(int WP, int HP) {
  restyle_(*this);
  return render_as_(WP, HP, flatten_);
}

// Takes the stylesheet and background colour that look_() of \p source
// (this image, or the one a copy is made of) asks for now.
void Fl_SVG_Image::restyle_(const Fl_SVG_Image &source) {
  std::string css;
  Fl_Color bg = source.bgcolor_;
  if (!source.look_(css, bg)) return;
  bgcolor_ = bg;
  const char *now = stylesheet();
  if (css != (now ? now : "")) stylesheet(css.c_str());
}

// Whether the kept raster shows the document at WP x HP as asked: as it
// is, or, not flattened yet, once flattened in place. Straight colour
// flattens exactly into what a flattening render gives; after colour
// effects it would not, so those render again.
bool Fl_SVG_Image::serves_(int WP, int HP, bool flat, unsigned rgb) const {
  if (!raster_ || raster_->width() != WP || raster_->height() != HP)
    return false;
  if (flat == raster_flat_) return !flat || draw_rgb_ == rgb;
  return flat && effects_.empty();
}

bool Fl_SVG_Image::render_as_(int WP, int HP, bool flat) {
  // The raster cache before any load: a file it has pixels for is not
  // read. Pixels it gives, or that are kept, are taken as they are or
  // flattened in place below.
  if (!from_cache_(WP, HP, flat)) {
    if (pending_) finish_load_(WP, HP);
    if (WP <= 0 || HP <= 0 || !document_) return false;
  }
  const unsigned rgb = rgb_of(bgcolor_);
  // A raster is kept only with a document, or one the raster cache knows.
  if (serves_(WP, HP, flat, rgb)) {
    if (flat && !raster_flat_) {
      uncache();
      svg_flatten_straight_pixels(raster_->data(), raster_->pixels(),
                                  uchar(rgb >> 24), uchar(rgb >> 16),
                                  uchar(rgb >> 8));
      raster_flat_ = true;
      draw_rgb_ = rgb;
    }
    return true;
  }
  if (!document_) return false;
  std::unique_ptr<Raster> raster = document_->render(WP, HP);
  if (!raster) {
    // w() and h() stay in units: WP x HP may be device pixels.
    uncache();
    release_raster_();
    return false;
  }
  adopt_(std::move(raster), flat);
  return true;
}

// Makes a fresh render of the document the image's pixels.
void Fl_SVG_Image::adopt_(std::unique_ptr<Raster> raster, bool flat) {
  const int WP = raster->width(), HP = raster->height();
  const unsigned rgb = rgb_of(bgcolor_);
  // Conversion to R, G, B, A and flattening or un-premultiplying, in one
  // pass over the raster; then the colour effects.
  if (flat)
    svg_convert_flatten_pixels(raster->data(), raster->pixels(),
                               uchar(rgb >> 24), uchar(rgb >> 16),
                               uchar(rgb >> 8));
  else
    svg_convert_unpremultiply_pixels(raster->data(), raster->pixels());
  apply_effects_(raster->data(), WP, HP);
  keep_(std::move(raster), flat, rgb);
  to_cache_();
}

// Makes finished pixels (converted, flattened or not, effects applied) the
// image's pixels.
void Fl_SVG_Image::keep_(std::unique_ptr<Raster> raster, bool flat,
                         unsigned rgb) {
  uncache();
  w(raster->width());
  h(raster->height());
  raster_ = std::move(raster);
  array = raster_->data();  // the base's data() already points at array
  alloc_array = 0;          // the raster owns its memory
  raster_flat_ = flat;
  draw_rgb_ = rgb;
}

void Fl_SVG_Image::apply_effects_(unsigned char *rgba, int W, int H) const {
  if (effects_.empty()) return;
  // FLTK's own effects, on an image over the raster: each one makes a new
  // array in the image, which it deletes at the end.
  Fl_RGB_Image fltk(rgba, W, H, 4);
  for (const effect_ &e : effects_) {
    if (e.desaturate)
      fltk.desaturate();
    else
      fltk.color_average(e.color, e.amount);
  }
  if (fltk.array == rgba) return;
  const size_t npix = static_cast<size_t>(W) * static_cast<size_t>(H);
  const uchar *from = fltk.array;
  if (fltk.d() == 4) {
    std::memcpy(rgba, from, npix * 4);
    return;
  }
  // Desaturated: grey and alpha, spread back over four bytes.
  for (size_t i = 0; i < npix; ++i) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = from[2 * i];
    rgba[4 * i + 3] = from[2 * i + 1];
  }
}

void Fl_SVG_Image::add_effect_(const effect_ &e) {
  effects_.push_back(e);
  if (!raster_) return;
  // Everything reading array sees the effect at once: render again at the
  // same size, so that the whole chain applies to fresh pixels.
  const int UW = w(), UH = h();
  const int W = raster_->width(), H = raster_->height();
  release_raster_();
  render_(W, H);
  units_(UW, UH);
}

void Fl_SVG_Image::color_average(Fl_Color c, float i) {
  add_effect_(effect_{false, c, i});
}

void Fl_SVG_Image::desaturate() { add_effect_(effect_{true, 0, 0.0f}); }

#if FL_API_VERSION >= 10400
Fl_Image *Fl_SVG_Image::copy(int W, int H) const {
#else
Fl_Image *Fl_SVG_Image::copy(int W, int H) {
#endif
  Fl_SVG_Image *image = new Fl_SVG_Image(*this, W, H);
  image->raster_cached_ = raster_cached_;
  image->cache_source_ = cache_source_;
  image->restyle_(*this);
  image->render_as_(W, H, false);
  return image;
}

int Fl_SVG_Image::stylesheet(const char *css) {
  if (pending_ && pending_->from_file()) {
    if (pending_->stylesheet() == (css ? css : "")) return 0;
    pending_->stylesheet(css ? css : "");
    if (raster_) uncache();
    release_raster_();  // from the raster cache, under the former one
    return 0;
  }
  if (!document_) return -1;
  Source source = document_->source();
  source.stylesheet = css ? css : "";
  if (source.stylesheet == document_->source().stylesheet) return 0;
  std::shared_ptr<const Document> doc =
      open_document(source, document_->isolated());
  if (!doc) return -1;
  install_(std::move(doc));
  return 0;
}

const char *Fl_SVG_Image::stylesheet() const {
  if (pending_ && pending_->from_file())
    return pending_->stylesheet().empty() ? nullptr
                                          : pending_->stylesheet().c_str();
  if (!document_ || document_->source().stylesheet.empty()) return nullptr;
  return document_->source().stylesheet.c_str();
}

int Fl_SVG_Image::element(const char *id) {
  restyle_(*this);
  if (pending_) finish_load_(0, 0);
  if (!document_) return -1;
  Source source = document_->source();
  source.element = id ? id : "";
  if (source.element == document_->source().element) return 0;
  std::shared_ptr<const Document> doc =
      open_document(source, document_->isolated());
  if (!doc || doc->width() <= 0 || doc->height() <= 0) return -1;
  install_(std::move(doc));
  w(pt_width_);
  h(pt_height_);
  return 0;
}

const char *Fl_SVG_Image::element() const {
  if (!document_ || document_->source().element.empty()) return nullptr;
  return document_->source().element.c_str();
}

void Fl_SVG_Image::cache_budget(size_t bytes) {
  Parsed_Cache::shared().budget(bytes);
}

size_t Fl_SVG_Image::cache_budget() { return Parsed_Cache::shared().budget(); }

bool Fl_SVG_Image::hit(int at_x, int at_y, int thresh) {
  if (!array) return false;
  if (d() < 4) return true;
  if (at_x < 0 || at_x >= w() || at_y < 0 || at_y >= h() || !raster_)
    return false;
  // (at_x, at_y) is in drawing units; the raster may hold more pixels:
  // the one under the unit's centre counts.
  const long long RW = raster_->width(), RH = raster_->height();
  const size_t px = static_cast<size_t>((2 * at_x + 1) * RW / (2 * w()));
  const size_t py = static_cast<size_t>((2 * at_y + 1) * RH / (2 * h()));
  const size_t idx = (py * static_cast<size_t>(RW) + px) * 4 + 3;
  return static_cast<int>(array[idx]) > thresh;
}

// --- process-wide limits and the helper's place ---------------------------

void Fl_SVG_Image::isolation_limits(double seconds, size_t bytes) {
  helper_limits(seconds, bytes);
}

double Fl_SVG_Image::isolation_time_limit() { return helper_time_limit(); }

size_t Fl_SVG_Image::isolation_memory_limit() { return helper_memory_limit(); }

void Fl_SVG_Image::isolation_helper(const char *path) { helper_path(path); }

void Fl_SVG_Image::max_pixels(size_t pixels) { Raster::max_pixels(pixels); }

size_t Fl_SVG_Image::max_pixels() { return Raster::max_pixels(); }

}  // namespace vantrel
