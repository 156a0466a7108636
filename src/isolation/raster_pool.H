//
// Shared memory that the render helper draws rasters into, kept for reuse.
// Internal to the library.
//

#ifndef vantrel_isolation_raster_pool_H
#define vantrel_isolation_raster_pool_H

#include "document/raster.H"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel {

/// A block of shared memory: a sealed memfd (neither the helper nor anyone
/// else can shrink or grow it) and this process's mapping of all of it.
class Shared_Block {
  uint64_t id_;  // unique in this process
  int fd_;
  unsigned char *data_;
  size_t capacity_;

  Shared_Block(uint64_t id, int fd, unsigned char *data, size_t capacity)
      : id_(id), fd_(fd), data_(data), capacity_(capacity) {}
  Shared_Block(const Shared_Block &) = delete;
  Shared_Block &operator=(const Shared_Block &) = delete;
  friend class Raster_Pool;

public:
  ~Shared_Block();
  uint64_t id() const { return id_; }
  int fd() const { return fd_; }
  unsigned char *data() const { return data_; }
  size_t capacity() const { return capacity_; }
};

/// Blocks that rasters rendered by the helper live in. A raster gives its
/// block back when destroyed, and the next render of a like size reuses
/// it, mapped in both processes already: neither faults its pages in
/// afresh, which costs more than the render itself on some machines. At
/// most a few blocks, of a bounded total size, are kept unused; the ids of
/// those dropped are kept until the helper has been told.
class Raster_Pool {
  std::mutex mutex_;
  std::list<std::unique_ptr<Shared_Block>> free_;  // most recent first
  size_t free_bytes_ = 0;
  uint64_t next_id_ = 1;
  std::vector<uint64_t> dropped_;

public:
  /// Most blocks kept unused.
  static constexpr size_t max_free_blocks = 4;
  /// Most bytes kept in unused blocks.
  static constexpr size_t max_free_bytes = size_t(64) << 20;

  /// The pool of this process.
  static Raster_Pool &shared();

  /// A block of at least bytes: an unused one no more than twice as large,
  /// or a new one. Its contents are undefined. Null when none can be made.
  std::unique_ptr<Shared_Block> take(size_t bytes);
  /// A W x H raster in block, which it gives back to the pool when
  /// destroyed; null (the block given back) when memory runs out.
  std::unique_ptr<Raster> raster_in(std::unique_ptr<Shared_Block> block, int W,
                                    int H);
  /// Gives back a block that holds no raster.
  void give_back(std::unique_ptr<Shared_Block> block);

  /// Ids of the blocks dropped since the last call.
  std::vector<uint64_t> take_dropped();

  /// Around fork(): the child drops the unused blocks, which it shares with
  /// its parent.
  void lock_for_fork();
  void unlock_after_fork(bool child);
};

}  // namespace vantrel

#endif
