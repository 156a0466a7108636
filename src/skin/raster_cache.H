//
// Rendered boxes and symbols of skins, kept between draws within a budget
// of bytes. Internal to the library.
//

#ifndef vantrel_skin_raster_cache_H
#define vantrel_skin_raster_cache_H

#include "document/raster.H"

#include <FL/Fl_Image.H>

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>

namespace vantrel {

/// What a raster shows: a skin (by serial number, never reused), the box
/// type or symbol slot, the size in units and in pixels, the colour, and
/// for symbols the transform FLTK draws them with.
struct Raster_Key {
  unsigned long skin;
  int slot;
  int w, h, dw, dh;
  unsigned rgb;
  int turn;  // the symbol's transform, quantised; 0 for boxes
  bool operator==(const Raster_Key &o) const {
    return skin == o.skin && slot == o.slot && w == o.w && h == o.h &&
           dw == o.dw && dh == o.dh && rgb == o.rgb && turn == o.turn;
  }
};

struct Raster_Key_Hash {
  size_t operator()(const Raster_Key &k) const;
};

/// A kept raster and the FLTK image that draws it (which keeps its own
/// copy on the display server after its first draw).
struct Box_Raster {
  std::unique_ptr<Raster> raster;
  std::unique_ptr<Fl_RGB_Image> image;
  size_t bytes() const { return raster ? raster->pixels() * 4 : 0; }
};

/// Least recently drawn first out, within a budget of bytes.
class Box_Cache {
  struct Entry {
    Raster_Key key;
    std::shared_ptr<Box_Raster> raster;
  };
  std::list<Entry> entries_;  // most recently drawn first
  std::unordered_map<Raster_Key, std::list<Entry>::iterator, Raster_Key_Hash>
      index_;
  size_t budget_;
  size_t used_ = 0;
  unsigned long renders_ = 0;
  void trim_();

public:
  /// The default budget: 16 MiB, some 400 buttons of 100 x 25 at scale 2.
  static constexpr size_t default_budget = size_t(16) << 20;
  explicit Box_Cache(size_t budget = default_budget) : budget_(budget) {}
  /// The cache every skin draws from (FLTK's thread only).
  static Box_Cache &shared();
  /// The raster kept for key, now the most recently drawn; null if none.
  std::shared_ptr<Box_Raster> find(const Raster_Key &key);
  /// Keeps raster for key (a raster over the whole budget is not kept) and
  /// drops the least recently drawn ones beyond the budget.
  void store(const Raster_Key &key, std::shared_ptr<Box_Raster> raster);
  /// Drops everything kept for one skin.
  void forget(unsigned long skin);
  void budget(size_t bytes);
  size_t budget() const { return budget_; }
  size_t used() const { return used_; }
  size_t size() const { return entries_.size(); }
  /// How many rasters were stored since the program started.
  unsigned long renders() const { return renders_; }
};

}  // namespace vantrel

#endif  // vantrel_skin_raster_cache_H
