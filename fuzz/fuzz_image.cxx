//
// libFuzzer target: Fl_SVG_Image from a memory buffer, rendered at small
// sizes, with hit tests, copies and renders after the parsed document was
// dropped from the cache.
//
// Rendering goes through the protected render_(), which does everything
// draw() does before FLTK draws the raster, so no X display is needed. The
// target also checks what the library promises of every render: each alpha
// byte is 0 or 255, hit() agrees with it, and the pixels are the same
// whether the parsed document was kept or parsed again.
//

#include "Fl_SVG_Image.H"

#include <FL/Enumerations.H>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FuzzImage : vantrel::Fl_SVG_Image {
  FuzzImage(const char *bits, size_t len)
      : vantrel::Fl_SVG_Image(bits, len, 0, 0, FL_BACKGROUND_COLOR) {}
  using vantrel::Fl_SVG_Image::render_;
  // render_() of any image (a copy is a plain Fl_SVG_Image).
  static bool render_of(vantrel::Fl_SVG_Image &img, int W, int H) {
    bool (vantrel::Fl_SVG_Image::*render)(int, int) = &FuzzImage::render_;
    return (img.*render)(W, H);
  }
};

int clamp_side(int v) { return v < 1 ? 1 : v > 64 ? 64 : v; }

// A flattened raster holds only alpha 0 and 255; any raster's hit() follows
// its alpha.
void check_raster(vantrel::Fl_SVG_Image &img, int W, int H, bool flat = true) {
  if (!img.array || img.w() != W || img.h() != H) __builtin_trap();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char a =
          img.array[(static_cast<size_t>(y) * W + x) * 4 + 3];
      if (flat && a != 0 && a != 255) __builtin_trap();
      if (img.hit(x, y, 120) != (a > 120)) __builtin_trap();
    }
  if (img.hit(-1, 0, -1) || img.hit(W, 0, -1) || img.hit(0, H, -1))
    __builtin_trap();
}

bool render(FuzzImage &img, int W, int H) {
  if (!img.render_(W, H)) return false;
  check_raster(img, W, H);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *bits = reinterpret_cast<const char *>(data);
  FuzzImage img(bits, size);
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
  if (!svg_copy) __builtin_trap();
  // Its pixels keep their alpha until it is drawn, then are flattened in
  // place.
  if (svg_copy->array) {
    check_raster(*svg_copy, 9, 17, false);
    if (!FuzzImage::render_of(*svg_copy, 9, 17)) __builtin_trap();
    check_raster(*svg_copy, 9, 17);
  }

  // With no parsed document kept, the first size again parses afresh and
  // must give the same pixels as the kept parse did.
  const size_t budget = vantrel::Fl_SVG_Image::cache_budget();
  vantrel::Fl_SVG_Image::cache_budget(0);
  img.bgcolor(FL_BACKGROUND_COLOR);
  img.size(W, H);
  if (render(img, W, H) != drawn) __builtin_trap();
  if (drawn && std::memcmp(kept.data(), img.array, kept.size()) != 0)
    __builtin_trap();
  vantrel::Fl_SVG_Image::cache_budget(budget);

  // Edges that keep their alpha.
  img.flatten(false);
  if (img.render_(11, 7)) check_raster(img, 11, 7, false);
  img.flatten(true);

  // Replacing the document, and releasing it twice.
  if (img.svgdata(bits, size / 2) != 0) img.destroy();
  render(img, 8, 8);
  img.destroy();
  img.destroy();
  return 0;
}
