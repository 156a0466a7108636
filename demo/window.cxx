//
// vantrel-demo: the test window and its widget tree.
//

#include "viewer.H"

#include "builtin_images.H"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Scroll.H>

#include <Fl_SVG_Button.H>
#include <Fl_SVG_Image.H>
#include <Fl_SVG_Skin.H>

// Used in place by the menu button. Each item carries itself as user data,
// so that its callback can read the item's text.
Fl_Menu_Item builtin_menu[] = {
    {"Crash", 0, crash_cb, &builtin_menu[0], 0, FL_NORMAL_LABEL, FL_HELVETICA,
     14, FL_BLACK},
    {"Vantrel Logo", 0, logo_cb, &builtin_menu[1], 0, FL_NORMAL_LABEL,
     FL_HELVETICA, 14, FL_BLACK},
    {"Clear Button", 0, clear_btn_cb, &builtin_menu[2], 0, FL_NORMAL_LABEL,
     FL_HELVETICA, 14, FL_BLACK},
    {"Red Button", 0, red_btn_cb, &builtin_menu[3], 0, FL_NORMAL_LABEL,
     FL_HELVETICA, 14, FL_BLACK},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};

// One of the three command buttons: the shared settings first, so that each
// face takes the button's colour as its background, then the faces. The
// down face doubles as the hover face. A flat box: the strips the face
// leaves at the right and bottom are the button's plain colour.
static Fl_SVG_Button *command_button(int X, int Y, const char *label,
                                     Fl_Callback *cb,
                                     vantrel::Fl_SVG_Image *down) {
  Fl_SVG_Button *o = new Fl_SVG_Button(X, Y, 160, 40, label);
  o->box(FL_FLAT_BOX);
  o->color(FL_BACKGROUND2_COLOR);
  o->selection_color(FL_BACKGROUND2_COLOR);
  o->labeltype(FL_NORMAL_LABEL);
  o->labelfont(FL_HELVETICA);
  o->labelsize(12);
  o->labelcolor(FL_BLACK);
  o->align(FL_ALIGN_CENTER);
  o->when(FL_WHEN_RELEASE);
  o->callback(cb, nullptr);
  o->up_image(button_up_image);
  o->down_image(down);
  o->focus_image(down);
  return o;
}

Fl_Choice *skin_switch = nullptr;

void use_skin(int which) {
  // The skins live as long as the program.
  static vantrel::Fl_SVG_Skin light(vantrel::Fl_SVG_Skin::Builtin::light);
  static vantrel::Fl_SVG_Skin dark(vantrel::Fl_SVG_Skin::Builtin::dark);
  if (which == 1)
    light.apply();
  else if (which == 2)
    dark.apply();
  else
    vantrel::Fl_SVG_Skin::restore();
}

void skin_cb(Fl_Widget *w, void *) {
  use_skin(static_cast<Fl_Choice *>(w)->value());
}

Fl_Double_Window *make_window() {
  make_builtin_images();

  Fl_Double_Window *window =
      new Fl_Double_Window(675, 415, "FLTK Vantrel Test App");
  window->color(FL_BACKGROUND2_COLOR);

  view_scroll = new Fl_Scroll(0, 0, 485, 415);
  view_scroll->box(FL_FLAT_BOX);
  view_scroll->color(53);
  view_box = new Fl_Box(0, 0, 485, 415);
  view_scroll->end();
  Fl_Group::current()->resizable(view_scroll);

  Fl_Group *column = new Fl_Group(485, 0, 190, 415);
  {
    Fl_Group *commands = new Fl_Group(485, 0, 190, 215);
    command_button(505, 75, "Open SVG Image", open_cb, open_down_image);
    command_button(505, 175, "Zoom Out 10%", zoom_out_cb, zoom_out_down_image);
    command_button(505, 125, "Zoom In 10%", zoom_in_cb, zoom_in_down_image);
    Fl_Menu_Button *menu =
        new Fl_Menu_Button(505, 5, 160, 25, "Select Built-in");
    menu->menu(builtin_menu);
    commands->end();

    Fl_Group *preview = new Fl_Group(485, 245, 190, 170);
    Fl_Box *preview_box = new Fl_Box(505, 245, 160, 160);
    preview_image->size(preview_box->w(), preview_box->h());
    preview_box->image(preview_image);
    preview->end();

    Fl_Group *spacer = new Fl_Group(485, 215, 190, 30);
    skin_switch = new Fl_Choice(545, 218, 120, 24, "Skin");
    skin_switch->add("Plain|Light|Dark");
    skin_switch->value(0);
    skin_switch->callback(skin_cb);
    spacer->resizable(nullptr);
    spacer->end();
    column->resizable(spacer);
  }
  column->end();

  window->size_range(600, 415, 0, 0, 0, 0, 0);
  window->end();
  return window;
}
