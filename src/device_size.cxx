//
// The device scale of the surface being drawn, on X11 and Wayland alike.
//

#include "device_size.H"

#include <FL/Fl.H>

#if FL_API_VERSION >= 10400
#include <FL/Fl_Device.H>
#include <FL/Fl_Graphics_Driver.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#if defined(FLTK_USE_WAYLAND)
#include <FL/platform.H>
#endif
#endif

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

#if FL_API_VERSION >= 10400 && defined(FLTK_USE_WAYLAND)
// A Wayland window's buffer holds the compositor's scale times as many
// pixels as FLTK draws at, and FLTK's driver leaves that factor out of
// scale() while drawing to the window. Offscreens and image surfaces
// already count it in the driver's scale.
double buffer_scale() {
  if (!fl_wl_display()) return 1.0;  // the X11 backend of a hybrid build
  if (Fl_Surface_Device::surface() != Fl_Display_Device::display_device())
    return 1.0;
  Fl_Window *window = Fl_Window::current();
  if (!window || !window->shown()) return 1.0;
  const int s = fl_wl_buffer_scale(window);
  return s > 0 ? s : 1.0;
}
#elif FL_API_VERSION >= 10400
double buffer_scale() { return 1.0; }
#endif

}  // namespace

double device_scale() {
#if FL_API_VERSION >= 10400
  const double s = fl_graphics_driver ? fl_graphics_driver->scale() : 1.0;
  return (s > 0 ? s : 1.0) * buffer_scale();
#else
  return 1.0;
#endif
}

void device_size(int W, int H, int &DW, int &DH) {
  const double s = device_scale();
  if (s == 1.0) {
    DW = W;
    DH = H;
    return;
  }
  DW = std::max(1, static_cast<int>(std::lround(W * s)));
  DH = std::max(1, static_cast<int>(std::lround(H * s)));
}

}  // namespace vantrel
