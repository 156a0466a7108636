//
// The size in device pixels of a drawing in FLTK's units. Internal to the
// library.
//

#ifndef vantrel_device_size_H
#define vantrel_device_size_H

namespace vantrel {

/// The size in device pixels, DW x DH, of W x H of FLTK's units at the
/// scale the current drawing runs at (FLTK 1.4's screen scaling; W x H on
/// FLTK 1.3).
void device_size(int W, int H, int &DW, int &DH);

}  // namespace vantrel

#endif  // vantrel_device_size_H
