//
// Fl_SVG_Button: a push button with SVG faces and the outline of its drawing.
//

#ifndef vantrel_Fl_SVG_Button_H
#define vantrel_Fl_SVG_Button_H

#include <FL/Fl_Button.H>

#include <memory>

namespace vantrel {

class Fl_SVG_Image;

/**
  A push button whose face is an Fl_SVG_Image instead of a box drawing.

  The button shows one of its faces at its top left corner, rendered 3
  pixels narrower and 3 pixels lower than the button, over its box in
  color() (or selection_color() while value() is set), with the label on
  top. The box is FL_FLAT_BOX unless box() sets another; it is drawn as
  Fl_Button draws it (down_box(), or the down form of box(), while value()
  is set), and FL_NO_BOX draws none, so that the face sits on whatever the
  parent drew (a toolbar of any colour):

  \li the down face while value() is set;
  \li otherwise the focus face while the pointer hovers over the button (a
      hover face; it has nothing to do with keyboard focus);
  \li otherwise the up face.

  The up face stands in for a missing down face. The highlight face is
  stored and owned but not drawn.

  Each face whose flatten() is set is flattened onto the colour of the box
  it is drawn over: the face shown while value() is set onto
  selection_color(), the others onto color(); with FL_NO_BOX onto the
  colour of the nearest enclosing widget that draws a box. A face with
  flatten(false) keeps its soft edges over whatever lies behind it, the
  right choice on a gradient or a picture. The colours are read at each
  draw, so changing them (or their values, with Fl::set_color()) after the
  faces were set takes effect at the next draw; an image that is several
  faces is rendered again whenever the colour under it changes.

  A shaped button (the default, see shaped()) has the outline of its
  drawing: a point that falls on a transparent pixel of the face drawn in
  that state (or outside it, as in the strips at the right and bottom) is
  off the button. A press there is refused and changes nothing (handle()
  returns 0, so FLTK may hand the press to whatever lies behind); a drag
  or release there during a press counts as one outside Fl_Button's box:
  the button gives back the value it held before the press, and a release
  there calls nothing back. This holds for momentary, toggle and radio
  buttons alike. A face that was never drawn has no pixels yet and
  refuses everything. Hover tracking (only when a focus face is set) tests
  the up face the same way.

  An unshaped button takes presses, drags and releases anywhere in its
  rectangle, as Fl_Button does, and hovers while the pointer is in it:
  right for toolbar icons, whose holes and margins are transparent.

  While the button is inactive (see Fl_Widget::active_r()) its face has
  FLTK's inactive look, what Fl_Image::inactive() gives, drawn from a copy
  the button keeps, so that an image shared with other buttons is left as
  it is: the drawing is dimmed, its transparent pixels stay transparent;
  the box (if any) and the label are dimmed as Fl_Button dims them. The copy
  is made again when another face is shown, the box colour changes or a
  face is set; a face image changed in place (svgdata(), stylesheet(),
  element(), colour effects) while the button stays inactive shows once
  the button is active again or a face is set. Keyboard focus is shown as
  on FLTK's buttons, with a dotted frame when Fl::visible_focus() is on.

  Ownership: a face handed to a setter becomes the button's. One image may
  be several faces of one button and a face of several buttons; it is
  deleted exactly once, when the last button holding it is destroyed. A
  setter that replaces a face gives the replaced image back to the caller,
  unless another face of this or another button still holds it.
*/
class Fl_SVG_Button : public Fl_Button {
  Fl_SVG_Image *up_image_;
  Fl_SVG_Image *down_image_;
  Fl_SVG_Image *focus_image_;
  Fl_SVG_Image *highlight_image_;
  bool focus_highlight_;  // the pointer hovers: the focus face is shown
  bool shaped_;
  // The face drawn while inactive: a copy of inactive_of_, flattened onto
  // inactive_bg_, with the inactive look. Null when none is kept.
  std::unique_ptr<Fl_Image> inactive_;
  const Fl_SVG_Image *inactive_of_;
  unsigned inactive_bg_;  // R, G, B of the colour it was flattened onto
  bool inactive_flat_ = true;

  void face_(Fl_SVG_Image *&slot, Fl_SVG_Image *img, Fl_Color bg);
  void hover_(bool on);
  static void release_(Fl_SVG_Image *&slot);
  bool hit_(Fl_SVG_Image *face) const;
  Fl_SVG_Image *shape_face_() const;
  void off_shape_();
  Fl_Image *inactive_face_(Fl_SVG_Image *face, Fl_Color bg);
  Fl_Color under_color_(Fl_Boxtype bt, Fl_Color box) const;

  Fl_SVG_Button(const Fl_SVG_Button &) = delete;
  Fl_SVG_Button &operator=(const Fl_SVG_Button &) = delete;

protected:
  /**
    Draws the box (none for FL_NO_BOX), the face for the current state,
    the label and the keyboard focus frame, clipped to the button;
    inactive, as described for the class. A button of type
    FL_HIDDEN_BUTTON draws nothing.
  */
  void draw() override;

public:
  /**
    A button at (\p X, \p Y), \p W × \p H pixels, with the label \p L (the
    pointer is kept, not a copy). It has no faces yet.
  */
  Fl_SVG_Button(int X, int Y, int W, int H, const char *L = 0);

  /** Deletes the faces no other button still holds. */
  ~Fl_SVG_Button() override;

  /**
    Handles an event. On a shaped button, presses, drags and releases are
    tested against the face drawn in the current state; off its drawing
    they return 0: a press changes nothing, a drag or release gives back
    the value held before the press. The pointer entering and moving
    tracks the hover state when a focus face is set: on the up face's
    drawing for a shaped button, in the rectangle for an unshaped one.
    Everything else, and every accepted event, goes to Fl_Button.
  */
  int handle(int event) override;

  /**
    Sets the up face, drawn while the button is up; its drawing is the
    button's shape. Its size is set to w() × h() and its background colour
    to color(); the button takes it over and draws it (w() - 3) × (h() - 3)
    at its top left corner, the strips right of and below it in the box the
    button has (see box()). Null clears the face.
  */
  void up_image(Fl_SVG_Image *img);
  /** The up face, or null. */
  const Fl_SVG_Image *image() const { return up_image_; }

  /**
    Sets the face drawn while value() is set; as up_image(), with the
    background colour set to selection_color().
  */
  void down_image(Fl_SVG_Image *img);
  /** The down face, or null. */
  const Fl_SVG_Image *down_image() const { return down_image_; }

  /**
    Sets the hover face, drawn while the pointer hovers over the button (on
    the drawing of the up face, for a shaped button); as up_image().
    Without one there is no hover tracking.
  */
  void focus_image(Fl_SVG_Image *img);
  /** The hover face, or null. */
  const Fl_SVG_Image *focus_image() const { return focus_image_; }

  /** Sets the highlight face, which is kept but not drawn; as up_image(). */
  void highlight_image(Fl_SVG_Image *img);
  /** The highlight face, or null. */
  const Fl_SVG_Image *highlight_image() const { return highlight_image_; }

  /**
    Sets whether the button has the outline of its drawing. True (the
    default): presses, drags, releases and hover count only on the opaque
    pixels of the face, for buttons of any outline. False: the whole
    rectangle, the strips at the right and bottom included, takes them as
    an Fl_Button does, for icons with transparent holes and margins.
  */
  void shaped(bool on) { shaped_ = on; }
  /** Whether the button has the outline of its drawing; true by default. */
  bool shaped() const { return shaped_; }
};

}  // namespace vantrel

using vantrel::Fl_SVG_Button;

#endif  // vantrel_Fl_SVG_Button_H
