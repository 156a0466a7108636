//
// The raster cache: the store on its own (entries, damaged and
// foreign files, the cap, concurrent writers, folders it cannot write), and
// images drawn from it (the same pixels as a fresh render across every part
// of the key, files that change, entries that are damaged, switches).
//

#include "support/files.H"
#include "support/x11.H"

#include "Fl_SVG_Image.H"
#include "document/parsed.H"
#include "document/raster_cache.H"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

namespace {

using vantrel::Cache_Entry;
using vantrel::Cache_Key;
using vantrel::Fl_SVG_Image;
using vantrel::Raster_Cache;

// --- the store -------------------------------------------------------------

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

void write_all(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names in folder that start with prefix.
std::vector<std::string> names_in(const std::string &folder,
                                  const std::string &prefix = "") {
  std::vector<std::string> out;
  if (DIR *d = opendir(folder.c_str())) {
    while (const dirent *e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0 && e->d_name[0] != '.')
        out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

std::vector<unsigned char> pattern(int W, int H, unsigned seed) {
  std::vector<unsigned char> p(static_cast<size_t>(W) * H * 4);
  for (size_t i = 0; i < p.size(); ++i)
    p[i] = static_cast<unsigned char>(i * 31 + seed * 17 + (i >> 8));
  return p;
}

Cache_Key key_named(const std::string &name, int n = 0) {
  Cache_Key key;
  key.add(std::string_view(name)).add(static_cast<long long>(n));
  return key;
}

bool holds(Raster_Cache &store, const Cache_Key &key,
           const std::vector<unsigned char> &pixels, int W, int H) {
  Cache_Entry e;
  return store.find(key, e) && e.raster && e.raster->width() == W &&
         e.raster->height() == H &&
         std::equal(pixels.begin(), pixels.end(), e.raster->data());
}

TEST(RasterCacheFiles, KeepsWhatItStores) {
  vt::TempDir dir;
  Raster_Cache store(dir.path() + "/made/on/demand");
  ASSERT_TRUE(store.open());
  struct Case {
    int W, H;
  };
  const Case cases[] = {{1, 1}, {24, 24}, {48, 17}, {300, 200}};
  for (const Case &c : cases) {
    const Cache_Key key = key_named("size", c.W * 1000 + c.H);
    const std::vector<unsigned char> p = pattern(c.W, c.H, unsigned(c.W));
    ASSERT_TRUE(store.store(key, p.data(), c.W, c.H, 1.5, 2.25));
    Cache_Entry e;
    ASSERT_TRUE(store.find(key, e)) << c.W << "x" << c.H;
    EXPECT_TRUE(holds(store, key, p, c.W, c.H));
    EXPECT_EQ(e.width, 1.5);
    EXPECT_EQ(e.height, 2.25);
  }
  // An entry without pixels keeps its two numbers.
  const Cache_Key sizes = key_named("document");
  ASSERT_TRUE(store.store(sizes, nullptr, 0, 0, 10.4, 20.6));
  Cache_Entry e;
  ASSERT_TRUE(store.find(sizes, e));
  EXPECT_EQ(e.raster, nullptr);
  EXPECT_EQ(e.width, 10.4);
  EXPECT_EQ(e.height, 20.6);
  // Keys differing in any field, or only in how fields split, differ.
  EXPECT_FALSE(store.find(key_named("document", 1), e));
  Cache_Key a, b;
  a.add(std::string_view("ab")).add(std::string_view("c"));
  b.add(std::string_view("a")).add(std::string_view("bc"));
  EXPECT_NE(a.text(), b.text());
  EXPECT_NE(a.file_name(), b.file_name());
  // A new store replaces the old; so does one written by the store's own
  // thread, once flushed.
  const std::vector<unsigned char> q = pattern(24, 24, 99);
  ASSERT_TRUE(store.store(key_named("size", 24024), q.data(), 24, 24, 0, 0));
  EXPECT_TRUE(holds(store, key_named("size", 24024), q, 24, 24));
  const std::vector<unsigned char> r = pattern(24, 24, 77);
  ASSERT_TRUE(
      store.store_later(key_named("size", 24024), r.data(), 24, 24, 0, 0));
  store.flush();
  EXPECT_TRUE(holds(store, key_named("size", 24024), r, 24, 24));
  EXPECT_EQ(store.recorded_usage(), store.usage());
}

TEST(RasterCacheFiles, DamagedAndForeignFilesAreNotEntries) {
  vt::TempDir dir;
  Raster_Cache store(dir.path());
  const Cache_Key key = key_named("icon");
  const std::string path = dir.path() + "/" + key.file_name();
  const std::vector<unsigned char> p = pattern(16, 16, 3);
  ASSERT_TRUE(store.store(key, p.data(), 16, 16, 16, 16));
  const std::string good = read_all(path);
  ASSERT_EQ(good.size(), 64 + key.text().size() + p.size());
  // A whole entry of another key, under this key's name.
  const Cache_Key other = key_named("other");
  ASSERT_TRUE(store.store(other, p.data(), 16, 16, 16, 16));
  const std::string foreign = read_all(dir.path() + "/" + other.file_name());

  auto flipped = [&](size_t at) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ 0x10);
    return s;
  };
  std::string random(good.size(), '\0');
  for (size_t i = 0; i < random.size(); ++i)
    random[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::string other_format = good;
  other_format[8] = 2;  // the format number, first byte
  struct Case {
    const char *what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"truncated in the header", good.substr(0, 40)},
      {"truncated in the key", good.substr(0, 64 + 3)},
      {"truncated in the pixels", good.substr(0, good.size() - 100)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte more", good + "x"},
      {"a header byte changed", flipped(20)},
      {"a size changed", flipped(24)},
      {"a key byte changed", flipped(64 + 2)},
      {"a pixel byte changed", flipped(good.size() - 5)},
      {"another format", other_format},
      {"random bytes", random},
      {"another key's entry", foreign},
  };
  for (const Case &c : cases) {
    write_all(path, c.bytes);
    Cache_Entry e;
    EXPECT_FALSE(store.find(key, e)) << c.what;
    // Replaced by the next store.
    ASSERT_TRUE(store.store(key, p.data(), 16, 16, 16, 16));
    EXPECT_TRUE(holds(store, key, p, 16, 16)) << c.what;
  }
  // A link is not followed, even to a good entry.
  ASSERT_EQ(std::rename(path.c_str(), (path + ".saved").c_str()), 0);
  ASSERT_EQ(symlink((path + ".saved").c_str(), path.c_str()), 0);
  Cache_Entry e;
  EXPECT_FALSE(store.find(key, e));
}

// The highest resident size of this process so far, in KiB.
long peak_kib() {
  struct rusage u;
  return getrusage(RUSAGE_SELF, &u) == 0 ? u.ru_maxrss : -1;
}

// In a child of fork() (whose peak starts at its resident size): whether
// find() gave an entry, and by how many KiB the peak rose meanwhile.
struct Find_Cost {
  bool found;
  long rise_kib;
};
Find_Cost find_in_child(const std::string &folder, const Cache_Key &key) {
  int fds[2];
  if (pipe(fds) != 0) return {false, -1};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Raster_Cache store(folder);
    const long before = peak_kib();
    Cache_Entry e;
    const bool found = store.find(key, e);
    const Find_Cost cost = {found, peak_kib() - before};
    const ssize_t n = write(fds[1], &cost, sizeof cost);
    _exit(n == static_cast<ssize_t>(sizeof cost) ? 0 : 1);
  }
  close(fds[1]);
  Find_Cost cost = {false, -1};
  if (pid < 0 || read(fds[0], &cost, sizeof cost) != sizeof cost)
    cost = {false, -1};
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return cost;
}

TEST(RasterCacheFiles, ACraftedEntryCostsNoMoreMemoryThanItsFile) {
  vt::TempDir dir;
  Raster_Cache store(dir.path());
  const Cache_Key key = key_named("crafted");
  const std::string path = dir.path() + "/" + key.file_name();
  // The measure sees a real entry's raster: 2048 x 2048, 16 MiB.
  const std::vector<unsigned char> big = pattern(2048, 2048, 5);
  ASSERT_TRUE(store.store(key, big.data(), 2048, 2048, 1, 1));
  const Find_Cost real = find_in_child(dir.path(), key);
  EXPECT_TRUE(real.found);
  EXPECT_GE(real.rise_kib, 16 * 1024);

  const std::vector<unsigned char> p = pattern(16, 16, 3);
  ASSERT_TRUE(store.store(key, p.data(), 16, 16, 16, 16));
  const std::string good = read_all(path);
  // Headers that claim 8192 x 8192 pixels (256 MiB, the most a render may
  // have), over files of a few hundred bytes.
  auto claiming_huge = [&](std::string bytes) {
    const int32_t side = 8192;
    const uint64_t pixel_bytes = uint64_t(side) * side * 4;
    std::memcpy(&bytes[20], &side, 4);
    std::memcpy(&bytes[24], &side, 4);
    std::memcpy(&bytes[48], &pixel_bytes, 8);
    return bytes;
  };
  std::string other_key = good;
  other_key[64 + 2] = static_cast<char>(other_key[64 + 2] ^ 0x10);
  struct Case {
    const char *what;
    std::string bytes;
  };
  const Case cases[] = {
      {"header and key only",
       claiming_huge(good.substr(0, 64 + key.text().size()))},
      {"with a small entry's pixels", claiming_huge(good)},
      {"of another key", claiming_huge(other_key)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    write_all(path, c.bytes);
    const Find_Cost cost = find_in_child(dir.path(), key);
    EXPECT_FALSE(cost.found);
    EXPECT_GE(cost.rise_kib, 0);
    EXPECT_LT(cost.rise_kib, 4 * 1024);
  }
}

// Sets each entry's time of last use, oldest first.
void age(const std::string &folder, const std::vector<Cache_Key> &keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const timespec t[2] = {{1000000 + time_t(i), 0}, {1000000 + time_t(i), 0}};
    utimensat(AT_FDCWD, (folder + "/" + keys[i].file_name()).c_str(), t, 0);
  }
}

TEST(RasterCacheFiles, StaysWithinItsCapDroppingTheLeastRecentlyUsed) {
  vt::TempDir dir;
  // 40 x 40 pixels, 6,400 bytes and a header: each entry counts 8 KiB.
  const size_t entry = 8192, cap = 10 * entry;
  Raster_Cache store(dir.path(), cap);
  std::vector<Cache_Key> keys;
  const std::vector<unsigned char> p = pattern(40, 40, 1);
  for (int i = 0; i < 8; ++i) {
    keys.push_back(key_named("entry", i));
    ASSERT_TRUE(store.store(keys.back(), p.data(), 40, 40, 0, 0));
  }
  EXPECT_EQ(store.usage(), 8 * entry);
  age(dir.path(), keys);
  // Entry 2 is used: the oldest are now 0, 1, 3, ...
  ASSERT_TRUE(holds(store, keys[2], p, 40, 40));
  for (int i = 8; i < 30; ++i) {
    keys.push_back(key_named("entry", i));
    ASSERT_TRUE(store.store(keys.back(), p.data(), 40, 40, 0, 0));
    EXPECT_LE(store.usage(), cap) << "after entry " << i;
    EXPECT_EQ(store.recorded_usage(), store.usage()) << "after entry " << i;
    if (i == 10) {
      // The first eviction went down to three quarters of the cap: the
      // least recently used went first, the one used stayed.
      EXPECT_FALSE(holds(store, keys[0], p, 40, 40));
      EXPECT_FALSE(holds(store, keys[1], p, 40, 40));
      EXPECT_TRUE(holds(store, keys[2], p, 40, 40));
      EXPECT_TRUE(holds(store, keys[10], p, 40, 40));
    }
  }
  EXPECT_TRUE(holds(store, keys.back(), p, 40, 40));
  // An entry larger than the whole cap is not stored, and evicts nothing.
  const std::vector<unsigned char> big = pattern(200, 200, 2);
  const uint64_t before = store.usage();
  EXPECT_FALSE(store.store(key_named("big"), big.data(), 200, 200, 0, 0));
  EXPECT_EQ(store.usage(), before);
}

TEST(RasterCacheFiles, ConcurrentWritersOfOneEntry) {
  vt::TempDir dir;
  const Cache_Key key = key_named("contended");
  const int writers = 4, W = 64, H = 64;
  // Each writer stores its own pixels under the one key, over and over,
  // beside entries of its own that push the folder past its cap; a reader
  // must only ever find one writer's whole pixels.
  const size_t cap = 40 * 20480;
  // Half the writers use a store they inherit from this process (its
  // descriptors shared through fork()), half a store of their own.
  Raster_Cache inherited(dir.path(), cap);
  ASSERT_TRUE(
      inherited.store(key_named("first"), pattern(W, H, 0).data(), W, H, 0, 0));
  std::vector<pid_t> children;
  for (int w = 1; w <= writers; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Raster_Cache own(dir.path(), cap);
      Raster_Cache &store = w % 2 ? inherited : own;
      const std::vector<unsigned char> mine(size_t(W) * H * 4,
                                            static_cast<unsigned char>(w));
      bool ok = true;
      for (int i = 0; i < 150; ++i) {
        ok = store.store(key, mine.data(), W, H, 0, 0) && ok;
        ok = store.store(key_named("own", w * 1000 + i), mine.data(), W, H, 0,
                         0) &&
             ok;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  Raster_Cache reader(dir.path(), cap);
  int found = 0, torn = 0;
  for (int round = 0; round < 3000; ++round) {
    Cache_Entry e;
    if (!reader.find(key, e)) continue;
    ++found;
    const unsigned char first = e.raster->data()[0];
    const size_t n = e.raster->pixels() * 4;
    if (first < 1 || first > writers ||
        std::count(e.raster->data(), e.raster->data() + n, first) !=
            static_cast<long>(n))
      ++torn;
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_GT(found, 0);
  EXPECT_EQ(torn, 0);
  // The writers agreed on the total and kept to the cap; no temporary
  // file is left.
  EXPECT_LE(reader.usage(), cap);
  EXPECT_EQ(reader.recorded_usage(), reader.usage());
  EXPECT_TRUE(names_in(dir.path(), ".tmp").empty());
}

// Hands the files in folder to nobody, who may then read but not add to
// the folder (root's own files are private to root).
void give_files_to_nobody(const std::string &folder) {
  if (geteuid() != 0) return;
  for (const std::string &n : names_in(folder))
    EXPECT_EQ(chown((folder + "/" + n).c_str(), 65534, 65534), 0);
}

// While alive, this process cannot write folder: root gives up its rights
// by becoming nobody (for every thread), anyone else makes it read-only.
struct Read_Only {
  std::string folder;
  bool ok;
  explicit Read_Only(std::string f) : folder(std::move(f)) {
    ok = geteuid() == 0 ? setegid(65534) == 0 && seteuid(65534) == 0
                        : chmod(folder.c_str(), 0555) == 0;
  }
  ~Read_Only() {
    if (getuid() == 0) {
      EXPECT_EQ(seteuid(0), 0);
      EXPECT_EQ(setegid(0), 0);
    } else {
      chmod(folder.c_str(), 0755);
    }
  }
};

// Runs check() in a child process that cannot write dir (root loses its
// rights by becoming nobody); whether it returned true there.
bool in_read_only_child(const std::string &dir,
                        const std::function<bool()> &check) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    bool ok = true;
    if (geteuid() == 0)
      ok = setgid(65534) == 0 && setuid(65534) == 0;
    else
      ok = chmod(dir.c_str(), 0555) == 0;
    _exit(ok && check() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(dir.c_str(), 0755);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RasterCacheFiles, ReadOnlyOrMissingFolderKeepsNothing) {
  vt::TempDir dir;
  const std::vector<unsigned char> p = pattern(8, 8, 5);
  // A folder that cannot be made: a file stands in its way.
  vt::TempFile blocker("x");
  Raster_Cache missing(std::string(blocker.path()) + "/vantrel");
  EXPECT_FALSE(missing.open());
  EXPECT_FALSE(missing.store(key_named("a"), p.data(), 8, 8, 0, 0));
  Cache_Entry e;
  EXPECT_FALSE(missing.find(key_named("a"), e));
  // A relative folder is none either.
  EXPECT_FALSE(Raster_Cache("relative/vantrel").open());

  // A folder the process may read but not write: what is there is read,
  // nothing is added.
  const std::string folder = dir.path() + "/vantrel";
  {
    Raster_Cache store(folder);
    ASSERT_TRUE(store.store(key_named("there"), p.data(), 8, 8, 0, 0));
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  give_files_to_nobody(folder);
  const size_t files = names_in(folder).size();
  EXPECT_TRUE(in_read_only_child(folder, [&] {
    Raster_Cache store(folder);
    return store.open() && holds(store, key_named("there"), p, 8, 8) &&
           !store.store(key_named("new"), p.data(), 8, 8, 0, 0) &&
           !store.store(key_named("new2"), p.data(), 8, 8, 0, 0);
  }));
  EXPECT_EQ(names_in(folder).size(), files);
}

// --- images drawn from the cache --------------------------------------------

// A drawing with soft edges, a translucent fill (so that flattening and its
// colour count), currentColor strokes (for stylesheets) and an element.
const char drawing[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='20'>"
    "<circle cx='12' cy='10' r='9' fill='#3060c0' fill-opacity='0.6'/>"
    "<g id='mark'><rect x='2' y='2' width='10' height='8' fill='none'/>"
    "<path d='M3 9 L7 3 L11 9' stroke='currentColor' stroke-width='1.5'"
    " fill='none'/></g></svg>";

// The image with its render path reachable, as draw() runs it.
class Image : public Fl_SVG_Image {
public:
  using Fl_SVG_Image::Fl_SVG_Image;
  using Fl_SVG_Image::render_;
};

// XDG_CACHE_HOME pointed at a new folder, the cache on.
struct Cache_Home {
  vt::TempDir dir;
  Cache_Home() {
    setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
    Fl_SVG_Image::raster_cache(true);
  }
  // Nothing is written into the folder as it goes.
  ~Cache_Home() { Raster_Cache::flush_shared(); }
  std::string folder() const { return dir.path() + "/vantrel"; }
  // The entries, once what the images gave the writer thread is written.
  std::vector<std::string> entries() const {
    Raster_Cache::flush_shared();
    std::vector<std::string> out;
    for (const std::string &n : names_in(folder()))
      if (n != "usage") out.push_back(n);
    return out;
  }
};

std::vector<unsigned char> bytes_of(const Fl_SVG_Image &img) {
  return vt::raster_bytes(img);
}

// hit() at every point, as a string of 0s and 1s.
std::string hits_of(Fl_SVG_Image &img) {
  std::string out;
  for (int y = 0; y < img.h(); ++y)
    for (int x = 0; x < img.w(); ++x) out += img.hit(x, y, 100) ? '1' : '0';
  return out;
}

struct Key_Case {
  const char *what;
  int W, H;  // the size to render at
  std::function<void(Fl_SVG_Image &)> setup;
  bool parses;  // whether the setting itself needs the document
};

TEST(RasterCache, EnvironmentTurnsItOff) {
  // The test programs start with VANTREL_RASTER_CACHE=0 in their
  // environment (tests/support), which the library reads once.
  const char *env = std::getenv("VANTREL_RASTER_CACHE");
  if (!env || std::strcmp(env, "0") != 0)
    GTEST_SKIP() << "VANTREL_RASTER_CACHE was set before the test started";
  EXPECT_FALSE(Fl_SVG_Image::raster_cache());
  Cache_Home home;  // turns it on
  EXPECT_TRUE(Fl_SVG_Image::raster_cache());
}

TEST(RasterCache, HitsEqualFreshRendersAcrossTheKey) {
  vt::TempFile file(drawing);
  const Key_Case cases[] = {
      {"own size", 24, 20, [](Fl_SVG_Image &) {}, false},
      {"larger", 48, 40, [](Fl_SVG_Image &) {}, false},
      {"stretched", 30, 17, [](Fl_SVG_Image &) {}, false},
      // A scaled screen renders a 24 x 20 image at 36 x 30 device pixels.
      {"scale 1.5", 36, 30, [](Fl_SVG_Image &i) { i.size(24, 20); }, false},
      {"stylesheet", 24, 20,
       [](Fl_SVG_Image &i) { i.stylesheet("svg { color: #d02020 }"); }, false},
      {"element", 20, 16, [](Fl_SVG_Image &i) { i.element("mark"); }, true},
      {"not flattened", 24, 20, [](Fl_SVG_Image &i) { i.flatten(false); },
       false},
      {"another colour", 24, 20, [](Fl_SVG_Image &i) { i.bgcolor(FL_RED); },
       false},
      {"colour average", 24, 20,
       [](Fl_SVG_Image &i) { i.color_average(FL_GREEN, 0.4f); }, false},
      {"inactive, desaturated", 24, 20,
       [](Fl_SVG_Image &i) {
         i.inactive();
         i.desaturate();
       },
       false},
  };
  // First start: every case rendered and stored in one folder, so that a
  // key missing a part would find another case's pixels.
  Cache_Home home;
  std::vector<std::vector<unsigned char>> colds;
  for (const Key_Case &c : cases) {
    Image img(file.path(), 0, 0, FL_WHITE);
    c.setup(img);
    ASSERT_TRUE(img.render_(c.W, c.H)) << c.what;
    colds.push_back(bytes_of(img));
  }
  // The document's size and one raster a case.
  ASSERT_EQ(home.entries().size(), 1 + sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < colds.size(); ++i) {
    const Key_Case &c = cases[i];
    const std::vector<unsigned char> &cold = colds[i];
    SCOPED_TRACE(c.what);
    // The same without the cache.
    Fl_SVG_Image::raster_cache(false);
    Image fresh(file.path(), 0, 0, FL_WHITE);
    c.setup(fresh);
    ASSERT_TRUE(fresh.render_(c.W, c.H));
    Fl_SVG_Image::raster_cache(true);
    // Second start: nothing read or parsed (but for an element, whose box
    // the document gives).
    const unsigned long parses = vantrel::Parsed::parse_count();
    Image warm(file.path(), 0, 0, FL_WHITE);
    EXPECT_EQ(vantrel::Parsed::parse_count(), parses);
    EXPECT_EQ(warm.pt_width(), 24);
    EXPECT_EQ(warm.pt_height(), 20);
    EXPECT_EQ(warm.w(), 24);
    EXPECT_EQ(warm.fail(), 0);
    EXPECT_TRUE(warm.has_document());
    c.setup(warm);
    ASSERT_TRUE(warm.render_(c.W, c.H));
    EXPECT_EQ(vantrel::Parsed::parse_count(), parses + (c.parses ? 1 : 0));
    EXPECT_EQ(bytes_of(warm), bytes_of(fresh));
    EXPECT_EQ(bytes_of(warm), cold);
    EXPECT_EQ(warm.w(), fresh.w());
    EXPECT_EQ(warm.h(), fresh.h());
    EXPECT_EQ(warm.d(), fresh.d());
    EXPECT_EQ(warm.pt_width(), fresh.pt_width());
    EXPECT_EQ(warm.pt_height(), fresh.pt_height());
    EXPECT_EQ(hits_of(warm), hits_of(fresh));
    EXPECT_EQ(warm.rendered(), fresh.rendered());
    // FLTK's own paths: a copy, and drawing into an offscreen.
    std::unique_ptr<Fl_Image> warm_copy(warm.copy(c.W, c.H));
    std::unique_ptr<Fl_Image> fresh_copy(fresh.copy(c.W, c.H));
    ASSERT_TRUE(warm_copy->data() && fresh_copy->data());
    EXPECT_EQ(0, std::memcmp(warm_copy->data()[0], fresh_copy->data()[0],
                             size_t(c.W) * c.H * 4));
    const vt::Capture a = vt::draw_offscreen(warm, c.W, c.H);
    const vt::Capture b = vt::draw_offscreen(fresh, c.W, c.H);
    EXPECT_EQ(a.rgb, b.rgb);
  }
}

TEST(RasterCache, DrawingAtFirstTakesTheCachedPixels) {
  vt::TempFile file(drawing);
  Cache_Home home;
  vt::Capture first;
  {
    Fl_SVG_Image img(file.path(), 48, 40, FL_WHITE);
    first = vt::draw_offscreen(img, 48, 40);
  }
  Raster_Cache::flush_shared();
  // Loaded at once, when drawn or in the background: each draws from the
  // cache.
  struct Case {
    Fl_SVG_Image::Load when;
    int new_size;  // a size the cache has not seen
  };
  for (const Case &c : {Case{Fl_SVG_Image::Load::now, 30},
                        Case{Fl_SVG_Image::Load::when_drawn, 32},
                        Case{Fl_SVG_Image::Load::in_background, 34}}) {
    const unsigned long parses = vantrel::Parsed::parse_count();
    Fl_SVG_Image img(file.path(), 48, 40, FL_WHITE, c.when);
    const vt::Capture again = vt::draw_offscreen(img, 48, 40);
    EXPECT_EQ(vantrel::Parsed::parse_count(), parses);
    EXPECT_EQ(again.rgb, first.rgb);
    EXPECT_TRUE(img.rendered());
    // A new size reads and parses the document.
    const vt::Capture other = vt::draw_offscreen(img, c.new_size, 25);
    EXPECT_EQ(vantrel::Parsed::parse_count(), parses + 1);
    Fl_SVG_Image::raster_cache(false);
    Fl_SVG_Image fresh(file.path(), 48, 40, FL_WHITE);
    EXPECT_EQ(vt::draw_offscreen(fresh, c.new_size, 25).rgb, other.rgb);
    Fl_SVG_Image::raster_cache(true);
  }
}

TEST(RasterCache, MemoryDocumentsAreKnownByTheirText) {
  Cache_Home home;
  // Nothing parsed is kept, so that every render without the cache parses.
  const size_t budget = Fl_SVG_Image::parse_cache_budget();
  Fl_SVG_Image::parse_cache_budget(0);
  std::vector<unsigned char> first;
  {
    Image img(drawing, sizeof drawing - 1, 0, 0, FL_WHITE);
    ASSERT_TRUE(img.render_(40, 40));
    first = bytes_of(img);
  }
  Raster_Cache::flush_shared();
  const std::string copy(drawing);  // another buffer, the same text
  const unsigned long parses = vantrel::Parsed::parse_count();
  Image again(copy.data(), copy.size(), 0, 0, FL_WHITE);
  ASSERT_TRUE(again.render_(40, 40));
  // One parse at construction; none for the render.
  EXPECT_EQ(vantrel::Parsed::parse_count(), parses + 1);
  EXPECT_EQ(bytes_of(again), first);
  // Other text, other pixels.
  std::string other(drawing);
  other.replace(other.find("#3060c0"), 7, "#c03060");
  Image changed(other.data(), other.size(), 0, 0, FL_WHITE);
  ASSERT_TRUE(changed.render_(40, 40));
  EXPECT_NE(bytes_of(changed), first);
  Fl_SVG_Image::parse_cache_budget(budget);
}

TEST(RasterCache, AChangedFileIsReadAgain) {
  Cache_Home home;
  const std::string red(drawing);
  std::string blue = red;
  blue.replace(blue.find("#3060c0"), 7, "#0000ff");
  ASSERT_EQ(blue.size(), red.size());
  vt::TempFile file(red);
  std::vector<unsigned char> red_pixels;
  {
    Image img(file.path(), 0, 0, FL_WHITE);
    ASSERT_TRUE(img.render_(24, 20));
    red_pixels = bytes_of(img);
  }
  Raster_Cache::flush_shared();
  // Rewritten in place to the same size, its modification time put back:
  // the change time still tells.
  struct stat before;
  ASSERT_EQ(stat(file.path(), &before), 0);
  write_all(file.path(), blue);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.path(), times, 0), 0);
  Image rewritten(file.path(), 0, 0, FL_WHITE);
  ASSERT_TRUE(rewritten.render_(24, 20));
  EXPECT_NE(bytes_of(rewritten), red_pixels);
  Fl_SVG_Image::raster_cache(false);
  Image fresh(file.path(), 0, 0, FL_WHITE);
  ASSERT_TRUE(fresh.render_(24, 20));
  Fl_SVG_Image::raster_cache(true);
  EXPECT_EQ(bytes_of(rewritten), bytes_of(fresh));
  // Replaced by another file through a rename.
  vt::TempFile other(red);
  ASSERT_EQ(std::rename(other.path(), file.path()), 0);
  Image renamed(file.path(), 0, 0, FL_WHITE);
  ASSERT_TRUE(renamed.render_(24, 20));
  EXPECT_EQ(bytes_of(renamed), red_pixels);
}

TEST(RasterCache, DamagedEntriesAreRenderedAfreshAndReplaced) {
  vt::TempFile file(drawing);
  Cache_Home home;
  std::vector<unsigned char> first;
  {
    Image img(file.path(), 0, 0, FL_WHITE);
    ASSERT_TRUE(img.render_(24, 20));
    first = bytes_of(img);
  }
  // Every entry damaged: one truncated, the rest with a pixel changed.
  const std::vector<std::string> entries = home.entries();
  ASSERT_EQ(entries.size(), 2u);  // the document's size, the raster
  for (const std::string &n : entries) {
    const std::string path = home.folder() + "/" + n;
    std::string bytes = read_all(path);
    bytes[bytes.size() - 1] = static_cast<char>(bytes.back() ^ 1);
    write_all(path, bytes);
  }
  const unsigned long parses = vantrel::Parsed::parse_count();
  {
    Image img(file.path(), 0, 0, FL_WHITE);
    ASSERT_TRUE(img.render_(24, 20));
    EXPECT_EQ(bytes_of(img), first);
    EXPECT_EQ(vantrel::Parsed::parse_count(), parses + 1);
  }
  Raster_Cache::flush_shared();
  // Replaced: the next image reads nothing.
  Image img(file.path(), 0, 0, FL_WHITE);
  ASSERT_TRUE(img.render_(24, 20));
  EXPECT_EQ(bytes_of(img), first);
  EXPECT_EQ(vantrel::Parsed::parse_count(), parses + 1);
}

TEST(RasterCache, OffWhenAskedAndForFailures) {
  vt::TempFile file(drawing);
  vt::TempFile broken("<svg xmlns='http://www.w3.org/2000/svg'");
  Cache_Home home;
  // Off for one image.
  {
    Image img(file.path(), 0, 0, FL_WHITE);
    img.raster_cached(false);
    ASSERT_TRUE(img.render_(24, 20));
    std::unique_ptr<Fl_Image> copy(img.copy(30, 30));
    EXPECT_FALSE(static_cast<Fl_SVG_Image *>(copy.get())->raster_cached());
  }
  const size_t document_only = home.entries().size();
  EXPECT_EQ(document_only, 1u);  // the size, learnt at construction
  // Off for the program.
  Fl_SVG_Image::raster_cache(false);
  {
    vt::TempFile another(std::string(drawing) + " ");
    Image img(another.path(), 0, 0, FL_WHITE);
    ASSERT_TRUE(img.render_(24, 20));
  }
  EXPECT_EQ(home.entries().size(), document_only);
  Fl_SVG_Image::raster_cache(true);
  // A document that fails is not cached.
  {
    Image img(broken.path(), 24, 24, FL_WHITE);
    EXPECT_FALSE(img.render_(24, 24));
    EXPECT_EQ(img.fail(), int(Fl_Image::ERR_FORMAT));
  }
  EXPECT_EQ(home.entries().size(), document_only);
}

TEST(RasterCache, AFolderThatCannotBeWrittenIsNoCache) {
  vt::TempFile file(drawing);
  vt::TempFile blocker("x");
  setenv("XDG_CACHE_HOME", blocker.path(), 1);  // a file: no folder in it
  Fl_SVG_Image::raster_cache(true);
  Image img(file.path(), 0, 0, FL_WHITE);
  ASSERT_TRUE(img.render_(24, 20));
  Fl_SVG_Image::raster_cache(false);
  Image fresh(file.path(), 0, 0, FL_WHITE);
  ASSERT_TRUE(fresh.render_(24, 20));
  EXPECT_EQ(bytes_of(img), bytes_of(fresh));
  // A folder the program may not write: images draw as without it.
  Cache_Home home;
  {
    Image seed(file.path(), 0, 0, FL_WHITE);  // its size entry
  }
  Raster_Cache::flush_shared();
  ASSERT_EQ(chmod(home.dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(home.folder().c_str(), 0755), 0);
  give_files_to_nobody(home.folder());
  ASSERT_EQ(chmod(file.path(), 0644), 0);
  const size_t entries = home.entries().size();
  const std::vector<unsigned char> expected = bytes_of(fresh);
  {
    // In this process, whose threads (the cache's writer among them) lose
    // the right to write the folder for a while.
    Read_Only read_only(home.folder());
    ASSERT_TRUE(read_only.ok);
    const unsigned long parses = vantrel::Parsed::parse_count();
    Image img(file.path(), 0, 0, FL_WHITE);
    EXPECT_EQ(vantrel::Parsed::parse_count(), parses);  // its size was read
    ASSERT_TRUE(img.render_(24, 20));
    EXPECT_EQ(bytes_of(img), expected);
    Raster_Cache::flush_shared();
  }
  EXPECT_EQ(home.entries().size(), entries);
}

// The render helpers this process has started that still run.
std::vector<pid_t> running_helpers() {
  std::vector<pid_t> out;
  for (const std::string &n : names_in("/proc")) {
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_all("/proc/" + n + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos ||
        stat.find("(vantrel-render)") == std::string::npos)
      continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == getpid() && state != 'Z')
      out.push_back(std::stoi(n));
  }
  return out;
}

TEST(RasterCache, AnIsolatedHitStartsNoHelper) {
  vt::TempFile file(drawing);
  Cache_Home home;
  // The entry comes from an in-process render: what a helper rendered is
  // never kept (WhatAHelperRenderedIsNotKept).
  std::vector<unsigned char> first;
  {
    Image img(file.path(), 0, 0, FL_WHITE);
    ASSERT_FALSE(img.isolated());
    ASSERT_TRUE(img.render_(24, 20));
    first = bytes_of(img);
  }
  Raster_Cache::flush_shared();
  if (!Fl_SVG_Image::isolation(true))
    GTEST_SKIP() << "no render helper in this build";
  // The helper isolation(true) started ends; a hit must not start another.
  for (pid_t pid : running_helpers()) kill(pid, SIGKILL);
  for (int i = 0; i < 500 && !running_helpers().empty(); ++i) usleep(10000);
  ASSERT_TRUE(running_helpers().empty());
  Image img(file.path(), 0, 0, FL_WHITE);
  EXPECT_TRUE(img.isolated());
  ASSERT_TRUE(img.render_(24, 20));
  EXPECT_EQ(bytes_of(img), first);
  EXPECT_TRUE(running_helpers().empty());
  Fl_SVG_Image::isolation(false);
}

// Pixels and sizes a helper answered stay with their image and run: a
// helper taken over by one document must not change how others look
// later. Nothing is written for an isolated file or memory document; the
// same file in process is kept.
TEST(RasterCache, WhatAHelperRenderedIsNotKept) {
  vt::TempFile file(drawing);
  Cache_Home home;
  if (!Fl_SVG_Image::isolation(true))
    GTEST_SKIP() << "no render helper in this build";
  {
    Image from_file(file.path(), 0, 0, FL_WHITE);
    ASSERT_TRUE(from_file.isolated());
    ASSERT_TRUE(from_file.render_(24, 20));
    Image from_memory(drawing, std::strlen(drawing), 0, 0, FL_WHITE);
    ASSERT_TRUE(from_memory.isolated());
    ASSERT_TRUE(from_memory.render_(30, 25));
  }
  Fl_SVG_Image::isolation(false);
  EXPECT_TRUE(home.entries().empty());
  {
    Image local(file.path(), 0, 0, FL_WHITE);
    ASSERT_TRUE(local.render_(24, 20));
  }
  EXPECT_FALSE(home.entries().empty());
}

// --- what the cache keeps ---------------------------------------------------

// A window-sized drawing: a gradient and a few shapes over WxH.
std::string big_drawing(int W, int H) {
  const std::string w = std::to_string(W), h = std::to_string(H);
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + w + "' height='" +
         h +
         "'><defs><linearGradient id='g'><stop offset='0' "
         "stop-color='#204080'/><stop offset='1' stop-color='#c0d0f0'/>"
         "</linearGradient></defs><rect width='" +
         w + "' height='" + h +
         "' fill='url(#g)'/><circle cx='50%' cy='50%' r='30%' "
         "fill='#e0a030' fill-opacity='0.7'/></svg>";
}

// The icon of a toolbar: a rounded square in a colour of its own.
std::string toolbar_icon(int i) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%06x",
                (0x2050a0 + i * 0x0b1327) & 0xffffff);
  return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='24' "
                     "height='24'><rect x='2' y='2' width='20' height='20' "
                     "rx='4' fill='") +
         colour +
         "'/><path d='M7 12h10M12 7v10' stroke='#fff' "
         "stroke-width='2'/></svg>";
}

const int toolbar_icons = 50;
const char toolbar_env[] = "VANTREL_TOOLBAR_FOLDER";

std::string icon_path(const std::string &folder, int i) {
  return folder + "/icon-" + std::to_string(i) + ".svg";
}

// The sizes a window's drawing goes through while the window is resized
// from W x H, larger by a few pixels each step.
std::vector<std::pair<int, int>> resize_steps(int W, int H, int steps) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < steps; ++i) out.push_back({W + 6 * i, H + 4 * i});
  return out;
}

