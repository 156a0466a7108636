//
// The raster cache: entry files, their checksums, the shared
// total and eviction.
//

#include "raster_cache.H"

#include "text.H"

#include <cairo.h>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <librsvg/rsvg.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#ifndef VANTREL_VERSION
#error "VANTREL_VERSION must be defined by the build"
#endif

namespace vantrel {

namespace {

// The layout of an entry file; a change of it changes format.
const char magic[8] = {'V', 'A', 'N', 'T', 'R', 'E', 'L', 'R'};
const uint32_t format = 1;
const uint32_t byte_order = 0x01020304;  // written in the machine's order
const size_t header_size = 64;
const char entry_suffix[] = ".px";
const char temp_prefix[] = ".tmp-";
const char usage_name[] = "usage";
// A temporary file this old was left by a writer that died.
const time_t stale_seconds = 600;

struct Header {
  char magic[8];
  uint32_t format;
  uint32_t byte_order;
  uint32_t key_bytes;
  int32_t width;
  int32_t height;
  uint32_t reserved;
  double extent_width;
  double extent_height;
  uint64_t pixel_bytes;
  uint64_t checksum;  // of the header (with this field 0), key and pixels
};
static_assert(sizeof(Header) == header_size, "the header has no padding");

// A 64-bit hash of n bytes, chained through seed. Each 8-byte word goes
// through a bijection of the state, so a change confined to one word
// always changes the result.
uint64_t hash_bytes(const void *data, size_t n, uint64_t seed) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  const uint64_t k = 0x9e3779b97f4a7c15ULL;
  uint64_t h = seed ^ (static_cast<uint64_t>(n) * 0xc2b2ae3d27d4eb4fULL);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * k;
    h = (h << 31) | (h >> 33);
  }
  uint64_t tail = 0;
  if (n > i) std::memcpy(&tail, p + i, n - i);
  h = (h ^ tail) * k;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 32;
  return h;
}

uint64_t checksum_of(Header header, const std::string &key,
                     const unsigned char *pixels, size_t pixel_bytes) {
  header.checksum = 0;
  uint64_t h = hash_bytes(&header, sizeof header, 0x5641525453544f52ULL);
  h = hash_bytes(key.data(), key.size(), h);
  return hash_bytes(pixels, pixel_bytes, h);
}

// The total the writers keep: a magic word, the total and its hash.
struct Usage {
  char magic[8];
  uint64_t total;
  uint64_t check;
};
const char usage_magic[8] = {'V', 'R', 'U', 'S', 'A', 'G', 'E', '1'};

// Moves past done bytes of the parts from first on.
void advance(std::vector<struct iovec> &parts, size_t &first, size_t done) {
  while (first < parts.size() && done >= parts[first].iov_len)
    done -= parts[first++].iov_len;
  if (first < parts.size()) {
    parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + done;
    parts[first].iov_len -= done;
  }
}

bool write_all(int fd, const struct iovec *parts, int count) {
  std::vector<struct iovec> left(parts, parts + count);
  size_t first = 0;
  while (first < left.size()) {
    const ssize_t n = writev(fd, &left[first], int(left.size() - first));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    advance(left, first, static_cast<size_t>(n));
  }
  return true;
}

