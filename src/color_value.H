//
// The R, G, B value of an FLTK colour, in one byte layout for the whole
// library. Internal to the library.
//

#ifndef vantrel_color_value_H
#define vantrel_color_value_H

#include <FL/Enumerations.H>
#include <FL/Fl.H>

namespace vantrel {

/// The R, G, B value FLTK gives colour \p c now (an index's value may
/// change with Fl::set_color()), as 0xRRGGBB00: the layout of FLTK's own
/// RGB colours.
inline unsigned rgb_of(Fl_Color c) {
  uchar r = 0, g = 0, b = 0;
  Fl::get_color(c, r, g, b);
  return unsigned(r) << 24 | unsigned(g) << 16 | unsigned(b) << 8;
}

}  // namespace vantrel

#endif
