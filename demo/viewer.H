//
// vantrel-demo: the viewer's program-wide state, its callbacks and the
// window builder.
//

#ifndef vantrel_demo_viewer_H
#define vantrel_demo_viewer_H

#include <FL/Fl_Menu_Item.H>

class Fl_Box;
class Fl_Choice;
class Fl_Double_Window;
class Fl_Scroll;
namespace vantrel {
class Fl_SVG_Image;
}
class Fl_Widget;

/** The image the view shows; null until a file or a built-in is chosen. */
extern vantrel::Fl_SVG_Image *current_image;
/** Non-zero when current_image was made from a file and is the view's to
    delete; 0 for the built-in images, which live for the whole run. */
extern int current_image_owned;
/** Scale from the image's intrinsic size to its size on screen. Kept in
    single precision; each zoom step adds or subtracts 0.1. Unbounded. */
extern float zoom_factor;

/** The scrolling view area (set by make_window()). */
extern Fl_Scroll *view_scroll;
/** The box inside view_scroll whose label image is current_image. */
extern Fl_Box *view_box;

/** The "Select Built-in" menu: four items and the terminator. Each item's
    user data points at the item itself. */
extern Fl_Menu_Item builtin_menu[];

/**
  Creates the built-in images and the whole widget tree of the test window
  ("FLTK Vantrel Test App", 675 x 415, at least 600 x 415) and returns the
  window, not yet shown.
*/
Fl_Double_Window *make_window();

/** The skin switch below the command buttons (set by make_window()). */
extern Fl_Choice *skin_switch;
/** The skin switch below the command buttons: 0 FLTK's own boxes, 1 the
    light skin, 2 the dark one. */
void use_skin(int which);
/** The skin switch's callback: use_skin() with the choice's value. */
void skin_cb(Fl_Widget *w, void *data);

/** "Open SVG Image": asks for a file with the file chooser and shows it. */
void open_cb(Fl_Widget *w, void *data);
/** Shows the SVG file at \p path as the current image, deleting a previous
    image made from a file. A null \p path (a cancelled chooser) changes
    nothing. A file that cannot be read or parsed gives an empty view. */
void open_path(const char *path);
/** "Zoom Out 10%": zoom_factor - 0.1, then update_view(). */
void zoom_out_cb(Fl_Widget *w, void *data);
/** "Zoom In 10%": zoom_factor + 0.1, then update_view(). */
void zoom_in_cb(Fl_Widget *w, void *data);
/** Menu item "Crash": labels the menu button \p w and shows crash_image. */
void crash_cb(Fl_Widget *w, void *item);
/** Menu item "Vantrel Logo": labels \p w and shows logo_image. */
void logo_cb(Fl_Widget *w, void *item);
/** Menu item "Clear Button": labels \p w and shows clear_btn_image. */
void clear_btn_cb(Fl_Widget *w, void *item);
/** Menu item "Red Button": labels \p w and shows red_btn_image. */
void red_btn_cb(Fl_Widget *w, void *item);

/**
  Sizes view_box to the current image's intrinsic size times zoom_factor,
  makes the image its label image, centres the box in view_scroll (or puts
  it at the view's left or top edge when it is larger) and redraws the view.
*/
void update_view();

/** Deletes an image the view made from a file. The test suite points this
    at a counting function; the program never changes it. */
extern void (*release_owned_image)(vantrel::Fl_SVG_Image *image);

#endif  // vantrel_demo_viewer_H
