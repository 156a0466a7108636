//
// FLTK's image label type, drawing an Fl_SVG_Image at its own size.
//

#include "image_label.H"

#include "Fl_SVG_Image.H"

#include <FL/Fl.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Widget.H>

namespace vantrel {

namespace {

// The image a shared image draws (FLTK 1.3 has no accessor for it).
struct Shared_Image_Peek : Fl_Shared_Image {
  static Fl_Image *held(Fl_Shared_Image *shared) {
#if FL_API_VERSION >= 10400
    return const_cast<Fl_Image *>(shared->image());
#else
    return shared->*(&Shared_Image_Peek::image_);
#endif
  }
};

// FLTK's own image label type, which Fl_Image keeps protected.
struct Fltk_Image_Label : Fl_Image {
  using Fl_Image::labeltype;
  using Fl_Image::measure;
};

// The SVG image that draws a label's image: the image itself, or the one
// an Fl_Shared_Image holds (SVG files loaded by the shared-image handler).
Fl_SVG_Image *svg_in(Fl_Image *image) {
  if (Fl_SVG_Image *svg = dynamic_cast<Fl_SVG_Image *>(image)) return svg;
  if (Fl_Shared_Image *shared = dynamic_cast<Fl_Shared_Image *>(image))
    return dynamic_cast<Fl_SVG_Image *>(Shared_Image_Peek::held(shared));
  return nullptr;
}

}  // namespace

void Image_Label::use() {
  Fl::set_labeltype(_FL_IMAGE_LABEL, draw, measure);
  // Any other image's label() puts FLTK's own label type back, an
  // Fl_Shared_Image holding an SVG image among them; FLTK runs its checks
  // just before it draws, so the wrapper is back for every paint.
  static bool checking = false;
  if (!checking) {
    checking = true;
    Fl::add_check(
        [](void *) { Fl::set_labeltype(_FL_IMAGE_LABEL, draw, measure); });
  }
}

void Image_Label::draw(const Fl_Label *label, int X, int Y, int W, int H,
                       Fl_Align align) {
  // FLTK's own label type aligns and clips; the flag makes the image's
  // draw() keep its own size inside the box it is given.
  Fl_Image *image =
      reinterpret_cast<Fl_Image *>(const_cast<char *>(label->value));
  Fl_SVG_Image *svg = svg_in(image);
  if (svg) svg->in_label_ = true;
  Fltk_Image_Label::labeltype(label, X, Y, W, H, align);
  if (svg) svg->in_label_ = false;
}

void Image_Label::measure(const Fl_Label *label, int &W, int &H) {
  Fltk_Image_Label::measure(label, W, H);
}

}  // namespace vantrel
