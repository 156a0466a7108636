//
// The demo's built-in images, made from the compressed drawings.
//

#include "builtin_images.H"

#include "Fl_SVG_Image.H"

#include <FL/Enumerations.H>

vantrel::Fl_SVG_Image *button_up_image = nullptr;
vantrel::Fl_SVG_Image *clear_btn_image = nullptr;
vantrel::Fl_SVG_Image *open_down_image = nullptr;
vantrel::Fl_SVG_Image *zoom_out_down_image = nullptr;
vantrel::Fl_SVG_Image *red_btn_image = nullptr;
vantrel::Fl_SVG_Image *zoom_in_down_image = nullptr;
vantrel::Fl_SVG_Image *preview_image = nullptr;
vantrel::Fl_SVG_Image *logo_image = nullptr;
vantrel::Fl_SVG_Image *crash_image = nullptr;

namespace {

// An image of the document's own size, flattened onto the window colour
// until its user sets another.
vantrel::Fl_SVG_Image *from_svgz(const unsigned char *svgz, size_t len) {
  return new vantrel::Fl_SVG_Image(reinterpret_cast<const char *>(svgz), len, 0,
                                   0, FL_BACKGROUND_COLOR);
}

}  // namespace

void make_builtin_images() {
  button_up_image = from_svgz(clear_btn_svgz, clear_btn_svgz_len);
  clear_btn_image = from_svgz(clear_btn_svgz, clear_btn_svgz_len);
  open_down_image = from_svgz(teal_btn_svgz, teal_btn_svgz_len);
  zoom_out_down_image = from_svgz(red_btn_svgz, red_btn_svgz_len);
  red_btn_image = from_svgz(red_btn_svgz, red_btn_svgz_len);
  zoom_in_down_image = from_svgz(blue_btn_svgz, blue_btn_svgz_len);
  preview_image = from_svgz(vantrel_logo_svgz, vantrel_logo_svgz_len);
  logo_image = from_svgz(vantrel_logo_svgz, vantrel_logo_svgz_len);
  crash_image = from_svgz(crash_svgz, crash_svgz_len);
}
