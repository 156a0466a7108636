//
// The number of device pixels per FLTK unit on the surface being drawn,
// and the size in device pixels of a drawing in FLTK's units. Internal to
// the library.
//

#ifndef vantrel_device_size_H
#define vantrel_device_size_H

namespace vantrel {

/// How many device pixels one of FLTK's units spans on the surface drawn
/// to now: FLTK 1.4's scaling (Fl::screen_scale(), FLTK_SCALING_FACTOR)
/// times, on Wayland, the compositor's buffer scale of the window being
/// drawn. 1 on FLTK 1.3.
double device_scale();

/// The size in device pixels, DW x DH (each at least 1), of W x H of
/// FLTK's units at device_scale().
void device_size(int W, int H, int &DW, int &DH);

}  // namespace vantrel

#endif  // vantrel_device_size_H
