//
// vantrel-demo: what the buttons and the built-in menu do.
//

#include "viewer.H"

#include "builtin_images.H"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Widget.H>

#include <Fl_SVG_Image.H>

vantrel::Fl_SVG_Image *current_image = nullptr;
int current_image_owned = 0;
float zoom_factor = 1.0f;

Fl_Scroll *view_scroll = nullptr;
Fl_Box *view_box = nullptr;

static void delete_image(vantrel::Fl_SVG_Image *image) { delete image; }

void (*release_owned_image)(vantrel::Fl_SVG_Image *image) = delete_image;

// Drops the current image before it is replaced: only an image made from a
// file is the view's own.
static void release_current_image() {
  if (current_image && current_image_owned) release_owned_image(current_image);
}

// Shows one of the built-in images, which the view never deletes, and puts
// the chosen item's text on the menu button.
static void show_builtin(Fl_Widget *menu_button, void *item,
                         vantrel::Fl_SVG_Image *image) {
  menu_button->label(static_cast<Fl_Menu_Item *>(item)->label());
  release_current_image();
  current_image_owned = 0;
  current_image = image;
  update_view();
}

namespace {

// Files from anywhere are parsed and rendered in the helper process while
// one of these lives: a document that crashes librsvg shows the placeholder
// instead of ending the demo. The built-in drawings stay in process.
class Isolating {
  const bool was_;

public:
  Isolating() : was_(vantrel::Fl_SVG_Image::isolation()) {
    vantrel::Fl_SVG_Image::isolation(true);
  }
  ~Isolating() { vantrel::Fl_SVG_Image::isolation(was_); }
};

}  // namespace

void open_path(const char *path) {
  if (!path) return;
  release_current_image();
  Isolating isolating;
  current_image = new vantrel::Fl_SVG_Image(path, 0, 0, FL_BACKGROUND_COLOR);
  current_image_owned = 1;
  update_view();
}

void open_cb(Fl_Widget *, void *) {
  // The chooser's preview loads the files it shows as shared images: they
  // are isolated too.
  Isolating isolating;
  open_path(fl_file_chooser("Open SVG file", "SVG Files (*.svg)", nullptr, 0));
}

// One zoom step: the sum is formed in double from the single-precision
// factor and the double 0.1, then rounded back to single precision.
static void zoom_by(double step) {
  zoom_factor = static_cast<float>(static_cast<double>(zoom_factor) + step);
  update_view();
}

void zoom_out_cb(Fl_Widget *, void *) { zoom_by(-0.1); }
void zoom_in_cb(Fl_Widget *, void *) { zoom_by(0.1); }

void crash_cb(Fl_Widget *w, void *item) { show_builtin(w, item, crash_image); }
void logo_cb(Fl_Widget *w, void *item) { show_builtin(w, item, logo_image); }
void clear_btn_cb(Fl_Widget *w, void *item) {
  show_builtin(w, item, clear_btn_image);
}
void red_btn_cb(Fl_Widget *w, void *item) {
  show_builtin(w, item, red_btn_image);
}

// Where a box of length `box` starts along a view of length `view` that
// starts at `origin`: centred, or at the origin when the box is longer.
static int centred(int origin, int view, int box) {
  return box > view ? origin : origin + view / 2 - box / 2;
}

void update_view() {
  if (current_image) {
    current_image->bgcolor(view_scroll->color());
    // Single-precision product, truncated toward zero.
    const int W = static_cast<int>(
        static_cast<float>(current_image->pt_width()) * zoom_factor);
    const int H = static_cast<int>(
        static_cast<float>(current_image->pt_height()) * zoom_factor);
    view_box->resize(view_box->x(), view_box->y(), W, H);
    current_image->size(view_box->w(), view_box->h());
    view_box->image(current_image);
  }
  view_box->resize(centred(view_scroll->x(), view_scroll->w(), view_box->w()),
                   view_box->y(), view_box->w(), view_box->h());
  view_box->resize(view_box->x(),
                   centred(view_scroll->y(), view_scroll->h(), view_box->h()),
                   view_box->w(), view_box->h());
  view_scroll->redraw();
}
