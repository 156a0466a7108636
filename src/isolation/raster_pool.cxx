//
// Shared memory blocks for rasters rendered by the helper.
//

#include "raster_pool.H"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace vantrel {

Shared_Block::~Shared_Block() {
  munmap(data_, capacity_);
  ::close(fd_);
}

Raster_Pool &Raster_Pool::shared() {
  // Never destroyed: rasters released during static destruction give their
  // blocks back to it.
  static Raster_Pool *pool = new Raster_Pool;
  return *pool;
}

std::unique_ptr<Shared_Block> Raster_Pool::take(size_t bytes) {
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      const size_t c = (*it)->capacity();
      if (c >= bytes && c / 2 <= bytes &&
          (best == free_.end() || c < (*best)->capacity()))
        best = it;
    }
    if (best != free_.end()) {
      std::unique_ptr<Shared_Block> block = std::move(*best);
      free_.erase(best);
      free_bytes_ -= block->capacity();
      return block;
    }
    id = next_id_++;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t capacity = (bytes + page - 1) / page * page;
  const int fd =
      memfd_create("vantrel-raster", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  void *data = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(capacity)) == 0 &&
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
    data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<Shared_Block> block(new (std::nothrow) Shared_Block(
      id, fd, static_cast<unsigned char *>(data), capacity));
  if (!block) {
    munmap(data, capacity);
    ::close(fd);
  }
  return block;
}

std::unique_ptr<Raster>
Raster_Pool::raster_in(std::unique_ptr<Shared_Block> block, int W, int H) {
  Shared_Block *b = block.get();
  std::unique_ptr<Raster> raster =
      Raster::borrow(b->data(), b->capacity(), W, H, [this, b] {
        give_back(std::unique_ptr<Shared_Block>(b));
      });
  if (raster)
    block.release();  // the raster gives it back
  else
    give_back(std::move(block));
  return raster;
}

void Raster_Pool::give_back(std::unique_ptr<Shared_Block> block) {
  if (!block) return;
  std::list<std::unique_ptr<Shared_Block>> dropped;  // released unlocked
  std::lock_guard<std::mutex> lock(mutex_);
  free_bytes_ += block->capacity();
  free_.push_front(std::move(block));
  while (!free_.empty() &&
         (free_.size() > max_free_blocks || free_bytes_ > max_free_bytes)) {
    free_bytes_ -= free_.back()->capacity();
    try {
      dropped_.push_back(free_.back()->id());
    } catch (const std::bad_alloc &) {
      // The helper keeps only a few blocks mapped anyway.
    }
    dropped.splice(dropped.begin(), free_, std::prev(free_.end()));
  }
}

std::vector<uint64_t> Raster_Pool::take_dropped() {
  std::vector<uint64_t> ids;
  std::lock_guard<std::mutex> lock(mutex_);
  ids.swap(dropped_);
  return ids;
}

void Raster_Pool::lock_for_fork() { mutex_.lock(); }

void Raster_Pool::unlock_after_fork(bool child) {
  if (child) {
    free_.clear();
    free_bytes_ = 0;
    dropped_.clear();
  }
  mutex_.unlock();
}

}  // namespace vantrel
