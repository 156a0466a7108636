//
// The demo's built-in images: nine Fl_SVG_Images made from the drawings
// compiled into the program.
//

#ifndef builtin_images_H
#define builtin_images_H

// The compressed drawings: crash_svgz, clear_btn_svgz, blue_btn_svgz,
// teal_btn_svgz, red_btn_svgz and vantrel_logo_svgz, each with its _len.
#include "builtin_svgz.H"

namespace vantrel {
class Fl_SVG_Image;
}

/** Up face of all three command buttons (clear_btn.svg). */
extern vantrel::Fl_SVG_Image *button_up_image;
/** The view's "Clear Button" choice (clear_btn.svg). */
extern vantrel::Fl_SVG_Image *clear_btn_image;
/** Down and focus face of "Open SVG Image" (teal_btn.svg). */
extern vantrel::Fl_SVG_Image *open_down_image;
/** Down and focus face of "Zoom Out 10%" (red_btn.svg). */
extern vantrel::Fl_SVG_Image *zoom_out_down_image;
/** The view's "Red Button" choice (red_btn.svg). */
extern vantrel::Fl_SVG_Image *red_btn_image;
/** Down and focus face of "Zoom In 10%" (blue_btn.svg). */
extern vantrel::Fl_SVG_Image *zoom_in_down_image;
/** The preview box's label image (vantrel_logo.svg). */
extern vantrel::Fl_SVG_Image *preview_image;
/** The view's "Vantrel Logo" choice (vantrel_logo.svg). */
extern vantrel::Fl_SVG_Image *logo_image;
/** The view's "Crash" choice (crash.svg). */
extern vantrel::Fl_SVG_Image *crash_image;

/**
  Creates the nine built-in images, in the order they are declared above,
  from the compressed drawings with the memory constructor: width and
  height 0, so each takes its document's size, and background colour
  FL_BACKGROUND_COLOR. A drawing used in two roles is loaded twice, one
  image per role, so that sizing or recolouring one leaves the other alone.
  The images live for the rest of the program; call this once.
*/
void make_builtin_images();

#endif  // builtin_images_H
