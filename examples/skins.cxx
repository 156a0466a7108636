//
// skins: FLTK's common widgets plain and with each of Vantrel's skins.
//
//   skins [--exit-after SECONDS] [FLTK's options] [plain|light|dark|FILE.svg]
//
// A choice at the top switches between the skins while the program runs.
//

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Value_Slider.H>
#include <Fl_SVG_Skin.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using vantrel::Fl_SVG_Skin;

namespace {

std::unique_ptr<Fl_SVG_Skin> light, dark, from_file;

void use(int which) {
  switch (which) {
  case 1: light->apply(); break;
  case 2: dark->apply(); break;
  case 3:
    if (from_file) from_file->apply();
    break;
  default: Fl_SVG_Skin::restore(); break;
  }
}

void skin_cb(Fl_Widget *w, void *) {
  use(static_cast<Fl_Choice *>(w)->value());
}

void quit_cb(Fl_Widget *, void *) { std::exit(0); }

void exit_after(void *) { std::exit(0); }

// Fl::args() offers each argument here first: the program's own options.
// FLTK's (-scheme, -geometry, -bg...) it takes itself.
int own_arg(int argc, char **argv, int &i) {
  if (std::strcmp(argv[i], "--exit-after") == 0 && i + 1 < argc) {
    Fl::add_timeout(std::atof(argv[i + 1]), exit_after);
    i += 2;
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  light.reset(new Fl_SVG_Skin(Fl_SVG_Skin::Builtin::light));
  dark.reset(new Fl_SVG_Skin(Fl_SVG_Skin::Builtin::dark));
  // Options first, then at most one skin.
  int i = 1;
  const int stop = Fl::args(argc, argv, i, own_arg);
  int which = 0;
  if (stop && i < argc) {
    const char *name = argv[i++];
    if (std::strcmp(name, "light") == 0) {
      which = 1;
    } else if (std::strcmp(name, "dark") == 0) {
      which = 2;
    } else if (std::strcmp(name, "plain") != 0) {
      from_file.reset(new Fl_SVG_Skin(name));
      which = 3;
    }
  }
  if (!stop || i < argc) {
    std::fprintf(stderr,
                 "usage: skins [--exit-after SECONDS] [FLTK's options] "
                 "[plain|light|dark|FILE.svg]\n%s\n",
                 Fl::help);
    return 2;
  }

  Fl_Double_Window *window = new Fl_Double_Window(520, 400, "Vantrel skins");
  Fl_Menu_Bar *menu = new Fl_Menu_Bar(0, 0, 520, 26);
  menu->add("&File/&Open", 0, nullptr);
  menu->add("&File/&Save", 0, nullptr);
  menu->add("&File/&Quit", 0, quit_cb);
  menu->add("&Edit/&Copy", 0, nullptr);
  menu->add("&Edit/&Paste", 0, nullptr);
  menu->add("&Help/&About", 0, nullptr);

  Fl_Choice *skin = new Fl_Choice(80, 40, 140, 26, "Skin");
  skin->add("Plain FLTK|Light|Dark");
  if (from_file) skin->add("From file");
  skin->value(which);
  skin->callback(skin_cb);

  new Fl_Button(240, 40, 90, 26, "Button");
  Fl_Button *off = new Fl_Button(340, 40, 90, 26, "Inactive");
  off->deactivate();
  new Fl_Return_Button(440, 40, 66, 26, "OK");

  Fl_Input *input = new Fl_Input(80, 80, 240, 26, "Input");
  input->value("Text to edit");
  new Fl_Light_Button(340, 80, 166, 26, "Light button");

  Fl_Check_Button *check = new Fl_Check_Button(20, 118, 120, 24, "Check me");
  check->value(1);
  new Fl_Check_Button(140, 118, 110, 24, "Or me");
  Fl_Round_Button *r1 = new Fl_Round_Button(260, 118, 80, 24, "Radio");
  r1->type(FL_RADIO_BUTTON);
  r1->value(1);
  Fl_Round_Button *r2 = new Fl_Round_Button(340, 118, 80, 24, "Other");
  r2->type(FL_RADIO_BUTTON);

  Fl_Value_Slider *slider = new Fl_Value_Slider(20, 156, 230, 24);
  slider->type(FL_HOR_NICE_SLIDER);
  slider->bounds(0, 100);
  slider->value(40);
  Fl_Slider *plain = new Fl_Slider(260, 156, 246, 24);
  plain->type(FL_HOR_SLIDER);
  plain->value(0.7);

  Fl_Tabs *tabs = new Fl_Tabs(20, 196, 230, 180);
  Fl_Group *t1 = new Fl_Group(20, 222, 230, 154, "Browser");
  Fl_Hold_Browser *browser = new Fl_Hold_Browser(30, 232, 210, 134);
  const char *rows[] = {"Apples",       "Bananas", "Cherries", "Dates",
                        "Elderberries", "Figs",    "Grapes",   "Honeydew",
                        "Kiwis",        "Lemons"};
  for (const char *row : rows) browser->add(row);
  browser->select(3);
  t1->end();
  Fl_Group *t2 = new Fl_Group(20, 222, 230, 154, "Other");
  new Fl_Box(FL_ENGRAVED_BOX, 30, 232, 210, 60, "Engraved box");
  new Fl_Box(FL_ROUNDED_BOX, 30, 300, 100, 60, "Rounded");
  new Fl_Box(FL_SHADOW_BOX, 140, 300, 100, 60, "Shadow");
  t2->end();
  tabs->end();

  Fl_Scrollbar *scroll = new Fl_Scrollbar(260, 196, 246, 18);
  scroll->type(FL_HORIZONTAL);
  scroll->value(30, 20, 0, 100);
  Fl_Scrollbar *vscroll = new Fl_Scrollbar(488, 222, 18, 154);
  vscroll->value(10, 30, 0, 100);
  Fl_Progress *progress = new Fl_Progress(260, 226, 218, 22, "62 %");
  progress->value(62);
  progress->selection_color(FL_SELECTION_COLOR);
  // The skin's own symbols, as labels use them.
  const char *symbols[] = {"@check", "@radio", "@chevron", "@2chevron"};
  for (int i = 0; i < 4; ++i)
    new Fl_Box(FL_BORDER_BOX, 260 + i * 56, 260, 50, 40, symbols[i]);
  Fl_Button *red = new Fl_Button(260, 312, 105, 28, "Coloured");
  red->color(fl_rgb_color(0xd0, 0x3a, 0x2f));
  red->labelcolor(FL_WHITE);
  Fl_Button *green = new Fl_Button(373, 312, 105, 28, "Toggle");
  green->type(FL_TOGGLE_BUTTON);
  green->value(1);
  green->selection_color(fl_rgb_color(0x2e, 0x9e, 0x5b));
  new Fl_Box(FL_THIN_DOWN_BOX, 260, 348, 218, 28, "Thin down box");
  window->end();
  window->resizable(window);

  // A skin may come before show(argc, argv), which loads FLTK's scheme the
  // first time: the skin takes its boxes back before the first draw.
  use(which);
  window->show(argc, argv);
  return Fl::run();
}
