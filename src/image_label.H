//
// FLTK's image label type, drawing an Fl_SVG_Image at its own size.
// Internal to the library.
//

#ifndef vantrel_image_label_H
#define vantrel_image_label_H

#include <FL/Enumerations.H>

struct Fl_Label;

namespace vantrel {

/// The label type that stands in for FLTK's _FL_IMAGE_LABEL: an
/// Fl_SVG_Image (or one an Fl_Shared_Image holds) is drawn at its own size,
/// aligned and clipped as FLTK draws any image label; other images as FLTK
/// draws them.
class Image_Label {
public:
  /// Sets the label type, and makes sure it is set again before every
  /// paint (any other image's label() puts FLTK's own back).
  static void use();

private:
  static void draw(const Fl_Label *label, int X, int Y, int W, int H,
                   Fl_Align align);
  static void measure(const Fl_Label *label, int &W, int &H);
};

}  // namespace vantrel

#endif
