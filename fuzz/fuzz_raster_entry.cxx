//
// libFuzzer target: the disk raster cache's entry files (Raster_Cache::find)
// holding any bytes, as another process, a full disk or a crash may leave
// them. The first byte chooses how the file is made:
//
//   even  the rest is the file as it lies on disk: 1 byte of key length K,
//         K bytes of key, then the file's bytes;
//   odd   a whole entry the cache writes itself (store()), then damaged:
//         1 byte of key length K, K bytes of key, 1 byte of width and
//         height (0 to 4 each, both 0 or both not), 16 bytes of the two
//         numbers kept beside the pixels, 1 byte of flags (0x01: the entry
//         is looked for under another key, the file moved to that key's
//         name), then edits of 4 bytes each: what (overwrite a byte, cut
//         the file, append a byte, overwrite a header word), where (2
//         bytes), the value.
//
// What must hold: a hit is exactly the file the cache writes for that key
// and what it returned (so a damaged entry, or an entry of another key, is
// never used); a look-up allocates no more than the file's length (and
// the key's copy); an entry the cache wrote and nothing changed is found,
// with its pixels and numbers.
//

#include "document/raster.H"
#include "document/raster_cache.H"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// AddressSanitizer's hooks on every allocation; absent from a build
// without it (the coverage build), where the memory check is skipped.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void *, size_t),
    void (*free_hook)(const volatile void *)) __attribute__((weak));

namespace {

void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_raster_entry: %s\n", what);
  std::abort();
}

// Reads the input front to back; past its end, zeros.
struct Reader {
  const uint8_t *data;
  size_t left;
  uint8_t byte() {
    if (!left) return 0;
    --left;
    return *data++;
  }
  std::string bytes(size_t n) {
    if (n > left) n = left;
    std::string out(reinterpret_cast<const char *>(data), n);
    data += n;
    left -= n;
    return out;
  }
};

// The bytes allocated while `counting`: every allocation counted, none
// given back, an upper bound of what a look-up holds at its peak.
bool counting = false;
size_t counted_bytes = 0;

void on_malloc(const volatile void *, size_t size) {
  if (counting) counted_bytes += size;
}
void on_free(const volatile void *) {}

std::string make_folder(const char *name) {
  const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/" + name + "-XXXXXX";
  check(mkdtemp(&pattern[0]) != nullptr, "mkdtemp");
  return pattern;
}

// Two folders, each a cache: the one looked in, and one where a hit is
// written again to compare with the file it came from.
struct Folders {
  std::string looked, again;
  Folders()
      : looked(make_folder("vantrel-fuzz-entry")),
        again(make_folder("vantrel-fuzz-again")) {}
};

Folders &folders() {
  static Folders *f = [] {
    if (__sanitizer_install_malloc_and_free_hooks)
      __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    Folders *made = new Folders;
    std::atexit([] {
      for (const std::string *dir : {&folders().looked, &folders().again}) {
        const std::string command = "rm -rf '" + *dir + "'";
        if (std::system(command.c_str()) != 0) {
        }
      }
    });
    return made;
  }();
  return *f;
}

std::string read_file(const std::string &path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(n));
  close(fd);
  return out;
}

void write_file(const std::string &path, const std::string &bytes) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(fd >= 0, "open");
  check(write(fd, bytes.data(), bytes.size()) ==
            static_cast<ssize_t>(bytes.size()),
        "write");
  close(fd);
}

// Removes the file where a cache's folder keeps its total: each look-up
// starts from a folder holding only its entry.
void clear(const std::string &dir) { unlink((dir + "/usage").c_str()); }