// Reads exactly the bytes the parts ask for from offset on; false on an
// error, when the file holds fewer, or (unless more may follow) more.
bool read_exactly(int fd, struct iovec *parts, int count, off_t offset,
                  bool to_the_end = true) {
  size_t want = 0;
  for (int i = 0; i < count; ++i) want += parts[i].iov_len;
  char extra;
  std::vector<struct iovec> all(parts, parts + count);
  if (to_the_end) all.push_back({&extra, 1});
  size_t got = 0;
  size_t first = 0;
  while (to_the_end ? got <= want : got < want) {
    const ssize_t n = preadv(fd, &all[first], int(all.size() - first),
                             offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
    advance(all, first, static_cast<size_t>(n));
  }
  return got == want;
}

// Reads the entry in fd if it is a whole, intact entry of key. What the
// header claims is checked against the file's length before anything is
// allocated, and the key before the pixels are read: a damaged or foreign
// file costs a stat and its header, and never more memory than its length.
bool read_entry(int fd, const std::string &key, Cache_Entry &out) {
  struct stat st;
  Header h;
  struct iovec head = {&h, sizeof h};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) < sizeof h ||
      !read_exactly(fd, &head, 1, 0, false))
    return false;
  if (std::memcmp(h.magic, magic, sizeof magic) != 0 || h.format != format ||
      h.byte_order != byte_order || h.key_bytes != key.size() ||
      !((h.width == 0 && h.height == 0) ||
        Raster::allowed(h.width, h.height)) ||
      h.pixel_bytes != static_cast<uint64_t>(h.width) *
                           static_cast<uint64_t>(h.height) * 4 ||
      static_cast<uint64_t>(st.st_size) !=
          sizeof h + uint64_t(h.key_bytes) + h.pixel_bytes)
    return false;
  std::string stored(key.size(), '\0');
  struct iovec key_part = {&stored[0], stored.size()};
  if (!read_exactly(fd, &key_part, 1, static_cast<off_t>(sizeof h), false) ||
      stored != key)
    return false;
  std::unique_ptr<Raster> raster;
  if (h.width > 0 && !(raster = Raster::allocate(h.width, h.height)))
    return false;
  struct iovec pixels = {raster ? raster->data() : nullptr,
                         static_cast<size_t>(h.pixel_bytes)};
  if (!read_exactly(fd, &pixels, 1,
                    static_cast<off_t>(sizeof h + key.size())) ||
      checksum_of(h, key, raster ? raster->data() : nullptr,
                  static_cast<size_t>(h.pixel_bytes)) != h.checksum)
    return false;
  out.raster = std::move(raster);
  out.width = h.extent_width;
  out.height = h.extent_height;
  return true;
}

int make_folders(const std::string &folder) {
  // Each missing parent is made in turn, private to the user.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool is_entry_name(const char *name) {
  const size_t n = std::strlen(name);
  return n == 32 + sizeof entry_suffix - 1 &&
         std::strcmp(name + 32, entry_suffix) == 0 &&
         std::strspn(name, "0123456789abcdef") == 32;
}

