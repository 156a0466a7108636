//
// vantrel-demo: a one-window SVG viewer built on Fl_SVG_Image and
// Fl_SVG_Button.
//

#include "viewer.H"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>

#include <Fl_SVG_Image.H>

#include <cstring>

int main(int argc, char **argv) {
  // The Open dialog's preview loads files through Fl_Shared_Image.
  fl_register_svg_images();
  Fl_Double_Window *window = make_window();
  window->show();
  // --skin light|dark starts with a skin, as the switch chooses one.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--skin") != 0) continue;
    const int which = std::strcmp(argv[i + 1], "light") == 0  ? 1
                      : std::strcmp(argv[i + 1], "dark") == 0 ? 2
                                                              : 0;
    use_skin(which);
    skin_switch->value(which);
  }
  Fl::run();
  return 0;
}
