//
// What the fuzz targets share: stopping on a broken property, and reaching
// the image's render without an X display.
//

#ifndef vantrel_fuzz_check_H
#define vantrel_fuzz_check_H

#include "Fl_SVG_Image.H"

#include <FL/Enumerations.H>

#include <cstddef>

namespace fuzz {

/// Stops the run when a property fails: libFuzzer reports the trap as a
/// crash and keeps the input that caused it. Inlined, so the report names
/// the caller's line.
inline void check(bool holds) {
  if (!holds) __builtin_trap();
}

/// An image whose protected render_() the targets call: it does everything
/// draw() does before FLTK draws the raster, so no display is needed.
struct Image : vantrel::Fl_SVG_Image {
  Image(const char *bits, size_t len, int W = 0, int H = 0)
      : vantrel::Fl_SVG_Image(bits, len, W, H, FL_BACKGROUND_COLOR) {}
  using vantrel::Fl_SVG_Image::render_;
  /// render_() of any image (a copy is a plain Fl_SVG_Image).
  static bool render_of(vantrel::Fl_SVG_Image &img, int W, int H) {
    bool (vantrel::Fl_SVG_Image::*render)(int, int) = &Image::render_;
    return (img.*render)(W, H);
  }
};

}  // namespace fuzz

#endif