struct Lock {
  int fd;
  bool held;
  explicit Lock(int f) : fd(f), held(false) {
    if (fd < 0) return;
    int r;
    while ((r = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    held = r == 0;
  }
  ~Lock() {
    if (held) flock(fd, LOCK_UN);
  }
};

}  // namespace

Cache_Key &Cache_Key::add(std::string_view field) {
  text_ += std::to_string(field.size());
  text_ += ':';
  text_.append(field.data(), field.size());
  text_ += ';';
  return *this;
}

Cache_Key &Cache_Key::add(long long number) {
  return add(std::string_view(std::to_string(number)));
}

Cache_Key &Cache_Key::add(double number) {
  uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  return add(static_cast<long long>(bits));
}

std::string Cache_Key::file_name() const {
  const uint64_t a = hash_bytes(text_.data(), text_.size(), 0x6b6579206e616d65);
  const uint64_t b = hash_bytes(text_.data(), text_.size(), 0x7365636f6e642068);
  static const char hex[] = "0123456789abcdef";
  std::string name(32, '0');
  for (int i = 0; i < 16; ++i) {
    name[size_t(i)] = hex[(a >> (60 - 4 * i)) & 15];
    name[size_t(16 + i)] = hex[(b >> (60 - 4 * i)) & 15];
  }
  return name + entry_suffix;
}

Raster_Cache::Raster_Cache(std::string folder, size_t budget)
    : folder_(std::move(folder)), budget_(budget), owner_pid_(getpid()) {
  if (!folder_.empty() && folder_[0] == '/') dir_fd_ = make_folders(folder_);
}

Raster_Cache::~Raster_Cache() {
  stop_writer_();
  if (usage_fd_ >= 0) close(usage_fd_);
  if (lock_fd_ >= 0) close(lock_fd_);
  if (dir_fd_ >= 0) close(dir_fd_);
}

bool Raster_Cache::store_later(const Cache_Key &key,
                               const unsigned char *pixels, int W, int H,
                               double width, double height) {
  // A child of fork() stores nothing: the parent's writer thread is not
  // here, and the locks it held then stay held.
  if (dir_fd_ < 0 || W < 0 || H < 0 || (W > 0 && !pixels) ||
      getpid() != owner_pid_)
    return false;
  const size_t bytes = static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
  std::lock_guard<std::mutex> lock(queue_mutex_);
  if (queued_bytes_ + bytes > max_queued || stopping_) return false;
  try {
    queue_.push_back(Pending{key,
                             std::vector<unsigned char>(pixels, pixels + bytes),
                             W, H, width, height});
    if (!writer_) {
      writer_ =
          std::make_unique<std::thread>(&Raster_Cache::write_queue_, this);
    }
  } catch (const std::exception &) {
    if (!writer_) queue_.clear();
    return false;
  }
  queued_bytes_ += bytes;
  queue_ready_.notify_one();
  return true;
}

void Raster_Cache::write_queue_() {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  for (;;) {
    queue_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, everything written
    Pending p = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    store(p.key, p.pixels.empty() ? nullptr : p.pixels.data(), p.width,
          p.height, p.extent_width, p.extent_height);
    lock.lock();
    writing_ = false;
    queued_bytes_ -= p.pixels.size();
    if (queue_.empty()) queue_done_.notify_all();
  }
}

void Raster_Cache::flush() {
  if (getpid() != owner_pid_) return;
  std::unique_lock<std::mutex> lock(queue_mutex_);
  queue_done_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

// Writes what waits, then ends the writer thread.
void Raster_Cache::stop_writer_() {
  if (getpid() != owner_pid_) {
    (void)writer_.release();  // the parent's, which this process lacks
    return;
  }
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (!writer_) return;
    stopping_ = true;
  }
  queue_ready_.notify_all();
  writer_->join();
  writer_.reset();
}

namespace {

struct Shared_Cache {
  std::mutex mutex;
  std::shared_ptr<Raster_Cache> store;

  // Never destroyed: images may be drawn during static destruction.
  static Shared_Cache &get() {
    static Shared_Cache *shared = new Shared_Cache;
    return *shared;
  }
};

// At exit, what waits is written and the writer thread ends, before the
// statics it uses go.
void finish_shared() {
  Shared_Cache &s = Shared_Cache::get();
  std::shared_ptr<Raster_Cache> store;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    store = std::move(s.store);
  }
  store.reset();
}

}  // namespace

std::shared_ptr<Raster_Cache> Raster_Cache::shared(size_t budget) {
  Shared_Cache &s = Shared_Cache::get();
  const std::string folder = cache_folder_from_environment();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.store || s.store->folder() != folder) {
    static const bool registered = (std::atexit(finish_shared), true);
    (void)registered;
    try {
      s.store = std::make_shared<Raster_Cache>(folder);
    } catch (const std::bad_alloc &) {
      s.store.reset();
      return nullptr;
    }
  }
  s.store->budget(budget);
  return s.store->open() ? s.store : nullptr;
}

void Raster_Cache::flush_shared() {
  Shared_Cache &s = Shared_Cache::get();
  std::shared_ptr<Raster_Cache> store;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    store = s.store;
  }
  if (store) store->flush();
}