uint64_t bytes_in(const std::string &folder,
                  const std::vector<std::string> &names) {
  uint64_t total = 0;
  struct stat st;
  for (const std::string &n : names)
    if (stat((folder + "/" + n).c_str(), &st) == 0)
      total += static_cast<uint64_t>(st.st_size);
  return total;
}

TEST(RasterCacheFiles, KeepsIconsAndTheFirstSizesOfLargerImages) {
  vt::TempDir dir;
  Raster_Cache store(dir.path());
  const Cache_Key a = key_named("a"), b = key_named("b");
  struct Step {
    const Cache_Key &image;
    int W, H;
    bool kept;
    const char *what;
  };
  const Step steps[] = {
      {a, 800, 600, true, "a's first size"},
      {a, 806, 604, true, "a's second size"},
      {a, 812, 608, false, "a's third size"},
      {a, 800, 600, true, "a's first size again"},
      {a, 806, 604, true, "a's second size again"},
      {a, 128, 128, true, "an icon's size"},
      {a, 129, 64, false, "wider than an icon"},
      {a, 24, 24, true, "another icon's size"},
      {b, 812, 608, true, "another image's first size"},
      {b, 2000, 30, true, "its second"},
      {b, 800, 600, false, "its third"},
  };
  for (const Step &s : steps)
    EXPECT_EQ(store.keeps(s.image, s.W, s.H), s.kept) << s.what;
  // The record is this store's, that is this run's.
  Raster_Cache next_run(dir.path());
  EXPECT_TRUE(next_run.keeps(a, 812, 608));
}

