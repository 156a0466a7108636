//
// An image's colour effects, through FLTK's own.
//

#include "image_effects.H"

#include "color_value.H"
#include "document/raster_cache.H"

#include <FL/Fl_Image.H>

#include <cstddef>
#include <cstring>

namespace vantrel {

void Image_Effects::apply(unsigned char *rgba, int W, int H) const {
  if (list_.empty()) return;
  // FLTK's own effects, on an image over the pixels: each one makes a new
  // array in the image, which it deletes at the end.
  Fl_RGB_Image fltk(rgba, W, H, 4);
  for (const Effect &e : list_) {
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

void Image_Effects::add_to(Cache_Key &key) const {
  for (const Effect &e : list_)
    key.add(static_cast<long long>(e.desaturate ? 1 : 0))
        .add(static_cast<long long>(e.desaturate ? 0 : rgb_of(e.color)))
        .add(static_cast<double>(e.desaturate ? 0.0f : e.amount));
}

}  // namespace vantrel