bool Raster_Cache::find(const Cache_Key &key, Cache_Entry &out) {
  if (dir_fd_ < 0) return false;
  const int fd = openat(dir_fd_, key.file_name().c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = read_entry(fd, key.text(), out);
  // Least recently used by modification time: a hit renews it.
  if (ok) futimens(fd, nullptr);
  close(fd);
  return ok;
}

// The folder opened anew for flock() in each process: a child of fork()
// shares its parent's descriptors, and with them the parent's lock.
int Raster_Cache::lock_file_() {
  if (lock_pid_ != getpid()) {
    if (lock_fd_ >= 0) close(lock_fd_);
    lock_fd_ = openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    lock_pid_ = getpid();
  }
  return lock_fd_;
}

// The file holding the total, opened once and again when it was removed
// (someone cleared the folder).
int Raster_Cache::usage_file_() {
  struct stat st;
  if (usage_fd_ >= 0 && (fstat(usage_fd_, &st) != 0 || st.st_nlink == 0)) {
    close(usage_fd_);
    usage_fd_ = -1;
  }
  if (usage_fd_ < 0)
    usage_fd_ = openat(dir_fd_, usage_name,
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  return usage_fd_;
}

bool Raster_Cache::read_usage_(uint64_t &total) {
  Usage u;
  const int fd = usage_file_();
  if (fd < 0) return false;
  const ssize_t n = pread(fd, &u, sizeof u, 0);
  if (n != static_cast<ssize_t>(sizeof u) ||
      std::memcmp(u.magic, usage_magic, sizeof usage_magic) != 0 ||
      u.check != hash_bytes(&u.total, sizeof u.total, 0x7573616765))
    return false;
  total = u.total;
  return true;
}

void Raster_Cache::write_usage_(uint64_t total) {
  Usage u;
  std::memcpy(u.magic, usage_magic, sizeof usage_magic);
  u.total = total;
  u.check = hash_bytes(&u.total, sizeof u.total, 0x7573616765);
  const int fd = usage_file_();
  // A short or failed write leaves a file that does not check: the next
  // writer counts the folder afresh.
  if (fd >= 0 && pwrite(fd, &u, sizeof u, 0) != static_cast<ssize_t>(sizeof u))
    (void)ftruncate(fd, 0);
}

uint64_t Raster_Cache::usage() {
  if (dir_fd_ < 0) return 0;
  std::lock_guard<std::mutex> guard(mutex_);
  Lock lock(lock_file_());
  return evict_(UINT64_MAX);
}

uint64_t Raster_Cache::recorded_usage() {
  uint64_t total = 0;
  std::lock_guard<std::mutex> guard(mutex_);
  return dir_fd_ >= 0 && read_usage_(total) ? total : 0;
}

// Counts the entries afresh and removes the least recently used until
// they take at most keep_under bytes (and temporary files that writers
// which died left behind); the total that stays.
uint64_t Raster_Cache::evict_(uint64_t keep_under) {
  struct Found {
    struct timespec used;
    uint64_t bytes;
    std::string name;
  };
  std::vector<Found> entries;
  uint64_t total = 0;
  const int fd = dup(dir_fd_);
  DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) close(fd);
    return 0;
  }
  // The copy shares its position in the folder with dir_fd_.
  rewinddir(dir);
  const time_t now = time(nullptr);
  while (const struct dirent *e = readdir(dir)) {
    struct stat st;
    const bool entry = is_entry_name(e->d_name);
    const bool temp =
        std::strncmp(e->d_name, temp_prefix, sizeof temp_prefix - 1) == 0;
    if ((!entry && !temp) ||
        fstatat(dir_fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (temp) {
      if (now - st.st_mtime > stale_seconds) unlinkat(dir_fd_, e->d_name, 0);
      continue;
    }
    const uint64_t bytes = counted(static_cast<uint64_t>(st.st_size));
    entries.push_back({st.st_mtim, bytes, e->d_name});
    total += bytes;
  }
  closedir(dir);
  if (total > keep_under) {
    std::sort(entries.begin(), entries.end(),
              [](const Found &a, const Found &b) {
                return a.used.tv_sec != b.used.tv_sec
                           ? a.used.tv_sec < b.used.tv_sec
                           : a.used.tv_nsec < b.used.tv_nsec;
              });
    for (const Found &f : entries) {
      if (total <= keep_under) break;
      if (unlinkat(dir_fd_, f.name.c_str(), 0) == 0 || errno == ENOENT)
        total -= f.bytes;
    }
  }
  write_usage_(total);
  return total;
}

bool Raster_Cache::store(const Cache_Key &key, const unsigned char *pixels,
                         int W, int H, double width, double height) {
  if (dir_fd_ < 0 || W < 0 || H < 0 || (W == 0) != (H == 0) ||
      (W > 0 && !pixels))
    return false;
  const std::string &text = key.text();
  Header h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.magic, magic, sizeof magic);
  h.format = format;
  h.byte_order = byte_order;
  h.key_bytes = static_cast<uint32_t>(text.size());
  h.width = W;
  h.height = H;
  h.extent_width = width;
  h.extent_height = height;
  h.pixel_bytes = static_cast<uint64_t>(W) * static_cast<uint64_t>(H) * 4;
  const uint64_t bytes = counted(sizeof h + text.size() + h.pixel_bytes);
  if (text.size() > UINT32_MAX || bytes > budget_) return false;
  h.checksum = checksum_of(h, text, pixels, static_cast<size_t>(h.pixel_bytes));

  std::lock_guard<std::mutex> guard(mutex_);
  if (!writable_) return false;
  const std::string temp =
      temp_prefix + std::to_string(getpid()) + "-" + std::to_string(++serial_);
  int fd = openat(dir_fd_, temp.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Left by a process that had this id before.
    unlinkat(dir_fd_, temp.c_str(), 0);
    fd = openat(dir_fd_, temp.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  if (fd < 0) {
    if (errno == EACCES || errno == EROFS || errno == EPERM) writable_ = false;
    return false;
  }
  struct iovec parts[3] = {{&h, sizeof h},
                           {const_cast<char *>(text.data()), text.size()},
                           {const_cast<unsigned char *>(pixels),
                            static_cast<size_t>(h.pixel_bytes)}};
  const bool written = write_all(fd, parts, h.pixel_bytes ? 3 : 2);
  if (close(fd) != 0 || !written) {
    unlinkat(dir_fd_, temp.c_str(), 0);
    return false;
  }

  // The total, the eviction and the rename, one writer at a time.
  Lock lock(lock_file_());
  if (!lock.held) {
    unlinkat(dir_fd_, temp.c_str(), 0);
    return false;
  }
  const std::string name = key.file_name();
  uint64_t total = 0;
  if (!read_usage_(total)) total = evict_(UINT64_MAX);
  struct stat st;
  uint64_t replaced =
      fstatat(dir_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
          ? counted(static_cast<uint64_t>(st.st_size))
          : 0;
  if (total - std::min(total, replaced) + bytes > budget_) {
    // Down to three quarters of the budget, so that eviction is rare.
    const uint64_t low = budget_ - budget_ / 4;
    total = evict_(low > bytes ? low - bytes : 0);
    replaced = fstatat(dir_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                   ? counted(static_cast<uint64_t>(st.st_size))
                   : 0;
  }
  if (renameat(dir_fd_, temp.c_str(), dir_fd_, name.c_str()) != 0) {
    unlinkat(dir_fd_, temp.c_str(), 0);
    return false;
  }
  write_usage_(total - std::min(total, replaced) + bytes);
  return true;
}

std::string cache_folder_from_environment() {
  const char *xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vantrel";
  const char *home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/vantrel";
  return std::string();
}

std::string file_identity(const char *path) {
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
    return std::string();
  std::string absolute;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return std::string();
    absolute = std::string(cwd) + "/";
  }
  absolute += path;
  Cache_Key key;
  key.add(std::string_view("file"))
      .add(std::string_view(absolute))
      .add(static_cast<long long>(st.st_dev))
      .add(static_cast<long long>(st.st_ino))
      .add(static_cast<long long>(st.st_size))
      .add(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL +
           st.st_mtim.tv_nsec)
      .add(static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL +
           st.st_ctim.tv_nsec);
  return key.text();
}

std::string text_identity(const Text &text) {
  std::string scratch;
  const std::string_view view = text.view(scratch);
  if (view.size() != text.length()) return std::string();
  gchar *digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar *>(view.data()),
      view.size());
  if (!digest) return std::string();
  std::string out = std::string("sha256:") + digest;
  g_free(digest);
  return out;
}

const std::string &renderer_versions() {
  static const std::string versions =
      std::string("vantrel ") + VANTREL_VERSION + " format " +
      std::to_string(format) + " librsvg " +
      std::to_string(rsvg_major_version) + "." +
      std::to_string(rsvg_minor_version) + "." +
      std::to_string(rsvg_micro_version) + " cairo " + cairo_version_string();
  return versions;
}

}  // namespace vantrel