TEST(RasterCacheFiles, LargerEntriesGoBeforeIconSizedOnes) {
  vt::TempDir dir;
  // Icon-sized entries of 24 x 24 (8 KiB each), older than entries of
  // 200 x 200 (160 KiB each) written after them.
  const size_t budget = 2 << 20;
  Raster_Cache store(dir.path(), budget);
  const std::vector<unsigned char> icon = pattern(24, 24, 1);
  const std::vector<unsigned char> large = pattern(200, 200, 2);
  std::vector<Cache_Key> icons, larges;
  for (int i = 0; i < 40; ++i) {
    icons.push_back(key_named("icon", i));
    ASSERT_TRUE(store.store(icons.back(), icon.data(), 24, 24, 0, 0));
  }
  age(dir.path(), icons);
  // Each written later than the one before (file times are coarser than
  // these writes).
  for (int i = 0; i < 20; ++i) {
    larges.push_back(key_named("large", i));
    ASSERT_TRUE(store.store(larges.back(), large.data(), 200, 200, 0, 0));
    const timespec t[2] = {{2000000 + time_t(i), 0}, {2000000 + time_t(i), 0}};
    utimensat(AT_FDCWD, (dir.path() + "/" + larges.back().file_name()).c_str(),
              t, 0);
    EXPECT_LE(store.usage(), budget);
  }
  // Past the budget the oldest larger entries went, none of the icons.
  for (const Cache_Key &k : icons) EXPECT_TRUE(holds(store, k, icon, 24, 24));
  EXPECT_FALSE(holds(store, larges.front(), large, 200, 200));
  EXPECT_TRUE(holds(store, larges.back(), large, 200, 200));
  // Icons go too once nothing larger is left, the least recently used
  // first: those of 100 x 100 (40 KiB) count as icons.
  age(dir.path(), icons);
  std::vector<Cache_Key> more;
  for (int i = 0; i < 60; ++i) {
    more.push_back(key_named("icon more", i));
    ASSERT_TRUE(
        store.store(more.back(), pattern(100, 100, 3).data(), 100, 100, 0, 0));
  }
  EXPECT_LE(store.usage(), budget);
  EXPECT_FALSE(holds(store, icons.front(), icon, 24, 24));
  for (const Cache_Key &k : larges)
    EXPECT_FALSE(holds(store, k, large, 200, 200));
  EXPECT_TRUE(holds(store, more.back(), pattern(100, 100, 3), 100, 100));
}

