//
// The raster cache: finished rasters kept in files across runs. Internal
// to the library.
//

#ifndef vantrel_document_raster_cache_H
#define vantrel_document_raster_cache_H

#include "raster.H"

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel {

class Text;

/// The fields that identify one entry, in order, each length-prefixed so
/// that no two lists of fields give the same key.
class Cache_Key {
  std::string text_;

public:
  Cache_Key &add(std::string_view field);
  Cache_Key &add(long long number);
  /// The exact bits of number.
  Cache_Key &add(double number);
  const std::string &text() const { return text_; }
  /// The entry's file name: 32 hex digits of a 128-bit hash of the key.
  std::string file_name() const;
};

/// What an entry holds: a raster (null for an entry without pixels) and
/// two numbers stored beside it (an image keeps its document's intrinsic
/// size there).
struct Cache_Entry {
  std::unique_ptr<Raster> raster;
  double width = 0, height = 0;
};

/// Entries in one folder, one file each: a header, the key and the pixels,
/// with a checksum over all of it. A file is written under a temporary
/// name and renamed into place, so that a reader sees a whole entry or
/// none; one that is truncated, damaged, of another format or of another
/// key is not an entry. The files' sizes (each rounded up to 4 KiB) stay
/// within a budget: a store that would pass it first removes the least
/// recently used files (by modification time, which a hit renews). Writers
/// agree on the total through a lock on the folder (flock) and a file
/// holding it. A folder that cannot be made or written is a store that
/// keeps nothing. Failures are results: nothing is printed or thrown.
class Raster_Cache {
  std::string folder_;
  int dir_fd_ = -1;
  size_t budget_;
  bool writable_ = true;  // false once a temporary file could not be made
  std::mutex mutex_;      // one store at a time within the process
  unsigned long serial_ = 0;
  int usage_fd_ = -1;  // the file holding the total, opened once
  int lock_fd_ = -1;   // the folder, opened for flock() by this process
  pid_t lock_pid_ = 0;

  // Stores waiting for the writer thread (store_later()).
  struct Pending {
    Cache_Key key;
    std::vector<unsigned char> pixels;
    int width, height;
    double extent_width, extent_height;
  };
  std::mutex queue_mutex_;
  std::condition_variable queue_ready_, queue_done_;
  std::deque<Pending> queue_;
  size_t queued_bytes_ = 0;
  bool writing_ = false, stopping_ = false;
  // Left alone, not joined, in a child of fork(), where it does not run.
  std::unique_ptr<std::thread> writer_;
  const pid_t owner_pid_;  // the process that made the store
  void write_queue_();
  void stop_writer_();

  Raster_Cache(const Raster_Cache &) = delete;
  Raster_Cache &operator=(const Raster_Cache &) = delete;

  int lock_file_();
  int usage_file_();
  bool read_usage_(uint64_t &total);
  void write_usage_(uint64_t total);
  uint64_t evict_(uint64_t keep_under);

public:
  /// The default budget: 64 MiB, some 6,000 icons of 48 x 48 pixels.
  static constexpr size_t default_budget = size_t(64) << 20;
  /// Bytes an entry of this many bytes counts for.
  static uint64_t counted(uint64_t bytes) {
    return (bytes + 4095) / 4096 * 4096;
  }

  /// A store in folder, which is made (with its parents, private to the
  /// user) when missing. A store whose folder cannot be opened keeps
  /// nothing.
  explicit Raster_Cache(std::string folder, size_t budget = default_budget);
  ~Raster_Cache();

  const std::string &folder() const { return folder_; }
  /// Whether the folder could be opened.
  bool open() const { return dir_fd_ >= 0; }

  void budget(size_t bytes) { budget_ = bytes; }
  size_t budget() const { return budget_; }

  /// The entry stored under key; false when there is none, or the file is
  /// not a whole, intact entry of that key. A hit marks the entry used.
  bool find(const Cache_Key &key, Cache_Entry &out);

  /// Stores W x H pixels of four bytes (none when W and H are 0) and the
  /// two numbers under key, replacing what was stored there. False when
  /// nothing was stored: the folder is not writable, the entry is larger
  /// than the budget, or a write failed.
  bool store(const Cache_Key &key, const unsigned char *pixels, int W, int H,
             double width, double height);

  /// The most bytes of pixels store_later() keeps waiting: 64 MiB.
  static constexpr size_t max_queued = size_t(64) << 20;

  /// As store(), but written by a thread of the store's own (started on
  /// first use), so that the caller does not wait for the file system; the
  /// pixels are copied. False when the entry was dropped: more than
  /// max_queued bytes wait already, memory ran out, or this is a child of
  /// fork() (which stores nothing this way: the thread is its parent's).
  bool store_later(const Cache_Key &key, const unsigned char *pixels, int W,
                   int H, double width, double height);
  /// Returns once every entry given to store_later() so far is written.
  void flush();

  /// The store of the folder the environment names now (see
  /// cache_folder_from_environment()), with its budget set to budget: the same
  /// object as long as the folder is the same. Null when that folder
  /// cannot be opened. What it holds to write is written before the
  /// program exits.
  static std::shared_ptr<Raster_Cache> shared(size_t budget);
  /// flush() of the shared store, if there is one.
  static void flush_shared();

  /// The bytes the entries take, counted afresh from the folder.
  uint64_t usage();
  /// The bytes the writers last recorded for the folder (tests compare it
  /// with usage()); 0 when none is recorded.
  uint64_t recorded_usage();
};

/// The folder the environment gives the cache: $XDG_CACHE_HOME/vantrel, or
/// $HOME/.cache/vantrel when XDG_CACHE_HOME is unset or not absolute;
/// empty when neither gives an absolute path.
std::string cache_folder_from_environment();

/// A file's identity as the store keys it: its path (absolute: joined to
/// the working folder when relative), device, inode, size, and the
/// modification and status change times in nanoseconds. Empty when the
/// file cannot be examined or is not a regular file.
std::string file_identity(const char *path);

/// A text's identity: its SHA-256 digest. Empty when memory runs out.
std::string text_identity(const Text &text);

/// The versions of what draws the pixels (the library, librsvg, cairo).
const std::string &renderer_versions();

}  // namespace vantrel

#endif
