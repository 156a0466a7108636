//
// Rasters on the heap and in borrowed memory.
//

#include "raster.H"

#include <atomic>
#include <cstring>
#include <new>

namespace vantrel {

namespace {

std::atomic<size_t> pixel_limit{Raster::default_max_pixels};

}  // namespace

void Raster::max_pixels(size_t pixels) { pixel_limit = pixels; }

size_t Raster::max_pixels() { return pixel_limit; }

std::unique_ptr<Raster> Raster::allocate(int W, int H) {
  if (!allowed(W, H)) return nullptr;
  const size_t bytes = static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
  unsigned char *data = new (std::nothrow) unsigned char[bytes];
  if (!data) return nullptr;
  std::memset(data, 0, bytes);
  return std::unique_ptr<Raster>(new Raster(data, W, H, Memory::heap));
}

std::unique_ptr<Raster> Raster::borrow(unsigned char *data, size_t bytes, int W,
                                       int H, std::function<void()> give_back) {
  if (!valid_size(W, H) ||
      bytes < static_cast<size_t>(W) * static_cast<size_t>(H) * 4)
    return nullptr;
  std::unique_ptr<Raster> raster(new (std::nothrow)
                                     Raster(data, W, H, Memory::borrowed));
  if (raster) raster->give_back_ = std::move(give_back);
  return raster;
}

Raster::~Raster() {
  switch (memory_) {
  case Memory::heap: delete[] data_; break;
  case Memory::borrowed: give_back_(); break;
  }
}

}  // namespace vantrel
