//
// libFuzzer target: Fl_SVG_Image from a memory buffer. The first byte
// chooses how much is done with the document in the rest:
//
//   0, 1  parse only: loaded exactly when librsvg parses it, and then its
//         size is the one its root element's start tag gives (what a
//         deferred image reports before parsing) and its root is svg;
//   2     parse, then one render at 1 x 1;
//   3     renders at small sizes, with hit tests, copies and renders after
//         the parsed document was dropped from the cache.
//
// VANTREL_FUZZ_IMAGE_MODE=parse (or render1, full) in the environment runs
// every input in that mode, to measure it alone.
//
// What the library promises of every render is checked: each alpha byte
// is 0 or 255 (flattened), hit() agrees with it, and the pixels are the
// same whether the parsed document was kept or parsed again.
//

#include "check.H"
#include "document/inflate.H"
#include "document/parsed.H"
#include "document/root.H"

#include <FL/Enumerations.H>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

using fuzz::check;

namespace {

enum class Mode { parse, render1, full };

int clamp_side(int v) { return v < 1 ? 1 : v > 64 ? 64 : v; }

// A flattened raster holds only alpha 0 and 255; any raster's hit() follows
// its alpha.
void check_raster(vantrel::Fl_SVG_Image &img, int W, int H, bool flat = true) {
  check(img.array && img.w() == W && img.h() == H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char a =
          img.array[(static_cast<size_t>(y) * W + x) * 4 + 3];
      if (flat) check(a == 0 || a == 255);
      check(img.hit(x, y, 120) == (a > 120));
    }
  check(!img.hit(-1, 0, -1) && !img.hit(W, 0, -1) && !img.hit(0, H, -1));
}

bool render(fuzz::Image &img, int W, int H) {
  if (!img.render_(W, H)) return false;
  check_raster(img, W, H);
  return true;
}

// The image as loaded, against what its text says before any parse: the
// root element, and the size a deferred image would report, read from the
// first 16 KiB as it reads them.
void check_load(fuzz::Image &img, const char *bits, size_t size) {
  const bool loaded = img.has_document();
  check(loaded == (img.d() == 4));
  // FLTK's fail() also reports an image of no width or height (a document
  // whose root says 0) as broken.
  check(loaded && img.w() > 0 && img.h() > 0 ? img.fail() == 0
                                             : img.fail() != 0);
  if (!loaded || vantrel::looks_compressed(bits, size)) return;
  const std::string_view text(bits, size);
  check(vantrel::find_root(text) == vantrel::Root::svg);
  double w = 0, h = 0;
  if (!vantrel::root_extent(text.substr(0, 16384), w, h)) return;
  check(img.pt_width() == vantrel::round_size(w));
  check(img.pt_height() == vantrel::round_size(h));
}

void full(fuzz::Image &img, const char *bits, size_t size) {
  // The document's own proportions, kept small; then another size and
  // another background, each of which renders afresh; then the first again.
  const int W = clamp_side(img.pt_width()), H = clamp_side(img.pt_height());
  const bool drawn = render(img, W, H);
  std::vector<unsigned char> kept;
  if (drawn) kept.assign(img.array, img.array + static_cast<size_t>(W) * H * 4);
  render(img, 17, 9);
  img.bgcolor(FL_BLACK);
  render(img, 17, 9);

  // A copy shares the document and renders on its own.
  std::unique_ptr<Fl_Image> copy(img.copy(9, 17));
  auto *svg_copy = dynamic_cast<vantrel::Fl_SVG_Image *>(copy.get());
  check(svg_copy != nullptr);
  // Its pixels keep their alpha until it is drawn, then are flattened in
  // place.
  if (svg_copy->array) {
    check_raster(*svg_copy, 9, 17, false);
    check(fuzz::Image::render_of(*svg_copy, 9, 17));
    check_raster(*svg_copy, 9, 17);
  }

  // With no parsed document kept, the first size again parses afresh and
  // must give the same pixels as the kept parse did.
  const size_t budget = vantrel::Fl_SVG_Image::parse_cache_budget();
  vantrel::Fl_SVG_Image::parse_cache_budget(0);
  img.bgcolor(FL_BACKGROUND_COLOR);
  img.size(W, H);
  check(render(img, W, H) == drawn);
  if (drawn) check(std::memcmp(kept.data(), img.array, kept.size()) == 0);
  vantrel::Fl_SVG_Image::parse_cache_budget(budget);

  // Edges that keep their alpha.
  img.flatten(false);
  if (img.render_(11, 7)) check_raster(img, 11, 7, false);
  img.flatten(true);

  // Replacing the document, and releasing it twice.
  if (img.svgdata(bits, size / 2) != 0) img.destroy();
  render(img, 8, 8);
  img.destroy();
  img.destroy();
}

Mode mode_of(uint8_t first) {
  static const char *forced = std::getenv("VANTREL_FUZZ_IMAGE_MODE");
  if (forced && std::strcmp(forced, "parse") == 0) return Mode::parse;
  if (forced && std::strcmp(forced, "render1") == 0) return Mode::render1;
  if (forced && std::strcmp(forced, "full") == 0) return Mode::full;
  switch (first % 4) {
  case 0:
  case 1: return Mode::parse;
  case 2: return Mode::render1;
  default: return Mode::full;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const Mode mode = mode_of(data[0]);
  const char *bits = reinterpret_cast<const char *>(data) + 1;
  --size;
  // libFuzzer's buffer ends where the document does: reading past it is a
  // sanitizer error.
  fuzz::Image img(bits, size);
  check_load(img, bits, size);
  switch (mode) {
  case Mode::parse: break;
  case Mode::render1:
    if (render(img, 1, 1)) check(img.has_document());
    break;
  case Mode::full: full(img, bits, size); break;
  }
  return 0;
}
