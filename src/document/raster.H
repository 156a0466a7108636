//
// A block of pixels a document is rendered into. Internal to the library.
//

#ifndef vantrel_document_raster_H
#define vantrel_document_raster_H

#include <cstddef>
#include <functional>
#include <memory>

namespace vantrel {

/// W x H pixels of four bytes each, rows packed top to bottom. A raster
/// owns its memory, a heap block, or borrows memory that it gives back to
/// its owner when destroyed (a block of shared memory, for one).
class Raster {
public:
  enum class Memory { heap, borrowed };

private:
  unsigned char *data_;
  int width_, height_;
  Memory memory_;
  std::function<void()> give_back_;  // borrowed memory only

  Raster(unsigned char *data, int W, int H, Memory memory)
      : data_(data), width_(W), height_(H), memory_(memory) {}
  Raster(const Raster &) = delete;
  Raster &operator=(const Raster &) = delete;

public:
  /// The widest or highest raster (cairo's limit for an image surface).
  static constexpr int max_side = 32767;

  /// A zeroed raster on the heap; null when W x H is not allowed() or
  /// memory runs out.
  static std::unique_ptr<Raster> allocate(int W, int H);

  /// Uses W * H * 4 of the bytes at data, which belong to someone else;
  /// give_back() is called when the raster is destroyed. Null (and
  /// give_back() never called) when the bytes are too few or memory runs
  /// out.
  static std::unique_ptr<Raster> borrow(unsigned char *data, size_t bytes,
                                        int W, int H,
                                        std::function<void()> give_back);

  /// Whether W x H is a size a raster can have.
  static bool valid_size(int W, int H) {
    return W > 0 && H > 0 && W <= max_side && H <= max_side;
  }

  /// The most pixels a render may ask for, unless set: 64 Mi (8192 x 8192,
  /// 256 MiB of raster).
  static constexpr size_t default_max_pixels = size_t(64) << 20;
  /// Sets the most pixels a render may ask for, process-wide.
  static void max_pixels(size_t pixels);
  /// The most pixels a render may ask for.
  static size_t max_pixels();
  /// Whether a render at W x H may be made: a raster size within
  /// max_pixels().
  static bool allowed(int W, int H) {
    return valid_size(W, H) &&
           static_cast<size_t>(W) * static_cast<size_t>(H) <= max_pixels();
  }

  ~Raster();

  unsigned char *data() const { return data_; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t pixels() const { return static_cast<size_t>(width_) * height_; }
};

}  // namespace vantrel

#endif
