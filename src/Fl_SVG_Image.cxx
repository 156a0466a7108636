//
// Fl_SVG_Image: loading, drawing, copies and colour effects.
//

#include "Fl_SVG_Image.H"

#include "background_load.H"
#include "color_value.H"
#include "device_size.H"
#include "document/inflate.H"
#include "document_opener.H"
#include "image_cache.H"
#include "image_effects.H"
#include "image_label.H"
#include "image_raster.H"
#include "pending_load.H"

#include <FL/Fl_Window.H>

#include <memory>
#include <string>

namespace vantrel {

namespace {

// The file a pending load is still to read, if any.
const char *file_of(const std::unique_ptr<Pending_Load> &pending) {
  return pending && pending->from_file() ? pending->path().c_str() : nullptr;
}

}  // namespace

// --- loading ----------------------------------------------------------------

void Fl_SVG_Image::init_(Fl_Color c) {
  Image_Label::use();
  cache_ = std::make_unique<Raster_Cache_Link>();
  bgcolor_ = c;
  flatten_ = true;
  pt_width_ = pt_height_ = 0;
  isolated_ = isolation();
}

Fl_SVG_Image::Fl_SVG_Image(const char *bits, size_t len, int W, int H,
                           Fl_Color c)
    : Fl_RGB_Image(nullptr, W, H, 4, 0) {
  init_(c);
  svgdata(bits, len);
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

// The file constructors' load: an image of a file whose document the
// raster cache knows waits as with Load::when_drawn, its size known, so
// that a draw the cache serves reads nothing; any other is read and parsed
// now, and the cache learns its size.
void Fl_SVG_Image::load_file_cached_(const char *filename) {
  int pw = 0, ph = 0;
  if (cache_->known_size(filename, pw, ph)) {
    using Place = Pending_Load::Place;
    pending_ = std::make_unique<Pending_Load>(
        filename, isolated_ ? Place::helper : Place::here, pw, ph);
    d(4);
    ld(0);
    if (w() == 0) w(pw);
    if (h() == 0) h(ph);
    return;
  }
  take_(load_file(filename, std::string(), isolated_));
  if (document_) cache_->learn_size(*document_);
}

int Fl_SVG_Image::svgdata(const char *data, size_t len) {
  cache_->forget();
  destroy();
  // The setting as it is now, as for a new image.
  isolated_ = isolation();
  Source source;
  source.text = text_of(data, len);
  take_(load_source(source, isolated_));
  return document_ ? 0 : -1;
}

// The one place where an image takes the document a load gave, or its
// failure.
void Fl_SVG_Image::take_(Loaded loaded) {
  if (!loaded.document) {
    destroy();
    // FLTK's fail() reports ld() only for an image without pixels of its
    // own (a size or depth of 0); w() and h() keep the size asked for.
    d(0);
    ld(loaded.failure == Load_Failure::unreadable ? ERR_FILE_ACCESS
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

void Fl_SVG_Image::install_(std::shared_ptr<const Document> doc) {
  release_raster_();
  document_ = std::move(doc);
  pt_width_ = document_->width();
  pt_height_ = document_->height();
}

Fl_SVG_Image::~Fl_SVG_Image() { destroy(); }

void Fl_SVG_Image::destroy() {
  document_.reset();
  pending_.reset();
  release_raster_();
}

char *Fl_SVG_Image::decompGZ(const char *in, size_t size) {
  static_assert(max_inflated_size == vantrel::max_inflated_size,
                "one limit for the inflater and the image");
  Inflation inflation = inflate_stream(in, size);
  if (inflation.kind != Inflation::Kind::inflated) return nullptr;
  return inflation.text.release();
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

int Fl_SVG_Image::stylesheet(const char *css) {
  if (pending_ && pending_->from_file()) {
    if (pending_->stylesheet() == (css ? css : "")) return 0;
    pending_->stylesheet(css ? css : "");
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

void Fl_SVG_Image::raster_cached(bool on) { cache_->used(on); }

bool Fl_SVG_Image::raster_cached() const { return cache_->used(); }

// --- drawing ----------------------------------------------------------------

void Fl_SVG_Image::draw(int XP, int YP, int WP, int HP, int cx, int cy) {
  restyle_(*this);
  // Another image's label() puts FLTK's own label type back.
  Image_Label::use();
  // A document that waits for its first draw is loaded now, but for one
  // loaded in the background: that waits for the size it is drawn at.
  // A file the raster cache may have pixels for waits for render_().
  using Place = Pending_Load::Place;
  if (pending_ && pending_->place() != Place::worker &&
      !(pending_->from_file() && cache_->active()))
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

void Fl_SVG_Image::label(Fl_Widget *w) {
  Fl_RGB_Image::label(w);
  Image_Label::use();
}

void Fl_SVG_Image::label(Fl_Menu_Item *m) {
  Fl_RGB_Image::label(m);
  Image_Label::use();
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

bool Fl_SVG_Image::serves_(int WP, int HP, bool flat, unsigned rgb) const {
  return raster_ && raster_->serves(WP, HP, flat, rgb, effects_ != nullptr);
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
    if (flat && !raster_->flat()) {
      uncache();
      raster_->flatten(rgb);
    }
    return true;
  }
  if (!document_) return false;
  std::unique_ptr<Raster> raster = document_->render(WP, HP);
  if (!raster) {
    // w() and h() stay in units: WP x HP may be device pixels.
    release_raster_();
    return false;
  }
  adopt_(std::move(raster), flat);
  return true;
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

// What the raster cache keys this image's raster at WP x HP by.
Raster_Look Fl_SVG_Image::look_at_(int WP, int HP, bool flat,
                                   unsigned rgb) const {
  Raster_Look look;
  look.stylesheet = stylesheet() ? stylesheet() : "";
  look.element = element() ? element() : "";
  look.width = WP;
  look.height = HP;
  look.flat = flat;
  look.rgb = rgb;
  look.effects = effects_.get();
  return look;
}

// Whether the raster holds, or can be flattened in place into, what a
// render at WP x HP would give; or else the raster cache had it, which it
// now holds.
bool Fl_SVG_Image::from_cache_(int WP, int HP, bool flat) {
  const unsigned rgb = rgb_of(bgcolor_);
  if (serves_(WP, HP, flat, rgb)) return true;
  if (WP <= 0 || HP <= 0 || !has_document() || !cache_->active()) return false;
  std::unique_ptr<Raster> found = cache_->find(
      look_at_(WP, HP, flat, rgb), file_of(pending_), document_.get());
  if (!found) return false;
  keep_(std::make_unique<Image_Raster>(std::move(found), flat, rgb));
  return true;
}

// Makes a fresh render of the document the image's pixels, and gives them
// to the raster cache.
void Fl_SVG_Image::adopt_(std::unique_ptr<Raster> raster, bool flat) {
  const unsigned rgb = rgb_of(bgcolor_);
  keep_(Image_Raster::finish(std::move(raster), flat, rgb, effects_.get()));
  if (cache_->active())
    cache_->store(look_at_(raster_->width(), raster_->height(), flat, rgb),
                  raster_->data(), file_of(pending_), document_.get());
}

// Makes finished pixels the image's pixels.
void Fl_SVG_Image::keep_(std::unique_ptr<Image_Raster> raster) {
  uncache();
  raster_ = std::move(raster);
  w(raster_->width());
  h(raster_->height());
  array = raster_->data();  // the base's data() already points at array
  alloc_array = 0;          // the raster owns its memory
}

void Fl_SVG_Image::release_raster_() {
  if (raster_) uncache();
  array = nullptr;
  alloc_array = 0;
  raster_.reset();
}

void Fl_SVG_Image::size(int W, int H) {
  // A raster of another size would be read as w() x h() pixels by the
  // inherited drawing and by FLTK code reading array: drop it, and the next
  // draw renders afresh.
  if (raster_ && (W != w() || H != h())) release_raster_();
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

// --- copies -----------------------------------------------------------------

Fl_SVG_Image::Fl_SVG_Image(const Fl_SVG_Image &from, int W, int H)
    : Fl_RGB_Image(nullptr, W, H, 4, 0), document_(from.document_),
      pending_(from.pending_ ? std::make_unique<Pending_Load>(*from.pending_)
                             : nullptr),
      effects_(from.effects_ ? std::make_unique<Image_Effects>(*from.effects_)
                             : nullptr),
      cache_(std::make_unique<Raster_Cache_Link>(*from.cache_)),
      pt_width_(from.pt_width_), pt_height_(from.pt_height_),
      bgcolor_(from.bgcolor_), flatten_(from.flatten_),
      isolated_(from.isolated_) {}

#if FL_API_VERSION >= 10400
Fl_Image *Fl_SVG_Image::copy(int W, int H) const {
#else
Fl_Image *Fl_SVG_Image::copy(int W, int H) {
#endif
  Fl_SVG_Image *image = new Fl_SVG_Image(*this, W, H);
  image->restyle_(*this);
  image->render_as_(W, H, false);
  return image;
}

// --- colour effects ---------------------------------------------------------

// Everything reading array sees a new effect at once: the image renders
// again at the same size, so that the whole chain applies to fresh pixels.
void Fl_SVG_Image::effects_changed_() {
  if (!raster_) return;
  const int UW = w(), UH = h();
  const int W = raster_->width(), H = raster_->height();
  release_raster_();
  render_(W, H);
  units_(UW, UH);
}

void Fl_SVG_Image::color_average(Fl_Color c, float i) {
  if (!effects_) effects_ = std::make_unique<Image_Effects>();
  effects_->color_average(c, i);
  effects_changed_();
}

void Fl_SVG_Image::desaturate() {
  if (!effects_) effects_ = std::make_unique<Image_Effects>();
  effects_->desaturate();
  effects_changed_();
}

}  // namespace vantrel
