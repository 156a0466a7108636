//
// The pixels an image draws: a raster finished for FLTK (R, G, B, A bytes,
// flattened onto a colour or straight, colour effects applied), and
// whether it serves a draw asked for. Internal to the library.
//

#ifndef vantrel_image_raster_H
#define vantrel_image_raster_H

#include "document/raster.H"

#include <memory>

namespace vantrel {

class Image_Effects;

/// A finished raster and how it was finished.
class Image_Raster {
public:
  /// Finishes a fresh render (cairo's premultiplied words): converts it to
  /// R, G, B, A, flattened onto rgb (0xRRGGBB00) when flat or straight
  /// otherwise, in one pass, then applies effects (null: none).
  static std::unique_ptr<Image_Raster> finish(std::unique_ptr<Raster> fresh,
                                              bool flat, unsigned rgb,
                                              const Image_Effects *effects);

  /// Pixels already finished so (from the raster cache).
  Image_Raster(std::unique_ptr<Raster> finished, bool flat, unsigned rgb)
      : raster_(std::move(finished)), flat_(flat), rgb_(rgb) {}

  /// Whether these pixels show the document at WP x HP, flattened onto rgb
  /// when flat: as they are, or, straight, once flattened in place
  /// (flatten()). Straight colour flattens exactly into what a flattening
  /// render gives; after colour effects (with_effects) it would not.
  bool serves(int WP, int HP, bool flat, unsigned rgb, bool with_effects) const;

  /// Flattens straight pixels in place onto rgb; flat ones stay as they
  /// are.
  void flatten(unsigned rgb);

  int width() const { return raster_->width(); }
  int height() const { return raster_->height(); }
  unsigned char *data() const { return raster_->data(); }
  /// Whether the pixels are flattened, and onto which R, G, B (the value
  /// of the colour, not its index).
  bool flat() const { return flat_; }
  unsigned rgb() const { return rgb_; }

private:
  std::unique_ptr<Raster> raster_;
  bool flat_;
  unsigned rgb_;
};

}  // namespace vantrel

#endif
