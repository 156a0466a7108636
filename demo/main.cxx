//
// vantrel-demo: a one-window SVG viewer built on Fl_SVG_Image and
// Fl_SVG_Button.
//

#include "viewer.H"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

int main(int, char **) {
  Fl_Double_Window *window = make_window();
  window->show();
  Fl::run();
  return 0;
}
