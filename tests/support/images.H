//
// Images made in or out of isolation, and their pixels, for the isolation
// and sandbox tests.
//

#ifndef vantrel_tests_support_images_H
#define vantrel_tests_support_images_H

#include "Fl_SVG_Image.H"

#include <memory>
#include <string>
#include <vector>

namespace vt {

/// An image of doc on white, isolated or not, at W x H (0: its own size).
inline std::unique_ptr<vantrel::Fl_SVG_Image>
make_image(const std::string &doc, bool isolated, int W = 0, int H = 0) {
  vantrel::Fl_SVG_Image::isolation(isolated);
  std::unique_ptr<vantrel::Fl_SVG_Image> image(
      new vantrel::Fl_SVG_Image(doc.data(), doc.size(), W, H, FL_WHITE));
  vantrel::Fl_SVG_Image::isolation(false);
  return image;
}

/// The R, G, B, A bytes of the image rendered at W x H (through copy(), as
/// FLTK renders without a display); empty when it does not render.
inline std::vector<unsigned char> pixels(vantrel::Fl_SVG_Image &image, int W,
                                         int H) {
  std::unique_ptr<Fl_Image> copy(image.copy(W, H));
  const Fl_RGB_Image *rgb = static_cast<const Fl_RGB_Image *>(copy.get());
  if (!rgb->array) return {};
  return std::vector<unsigned char>(
      rgb->array, rgb->array + static_cast<size_t>(W) * H * 4);
}

}  // namespace vt

#endif
