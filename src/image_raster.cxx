//
// Finishing an image's raster, and whether it serves a draw.
//

#include "image_raster.H"

#include "document/pixels.H"
#include "image_effects.H"

namespace vantrel {

// Turns freshly rendered premultiplied pixels into flattened or straight-alpha ones in place, then
// applies the effects, so these act on the final colours. serves() accepts a straight raster for a
// flat draw, which flatten() then converts.
std::unique_ptr<Image_Raster>
Image_Raster::finish(std::unique_ptr<Raster> fresh, bool flat, unsigned rgb,
                     const Image_Effects *effects) {
  if (flat)
    svg_convert_flatten_pixels(fresh->data(), fresh->pixels(),
                               static_cast<unsigned char>(rgb >> 24),
                               static_cast<unsigned char>(rgb >> 16),
                               static_cast<unsigned char>(rgb >> 8));
  else
    svg_convert_unpremultiply_pixels(fresh->data(), fresh->pixels());
  if (effects) effects->apply(fresh->data(), fresh->width(), fresh->height());
  return std::make_unique<Image_Raster>(std::move(fresh), flat, rgb);
}

bool Image_Raster::serves(int WP, int HP, bool flat, unsigned rgb,
                          bool with_effects) const {
  if (raster_->width() != WP || raster_->height() != HP) return false;
  // The colour matters only between flat rasters; a straight one carries no background.
  if (flat == flat_) return !flat || rgb_ == rgb;
  // Straight pixels can still be flattened, but not the reverse, as the alpha is gone. Effects
  // rule it out: finish() runs them after flattening, not before.
  return flat && !with_effects;
}

void Image_Raster::flatten(unsigned rgb) {
  // Already blended pixels keep their first colour, even if rgb differs.
  if (flat_) return;
  svg_flatten_straight_pixels(raster_->data(), raster_->pixels(),
                              static_cast<unsigned char>(rgb >> 24),
                              static_cast<unsigned char>(rgb >> 16),
                              static_cast<unsigned char>(rgb >> 8));
  flat_ = true;
  rgb_ = rgb;
}

}  // namespace vantrel
