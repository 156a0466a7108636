//
// The box cache: rendered boxes and symbols of skins, kept in memory
// between draws within a budget of bytes. Internal to the library.
//

#ifndef vantrel_skin_box_cache_H
#define vantrel_skin_box_cache_H

#include "document/raster.H"
#include "skin/sheet.H"

#include <FL/Fl_Image.H>

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vantrel {

/// What a kept raster holds.
enum class Box_Kind {
  box,      ///< a whole box of one size: size = {w, h, dw, dh}
  natural,  ///< an element's pieces at their natural size, that boxes of
            ///< every size are stretched from: size = {left, top, right,
            ///< bottom, middle width, middle height} in pixels
  symbol,   ///< a symbol: size = {w, h, dw, dh}, and its turn
};

/// What a raster shows: a skin (by serial number, never reused), the
/// element (its number in the skin), the kind and size, the colour, and for
/// symbols the transform FLTK draws them with.
struct Box_Key {
  unsigned long skin;
  int element;
  Box_Kind kind;
  int size[6];
  unsigned rgb;
  int turn;  // the symbol's transform, quantised; 0 otherwise
  bool operator==(const Box_Key &o) const;
};

struct Box_Key_Hash {
  size_t operator()(const Box_Key &k) const;
};

/// One part of a kept box drawn on its own: an image at (x, y) units from
/// the box's corner, or, with no image, a w x h fill of colour rgb.
struct Box_Part_Image {
  int x, y, w, h;
  std::unique_ptr<Fl_RGB_Image> image;
  unsigned char rgb[3];
};

/// A kept raster and, for those drawn as they are, the FLTK image that
/// draws it (which keeps its own copy on the display server after its
/// first draw).
struct Box_Raster {
  std::unique_ptr<Raster> raster;
  std::unique_ptr<Fl_RGB_Image> image;
  std::unique_ptr<Natural_Render> natural;  ///< for Box_Kind::natural
  /// When not empty, what draws the box in place of image: its opaque
  /// parts unblended (parts_bytes of copies), the rest blended from raster.
  std::vector<Box_Part_Image> parts;
  size_t parts_bytes = 0;
  size_t bytes() const {
    return (raster ? raster->pixels() * 4 : 0) + parts_bytes +
           (natural && natural->raster ? natural->raster->pixels() * 4 : 0);
  }
};

/// Least recently drawn first out, within a budget of bytes.
class Box_Cache {
  struct Entry {
    Box_Key key;
    std::shared_ptr<Box_Raster> raster;
  };
  std::list<Entry> entries_;  // most recently drawn first
  std::unordered_map<Box_Key, std::list<Entry>::iterator, Box_Key_Hash> index_;
  size_t budget_;
  size_t used_ = 0;
  unsigned long stores_ = 0;
  void trim_();

public:
  /// The default budget: 16 MiB, some 400 buttons of 100 x 25 at scale 2.
  static constexpr size_t default_budget = size_t(16) << 20;
  /// The largest whole box kept: 256 KiB of raster, and no side over 256
  /// units. A larger box is stretched from its element's natural raster at
  /// each draw, so the boxes that grow with a window being resized (the
  /// long ones) never push out the small ones that do not.
  static constexpr size_t largest_box = size_t(256) << 10;
  static constexpr int longest_side = 256;
  /// Whether a box of W x H units, DW x DH pixels, is kept whole.
  static bool kept_whole(int W, int H, int DW, int DH) {
    return W <= longest_side && H <= longest_side &&
           size_t(DW) * size_t(DH) * 4 <= largest_box;
  }
  explicit Box_Cache(size_t budget = default_budget) : budget_(budget) {}
  /// The cache every skin draws from (FLTK's thread only).
  static Box_Cache &shared();
  /// The raster kept for key, now the most recently drawn; null if none.
  std::shared_ptr<Box_Raster> find(const Box_Key &key);
  /// Keeps raster for key (a raster over the whole budget is not kept) and
  /// drops the least recently drawn ones beyond the budget.
  void store(const Box_Key &key, std::shared_ptr<Box_Raster> raster);
  /// Drops everything kept for one skin.
  void forget(unsigned long skin);
  void budget(size_t bytes);
  size_t budget() const { return budget_; }
  size_t used() const { return used_; }
  size_t size() const { return entries_.size(); }
  /// How many rasters were stored since the program started.
  unsigned long stores() const { return stores_; }
};

}  // namespace vantrel

#endif  // vantrel_skin_box_cache_H
