//
// How much a process grows when it makes an image of every SVG file in a
// folder (by default the Tango icon theme's scalable icons, symbolic links
// followed) and draws each at 24 x 24, under a given budget for parsed
// documents. Resident memory does not shrink, so each budget is measured
// in a process of its own: vantrel_bench runs this program once per
// budget.
//
//   vantrel_memory BUDGET [FOLDER]
//
// BUDGET is "default", "unlimited" or a number of bytes. The results are
// printed as "key=value" lines; the exit status is 0 when every file gave
// an image that rendered, 1 when one did not, 2 on a usage error or when
// the folder holds no SVG file.
//

#include "Fl_SVG_Image.H"
#include "document/parsed.H"
#include "document/parsed_cache.H"
#include "document/text.H"

#include <FL/Enumerations.H>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Reaches what draw() does before FLTK draws the raster: no display needed.
struct DrawnImage : vantrel::Fl_SVG_Image {
  using vantrel::Fl_SVG_Image::Fl_SVG_Image;
  using vantrel::Fl_SVG_Image::render_;
};

const int icon_side = 24;

// Resident memory now, from /proc/self/statm.
size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The peak resident memory of the process (VmHWM).
size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

std::vector<std::string> svg_files(const std::string &folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(
      folder, fs::directory_options::follow_directory_symlink, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".svg" && fs::is_regular_file(it->path()))
      files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool parse_budget(const char *arg, size_t *budget) {
  if (std::strcmp(arg, "default") == 0) {
    *budget = vantrel::Parsed_Cache::default_budget;
    return true;
  }
  if (std::strcmp(arg, "unlimited") == 0) {
    *budget = SIZE_MAX;
    return true;
  }
  char *end = nullptr;
  *budget = std::strtoull(arg, &end, 10);
  return end != arg && *end == '\0';
}

}  // namespace

int main(int argc, char **argv) {
  size_t budget = 0;
  if (argc < 2 || argc > 3 || !parse_budget(argv[1], &budget)) {
    std::fprintf(stderr, "usage: %s default|unlimited|BYTES [FOLDER]\n",
                 argv[0]);
    return 2;
  }
  const std::vector<std::string> files =
      svg_files(argc > 2 ? argv[2] : VANTREL_TANGO_DIR);
  if (files.empty()) {
    std::fprintf(stderr, "no SVG files in %s\n",
                 argc > 2 ? argv[2] : VANTREL_TANGO_DIR);
    return 2;
  }

  std::vector<std::unique_ptr<DrawnImage>> images;
  images.reserve(files.size());
  const size_t cold = resident_bytes();
  {
    // What librsvg and cairo set up once, on the first document drawn.
    static const char first[] = "<svg xmlns='http://www.w3.org/2000/svg' "
                                "width='8' height='8'><rect width='4' "
                                "height='4' fill='#c00'/></svg>";
    DrawnImage warm(first, sizeof first - 1, 0, 0, FL_WHITE);
    warm.render_(icon_side, icon_side);
  }
  const size_t warm = resident_bytes();
  vantrel::Fl_SVG_Image::parse_cache_budget(budget);
  const unsigned long parses_before = vantrel::Parsed::parse_count();
  int loaded = 0, rendered = 0;
  for (const std::string &file : files) {
    images.push_back(
        std::make_unique<DrawnImage>(file.c_str(), 0, 0, FL_BACKGROUND_COLOR));
    loaded += images.back()->has_document();
    rendered += images.back()->render_(icon_side, icon_side);
  }
  const size_t after = resident_bytes();
  const size_t peak = peak_resident_bytes();
  const unsigned long parses = vantrel::Parsed::parse_count() - parses_before;

  // The texts the images keep: interning a file's bytes again finds the
  // Text its image holds.
  std::set<const vantrel::Text *> texts;
  size_t text_bytes = 0, stored_bytes = 0;
  for (const std::string &file : files) {
    const std::shared_ptr<const vantrel::Text> t =
        vantrel::Text::intern(read_file(file));
    if (t && texts.insert(t.get()).second) {
      text_bytes += t->length();
      stored_bytes += t->stored_size();
    }
  }

  const vantrel::Parsed_Cache &cache = vantrel::Parsed_Cache::shared();
  std::printf("files=%zu\nloaded=%d\nrendered=%d\n", files.size(), loaded,
              rendered);
  std::printf("budget=%zu\nparses=%lu\ncache_entries=%zu\ncache_used=%zu\n",
              budget, parses, cache.size(), cache.used());
  std::printf("distinct_texts=%zu\ntext_bytes=%zu\nstored_bytes=%zu\n",
              texts.size(), text_bytes, stored_bytes);
  std::printf("rss_cold=%zu\nrss_warm=%zu\nrss_after=%zu\nrss_peak=%zu\n", cold,
              warm, after, peak);
  std::printf("growth=%zu\nwarm_growth=%zu\npeak_growth=%zu\n",
              after > cold ? after - cold : 0, after > warm ? after - warm : 0,
              peak > cold ? peak - cold : 0);
  const int n = static_cast<int>(files.size());
  return loaded == n && rendered == n ? 0 : 1;
}