// Looks key up in a cache over folder, whose entry file holds `file`;
// checks what a hit must be, and returns whether it was one.
bool look_up(const vantrel::Cache_Key &key, const std::string &file,
             vantrel::Cache_Entry &entry) {
  const Folders &f = folders();
  const std::string path = f.looked + "/" + key.file_name();
  write_file(path, file);
  bool hit;
  {
    vantrel::Raster_Cache cache(f.looked, size_t(1) << 30);
    counted_bytes = 0;
    counting = true;
    hit = cache.find(key, entry);
    counting = false;
  }
  // The file's length, and the key's own copy and file name beside it.
  check(counted_bytes <= file.size() + key.text().size() + 4096,
        "a look-up cost more memory than the file holds");
  unlink(path.c_str());
  clear(f.looked);
  if (!hit) {
    check(!entry.raster, "a miss returned pixels");
    return false;
  }
  // A hit is the very file the cache writes for this key and entry.
  const vantrel::Raster *r = entry.raster.get();
  {
    vantrel::Raster_Cache again(f.again, size_t(1) << 30);
    check(again.store(key, r ? r->data() : nullptr, r ? r->width() : 0,
                      r ? r->height() : 0, entry.width, entry.height),
          "a hit cannot be stored again");
  }
  const std::string again_path = f.again + "/" + key.file_name();
  check(read_file(again_path) == file,
        "a hit is not the entry of its key (damaged, or another key's)");
  unlink(again_path.c_str());
  clear(f.again);
  return true;
}

vantrel::Cache_Key key_of(const std::string &text) {
  vantrel::Cache_Key key;
  key.add(std::string_view(text));
  return key;
}

void raw(Reader &in) {
  const vantrel::Cache_Key key = key_of(in.bytes(in.byte() % 64));
  const std::string file = in.bytes(in.left);
  vantrel::Cache_Entry entry;
  look_up(key, file, entry);
}

void edited(Reader &in) {
  const std::string key_text = in.bytes(in.byte() % 64);
  const vantrel::Cache_Key key = key_of(key_text);
  const uint8_t size = in.byte();
  int W = size & 7, H = (size >> 4) & 7;
  if (W > 4) W = 4;
  if (H > 4) H = 4;
  if (W == 0 || H == 0) W = H = 0;
  double numbers[2];
  const std::string raw_numbers = in.bytes(16);
  std::memset(numbers, 0, sizeof numbers);
  std::memcpy(numbers, raw_numbers.data(), raw_numbers.size());
  const uint8_t flags = in.byte();
  std::vector<unsigned char> pixels(size_t(W) * size_t(H) * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<unsigned char>(i * 37 + key_text.size());

  // The entry as the cache writes it.
  const Folders &f = folders();
  std::string file;
  {
    vantrel::Raster_Cache cache(f.again, size_t(1) << 30);
    check(cache.store(key, W ? pixels.data() : nullptr, W, H, numbers[0],
                      numbers[1]),
          "store");
    const std::string path = f.again + "/" + key.file_name();
    file = read_file(path);
    unlink(path.c_str());
    clear(f.again);
  }
  const std::string written = file;
  int edits = 0;
  while (in.left >= 4 && edits < 16) {
    const uint8_t what = in.byte();
    const size_t low = in.byte();
    const size_t where = low | size_t(in.byte()) << 8;
    const char value = static_cast<char>(in.byte());
    ++edits;
    switch (what % 4) {
    case 0:
      if (!file.empty()) file[where % file.size()] = value;
      break;
    case 1: file.resize(where % (file.size() + 1)); break;
    case 2: file.push_back(value); break;
    case 3: {
      // A header word (each 4 bytes of the first 64) set to a value
      // shifted into one of its bytes: sizes and lengths of every scale.
      const size_t at = (where % 16) * 4;
      if (at + 4 > file.size()) break;
      const uint32_t word = uint32_t(uint8_t(value)) << (8 * (where >> 14));
      std::memcpy(&file[at], &word, 4);
      break;
    }
    }
  }
  const bool other_key = flags & 1;
  const vantrel::Cache_Key looked_for =
      other_key ? key_of(key_text + "'") : key;
  vantrel::Cache_Entry entry;
  const bool hit = look_up(looked_for, file, entry);
  if (other_key) {
    check(!hit, "an entry was found under another key");
  } else if (file == written) {
    check(hit, "an intact entry was not found");
    check(entry.width == numbers[0] ||
              (entry.width != entry.width && numbers[0] != numbers[0]),
          "the numbers came back changed");
    if (W) {
      check(entry.raster && entry.raster->width() == W &&
                entry.raster->height() == H &&
                std::memcmp(entry.raster->data(), pixels.data(),
                            pixels.size()) == 0,
            "the pixels came back changed");
    } else {
      check(!entry.raster, "pixels for an entry without any");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  Reader in{data + 1, size - 1};
  if (data[0] & 1)
    edited(in);
  else
    raw(in);
  return 0;
}
