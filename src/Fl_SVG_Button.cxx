//
// Fl_SVG_Button: faces, drawing, the shape test and hover tracking.
//

#include "Fl_SVG_Button.H"

#include "Fl_SVG_Image.H"
#include "color_value.H"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

namespace vantrel {

namespace {

// Alpha above which a pixel of a face counts as part of the drawing: a
// flattened face holds only alpha 0 or 255; on one that is not flattened
// a faint edge does not take the pointer.
const int hit_threshold = 120;

// The face is rendered this many pixels smaller than the button in each
// direction; the strips at the right and bottom show the flat box only.
const int face_inset = 3;

}  // namespace

Fl_SVG_Button::Fl_SVG_Button(int X, int Y, int W, int H, const char *L)
    : Fl_Button(X, Y, W, H, L), up_image_(nullptr), down_image_(nullptr),
      focus_image_(nullptr), highlight_image_(nullptr), focus_highlight_(false),
      shaped_(true), inactive_of_(nullptr), inactive_bg_(0) {
  box(FL_FLAT_BOX);
}

Fl_SVG_Button::~Fl_SVG_Button() {
  release_(up_image_);
  release_(down_image_);
  release_(focus_image_);
  release_(highlight_image_);
}

// Every face slot that holds an image counts as one holder of it, whichever
// button the slot belongs to. An image is deleted when a destructor drops
// the last holder; a setter that drops the last holder hands the image back
// to the caller instead.
void Fl_SVG_Button::release_(Fl_SVG_Image *&slot) {
  if (slot && --slot->holders_ == 0) delete slot;
  slot = nullptr;
}

void Fl_SVG_Button::face_(Fl_SVG_Image *&slot, Fl_SVG_Image *img, Fl_Color bg) {
  if (img) {
    img->size(w(), h());
    img->bgcolor(bg);
  }
  // Count the new holder first: setting a face to the image it already
  // holds must not drop the count to 0 on the way.
  if (img) ++img->holders_;
  if (slot) --slot->holders_;
  slot = img;
  // The kept copy may be of the face replaced, which its owner may delete
  // and whose address a new image may then take.
  inactive_.reset();
}

void Fl_SVG_Button::up_image(Fl_SVG_Image *img) {
  face_(up_image_, img, color());
}

void Fl_SVG_Button::down_image(Fl_SVG_Image *img) {
  face_(down_image_, img, selection_color());
}

void Fl_SVG_Button::focus_image(Fl_SVG_Image *img) {
  face_(focus_image_, img, color());
}

void Fl_SVG_Button::highlight_image(Fl_SVG_Image *img) {
  face_(highlight_image_, img, color());
}

// Whether the event's point lies on the drawing of the given face. The
// face's raster begins at the button's top left corner; points outside it
// (the strips at the right and bottom included), a face never drawn and a
// missing face all miss.
bool Fl_SVG_Button::hit_(Fl_SVG_Image *face) const {
  return face && face->hit(Fl::e_x - x(), Fl::e_y - y(), hit_threshold);
}

// The face whose drawing a press, drag or release is tested against: the
// down face while the value is set, else the up face. A down face that
// holds a document but is not rendered as it would be drawn now (a press
// and its release handled before the button could redraw, as in any quick
// click) has no pixels to test: the up face, still on screen, stands in.
Fl_SVG_Image *Fl_SVG_Button::shape_face_() const {
  if (!value() || !down_image_) return up_image_;
  if (down_image_->has_document() && !down_image_->rendered()) return up_image_;
  return down_image_;
}

void Fl_SVG_Button::hover_(bool on) {
  if (on != focus_highlight_) {
    focus_highlight_ = on;
    redraw();
  }
}

// The inactive look is a colour effect on the raster; a copy of the face
// takes it, so that the face itself, which other buttons may draw, keeps
// its colours. The copy is kept while the same face is drawn inactive onto
// the same colour.
Fl_Image *Fl_SVG_Button::inactive_face_(Fl_SVG_Image *face, Fl_Color bg) {
  const unsigned rgb = rgb_of(bg);
  if (!inactive_ || inactive_of_ != face || inactive_bg_ != rgb ||
      inactive_flat_ != face->flatten()) {
    face->bgcolor(bg);  // copied with the face
    inactive_.reset(face->copy(w() - face_inset, h() - face_inset));
    inactive_->inactive();
    inactive_of_ = face;
    inactive_bg_ = rgb;
    inactive_flat_ = face->flatten();
  }
  return inactive_.get();
}

// The colour a face is flattened onto: the box's, or without a box the
// colour of the nearest enclosing widget that draws one.
Fl_Color Fl_SVG_Button::under_color_(Fl_Boxtype bt, Fl_Color box) const {
  if (bt != FL_NO_BOX) return box;
  for (const Fl_Widget *p = parent(); p; p = p->parent())
    if (p->box() != FL_NO_BOX) return p->color();
  return FL_BACKGROUND_COLOR;
}

void Fl_SVG_Button::draw() {
  if (type() == FL_HIDDEN_BUTTON) return;
  const Fl_Color col = value() ? selection_color() : color();
  const Fl_Boxtype bt =
      value() ? (down_box() ? down_box() : fl_down(box())) : box();
  // Dimmed by FLTK when the button is inactive, as on any widget.
  draw_box(bt, col);
  const Fl_Color box = under_color_(bt, col);
  fl_push_clip(x(), y(), w(), h());
  Fl_SVG_Image *face = up_image_;
  if (value() && down_image_)
    face = down_image_;
  else if (focus_highlight_ && focus_image_)
    face = focus_image_;
  const int W = w() - face_inset, H = h() - face_inset;
  if (face && !active_r()) {
    // Flattened onto the colour under it (or not flattened), then dimmed,
    // as FLTK dims the box; transparent pixels stay transparent.
    inactive_face_(face, box)->draw(x(), y(), W, H, 0, 0);
  } else if (face) {
    inactive_.reset();
    // The colours are read here rather than when the face was set, so that
    // a later color() or selection_color() counts; the image renders again
    // only when the colour differs from its raster's.
    face->bgcolor(box);
    face->draw(x(), y(), W, H, 0, 0);
  }
  draw_label();
  if (Fl::focus() == this) draw_focus(bt, x(), y(), w(), h());
  fl_pop_clip();
}

// A drag or release off the drawing during a press: Fl_Button tells a
// point outside its box by the event's position, so the point is handed to
// it as a drag outside the box, where it gives back the value held before
// the press (calling back as it does then, for FL_WHEN_CHANGED).
void Fl_SVG_Button::off_shape_() {
  const int ex = Fl::e_x, ey = Fl::e_y;
  Fl::e_x = x() - 1;
  Fl::e_y = y() - 1;
  Fl_Button::handle(FL_DRAG);
  Fl::e_x = ex;
  Fl::e_y = ey;
}

int Fl_SVG_Button::handle(int event) {
  switch (event) {
  case FL_PUSH:
  case FL_RELEASE:
  case FL_DRAG:
    // The face drawn in this state; the up face stands in for a missing
    // down face, as it does on screen. An unshaped button leaves these to
    // Fl_Button, which takes the whole rectangle. A refused press changes
    // nothing; a release off the drawing is not handed on, so it calls
    // nothing back.
    if (shaped_ && !hit_(shape_face_())) {
      if (event != FL_PUSH) off_shape_();
      return 0;
    }
    break;
  case FL_LEAVE: hover_(false); break;
  case FL_ENTER:
  case FL_MOVE:
    // The pointer may enter straight onto the drawing: FLTK sends no
    // FL_MOVE for the point where it enters.
    if (focus_image_)
      hover_(shaped_ ? hit_(up_image_) : Fl::event_inside(this));
    break;
  default: break;
  }
  return Fl_Button::handle(event);
}

}  // namespace vantrel