// Run only as the child process of the test below (VANTREL_TOOLBAR_FOLDER
// set): the next start of a program whose toolbar was drawn before.
TEST(RasterCacheStart, Child) {
  const char *folder = std::getenv(toolbar_env);
  if (!folder)
    GTEST_SKIP() << "the child process of "
                    "RasterCache.AResizeKeepsTheToolbarForTheNextStart";
  Fl_SVG_Image::raster_cache(true);
  ASSERT_EQ(vantrel::Parsed::parse_count(), 0u);
  int served = 0;
  for (int i = 0; i < toolbar_icons; ++i) {
    Image icon(icon_path(folder, i).c_str(), 0, 0, FL_WHITE);
    ASSERT_TRUE(icon.render_(24, 24));
    if (vantrel::Parsed::parse_count() == 0) ++served;
  }
  EXPECT_EQ(served, toolbar_icons);
  // The drawing at its size at start-up is served too.
  Image drawing((std::string(folder) + "/drawing.svg").c_str(), 0, 0, FL_WHITE);
  ASSERT_TRUE(drawing.render_(1000, 800));
  EXPECT_EQ(vantrel::Parsed::parse_count(), 0u);
}

TEST(RasterCache, AResizeKeepsTheToolbarForTheNextStart) {
  if (std::getenv(toolbar_env)) GTEST_SKIP() << "in the child";
  // A window's drawing resized through 40 sizes from 800 x 600: a few
  // entries, not one a size.
  {
    Cache_Home home;
    vt::TempFile file(big_drawing(800, 600));
    Image img(file.path(), 0, 0, FL_WHITE);
    for (const auto &s : resize_steps(800, 600, 40))
      ASSERT_TRUE(img.render_(s.first, s.second));
    const std::vector<std::string> kept = home.entries();
    EXPECT_LE(kept.size(), 1u + Raster_Cache::first_sizes)
        << bytes_in(home.folder(), kept) << " bytes";
  }
  // A toolbar of 50 icons drawn, then a 1000 x 800 drawing resized through
  // 80 sizes.
  Cache_Home home;
  vt::TempDir icons;
  for (int i = 0; i < toolbar_icons; ++i)
    write_all(icon_path(icons.path(), i), toolbar_icon(i));
  const std::string drawing_path = icons.path() + "/drawing.svg";
  write_all(drawing_path, big_drawing(1000, 800));
  for (int i = 0; i < toolbar_icons; ++i) {
    Image icon(icon_path(icons.path(), i).c_str(), 0, 0, FL_WHITE);
    ASSERT_TRUE(icon.render_(24, 24));
  }
  const std::vector<std::string> toolbar = home.entries();
  ASSERT_EQ(toolbar.size(), 2u * toolbar_icons);  // sizes and rasters
  {
    Image drawing(drawing_path.c_str(), 0, 0, FL_WHITE);
    for (const auto &s : resize_steps(1000, 800, 80))
      ASSERT_TRUE(drawing.render_(s.first, s.second));
  }
  const std::vector<std::string> after = home.entries();
  size_t toolbar_kept = 0;
  for (const std::string &n : toolbar)
    toolbar_kept += std::count(after.begin(), after.end(), n);
  EXPECT_EQ(toolbar_kept, toolbar.size())
      << after.size() << " files, " << bytes_in(home.folder(), after)
      << " bytes after the resize";
  EXPECT_LE(after.size(), toolbar.size() + 1 + Raster_Cache::first_sizes);

  // The next start: a new process, served from the cache.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  char filter[] = "--gtest_filter=RasterCacheStart.Child";
  char *argv[] = {self, filter, nullptr};
  setenv(toolbar_env, icons.path().c_str(), 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self, nullptr, nullptr, argv, environ);
  unsetenv(toolbar_env);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
