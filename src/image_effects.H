//
// An image's colour effects (color_average(), desaturate()): remembered in
// the order they were asked for and applied again to every fresh raster.
// Internal to the library.
//

#ifndef vantrel_image_effects_H
#define vantrel_image_effects_H

#include <FL/Enumerations.H>

#include <vector>

namespace vantrel {

class Cache_Key;

/// The colour effects of an image, FLTK's own, applied in order.
class Image_Effects {
public:
  /// Adds Fl_RGB_Image::color_average(c, i).
  void color_average(Fl_Color c, float i) { list_.push_back({false, c, i}); }
  /// Adds Fl_RGB_Image::desaturate().
  void desaturate() { list_.push_back({true, 0, 0.0f}); }

  bool empty() const { return list_.empty(); }

  /// Applies every effect, in order, to W x H pixels of R, G, B, A bytes
  /// (which stay four bytes a pixel, desaturated too).
  void apply(unsigned char *rgba, int W, int H) const;

  /// Adds what tells the effects apart to key: the colours by value.
  void add_to(Cache_Key &key) const;

private:
  struct Effect {
    bool desaturate;
    Fl_Color color;
    float amount;
  };
  std::vector<Effect> list_;
};

}  // namespace vantrel

#endif
