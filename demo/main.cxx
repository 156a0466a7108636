//
// vantrel-demo: a one-window SVG viewer built on Fl_SVG_Image and
// Fl_SVG_Button.
//
//   vantrel-demo [--skin NAME] [FLTK's options]
//   vantrel-demo --help | --version
//

#include "viewer.H"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>

#include <Fl_SVG_Image.H>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef VANTREL_DEMO_VERSION
#define VANTREL_DEMO_VERSION "unknown"
#endif

namespace {

const char *skin_name = nullptr;
bool want_help = false;
bool want_version = false;

// Fl::args() calls this for each argument before trying FLTK's own
// options: the number of arguments taken, or 0 for FLTK to look at.
int demo_arg(int argc, char **argv, int &i) {
  if (std::strcmp(argv[i], "--help") == 0) {
    want_help = true;
    i += 1;
    return 1;
  }
  if (std::strcmp(argv[i], "--version") == 0) {
    want_version = true;
    i += 1;
    return 1;
  }
  if (std::strcmp(argv[i], "--skin") == 0 && i + 1 < argc) {
    skin_name = argv[i + 1];
    i += 2;
    return 2;
  }
  return 0;
}

// A skin switch entry as --skin spells it: "Light contrast" is
// "light-contrast".
std::string option_name(const char *label) {
  std::string name;
  for (const char *c = label; *c; ++c)
    name +=
        *c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(*c)));
  return name;
}

// The skin switch's entries, as --skin spells them, separated by ", ".
std::string skin_names() {
  std::string names;
  for (int i = 0; i < skin_switch->size(); ++i) {
    const char *label = skin_switch->menu()[i].label();
    if (!label) continue;
    if (!names.empty()) names += ", ";
    names += option_name(label);
  }
  return names;
}

// The skin switch's entry named \p name, or -1.
int skin_index(const char *name) {
  for (int i = 0; i < skin_switch->size(); ++i) {
    const char *label = skin_switch->menu()[i].label();
    if (label && option_name(label) == name) return i;
  }
  return -1;
}

void usage(std::FILE *to) {
  std::fprintf(to,
               "Usage: vantrel-demo [--skin NAME] [FLTK's options]\n"
               "       vantrel-demo --help | --version\n"
               "A one-window SVG viewer: built-in drawings and any SVG file\n"
               "opened, shown at a zoom factor, with SVG buttons.\n"
               "  --skin NAME  start with a skin: %s\n"
               "  --help       print this and exit\n"
               "  --version    print the version and exit\n"
               "FLTK's options:\n%s\n",
               skin_names().c_str(), Fl::help);
}

}  // namespace

int main(int argc, char **argv) {
  // Before anything opens the display, so that --help and --version work
  // without one.
  int i = 1;
  const bool parsed = Fl::args(argc, argv, i, demo_arg) != 0 && i == argc;
  if (want_version) {
    std::printf("vantrel-demo %s\n", VANTREL_DEMO_VERSION);
    return 0;
  }
  // The Open dialog's preview loads files through Fl_Shared_Image.
  fl_register_svg_images();
  Fl_Double_Window *window = make_window();
  if (want_help) {
    usage(stdout);
    return 0;
  }
  int skin = 0;
  if (skin_name) skin = skin_index(skin_name);
  if (!parsed || skin < 0) {
    if (skin < 0)
      std::fprintf(stderr, "vantrel-demo: no skin '%s'\n", skin_name);
    usage(stderr);
    return 2;
  }
  // FLTK's options (-scheme, -geometry, -bg...) take effect here; the
  // scheme replaces box types, so the skin comes after.
  window->show(argc, argv);
  if (skin > 0) {
    use_skin(skin);
    skin_switch->value(skin);
  }
  Fl::run();
  return 0;
}
