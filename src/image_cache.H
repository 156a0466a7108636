//
// An image's side of the raster cache (the disk store of finished rasters,
// document/raster_cache.*): the process-wide switch and budget, the keys
// of an image's entries, the look-up before a render and the store after
// one, and the intrinsic sizes of documents from files. Internal to the
// library.
//

#ifndef vantrel_image_cache_H
#define vantrel_image_cache_H

#include "document/raster.H"

#include <stddef.h>

#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

class Document;
class Image_Effects;

/// Whether the raster cache is on, process-wide: VANTREL_RASTER_CACHE
/// (off when 0) decides until it is set.
bool raster_cache_on();
void raster_cache_on(bool on);
/// The most bytes the raster cache's files may take.
size_t raster_cache_budget();
void raster_cache_budget(size_t bytes);

/// What an image's raster is keyed by besides its source: the stylesheet,
/// the element, the size in pixels, the flattening and its colour
/// (0xRRGGBB00), the effects (null: none).
struct Raster_Look {
  std::string_view stylesheet, element;
  int width = 0, height = 0;
  bool flat = true;
  unsigned rgb = 0;
  const Image_Effects *effects = nullptr;
};

/// An image's link to the raster cache: whether the image uses it, and its
/// source's identity there (its file's, or its text's digest), found when
/// first needed from the file still to be read or the document held.
/// Copies of an image carry it.
class Raster_Cache_Link {
public:
  /// Whether the image reads and writes the cache while it is on.
  bool used() const { return used_; }
  void used(bool on) { used_ = on; }
  /// Whether the image reads and writes the cache now.
  bool active() const;
  /// Forgets the source's identity: the image holds another document.
  void forget() { source_.clear(); }

  /// Whether the cache knows the document of file filename, and then its
  /// intrinsic size in whole pixels (both positive): the file need not be
  /// read yet. Learns the file's identity.
  bool known_size(const char *filename, int &pw, int &ph);
  /// Tells the cache the intrinsic size of the document of the file
  /// known_size() was asked about.
  void learn_size(const Document &doc);

  /// The finished pixels the cache keeps for the source (the file still to
  /// be read, or else doc) as look says; null when it has none.
  std::unique_ptr<Raster> find(const Raster_Look &look, const char *file,
                               const Document *doc);
  /// Keeps the finished pixels rgba of look.width x look.height, as look
  /// says, for the source (written later, on the cache's writer thread),
  /// if they are pixels the cache keeps (see Raster_Cache::keeps()).
  void store(const Raster_Look &look, const unsigned char *rgba,
             const char *file, const Document *doc);

private:
  bool used_ = true;
  std::string source_;

  bool identify_(const char *file, const Document *doc);
};

}  // namespace vantrel

#endif
