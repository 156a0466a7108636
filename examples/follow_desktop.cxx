//
// follow_desktop: a program that follows the desktop: light or dark,
// contrast, accent colour and icon theme, changed live when the user
// changes them.
//
//   follow_desktop [--exit-after SECONDS] [FLTK options]
//

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>
#include <Fl_Desktop.H>
#include <Fl_Icon_Theme.H>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Buttons with icons by name, got again from the desktop's icon theme
// whenever the desktop changes.
// Symbolic names: themes without symbolic icons give their full-colour
// ones ("document-open-symbolic" falls back to "document-open").
const char *const icon_names[] = {
    "document-new-symbolic", "document-open-symbolic", "document-save-symbolic",
    "edit-find-symbolic", "go-next-symbolic"};
Fl_Button *buttons[5];
std::unique_ptr<Fl_Image> icons[5];
Fl_Icon_Theme *theme;
Fl_Box *status;
std::string status_text;

void reload(void *) {
  for (int i = 0; i < 5; ++i) {
    icons[i].reset(theme->get(icon_names[i], 24, buttons[i]));
    buttons[i]->image(icons[i].get());
  }
  status_text = std::string(Fl_Desktop::dark() ? "dark" : "light") +
                (Fl_Desktop::high_contrast() ? ", high contrast" : "") +
                ", icons: " + theme->name();
  status->label(status_text.c_str());
}

void exit_after(void *) { std::exit(0); }

}  // namespace

int main(int argc, char **argv) {
  int i = 1;
  while (i < argc && std::strcmp(argv[i], "--exit-after") == 0 &&
         i + 1 < argc) {
    Fl::add_timeout(std::atof(argv[i + 1]), exit_after);
    // Leave the rest to FLTK's own options.
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
  }

  Fl_Double_Window *win = new Fl_Double_Window(340, 230, "Follows the desktop");
  for (int b = 0; b < 5; ++b)
    buttons[b] = new Fl_Button(10 + 40 * b, 10, 34, 34);
  Fl_Hold_Browser *list = new Fl_Hold_Browser(10, 54, 150, 120);
  for (const char *item : {"Inbox", "Drafts", "Sent", "Archive", "Trash"})
    list->add(item);
  list->select(2);
  new Fl_Input(170, 54, 160, 26);
  Fl_Check_Button *check = new Fl_Check_Button(170, 88, 160, 24, "Remember");
  check->value(1);
  Fl_Progress *progress = new Fl_Progress(170, 120, 160, 20);
  progress->value(60);
  progress->selection_color(FL_SELECTION_COLOR);  // the accent
  new Fl_Button(250, 150, 80, 26, "OK");
  status = new Fl_Box(10, 190, 320, 30);
  status->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  win->end();

  // Following the desktop: the skin, the selection colour and the icons.
  Fl_Desktop::follow();
  theme = new Fl_Icon_Theme();   // the desktop's icon theme, followed
  Fl_Desktop::callback(reload);  // icons got again after each change
  reload(nullptr);

  win->show(argc, argv);
  return Fl::run();
}
