//
// vantrel-demo: a one-window SVG viewer built on Fl_SVG_Image and
// Fl_SVG_Button.
//

#include "viewer.H"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <Fl_SVG_Image.H>

int main(int, char **) {
  // The Open dialog's preview loads files through Fl_Shared_Image.
  fl_register_svg_images();
  Fl_Double_Window *window = make_window();
  window->show();
  Fl::run();
  return 0;
}
