//
// The number of device pixels per FLTK unit on the surface being drawn.
//

#ifndef vantrel_device_scale_H
#define vantrel_device_scale_H

namespace vantrel {

/// How many device pixels one of FLTK's units spans on the surface drawn
/// to now: FLTK 1.4's scaling (Fl::screen_scale(), FLTK_SCALING_FACTOR)
/// times, on Wayland, the compositor's buffer scale of the window being
/// drawn. 1 on FLTK 1.3.
double device_scale();

/// W x H units in device pixels at device_scale(), each at least 1.
void device_size(int W, int H, int &DW, int &DH);

}  // namespace vantrel

#endif
