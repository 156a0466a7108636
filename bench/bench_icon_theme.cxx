//
// Icon themes: start-up to the first full paint of a window (plain or
// double-buffered) showing every Tango icon at 48 px in a scrolled grid,
// with icons from Fl_Icon_Theme (parsed when first drawn, or in the
// background) against one Fl_SVG_Image constructor per icon in the same
// kind of window; look-ups by name against Adwaita; the first look-up of
// hostile themes (time and peak memory); and how many look-ups over Tango
// and Adwaita choose the file the freedesktop look-up chooses.
//

#include "bench_support.H"

#include "Fl_Icon_Theme.H"
#include "Fl_SVG_Image.H"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "theme/icon_name.H"
#include "theme/index_file.H"

namespace {

const char icons[] = "/usr/share/icons";

// The names of the SVG files below folder, sorted.
std::vector<std::string> svg_names(const std::string &folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e :
       std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (e.path().extension() == ".svg") out.push_back(e.path().stem());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// How the icons of a window load.
enum class Loading { eager, when_drawn, in_background };

// Shows a window of class Window with a scrolled grid of 56 x 56 cells, one
// icon each, made by make(name), and returns when its first paint is done:
// every icon in view rendered (in the background, as many paints as that
// takes), and, when lazy, the last one not.
template <class Window, class Make>
bool first_paint(const std::vector<std::string> &names, Make make,
                 Loading loading) {
  std::vector<std::unique_ptr<Fl_Image>> images;
  images.reserve(names.size());
  auto win = std::make_unique<Window>(800, 600, "icons");
  auto *scroll = new Fl_Scroll(0, 0, 800, 600);
  const int per_row = 780 / 56;
  for (size_t i = 0; i < names.size(); ++i) {
    const int col = static_cast<int>(i) % per_row;
    const int row = static_cast<int>(i) / per_row;
    auto *box = new Fl_Box(FL_FLAT_BOX, col * 56, row * 56, 56, 56, nullptr);
    images.emplace_back(make(names[i]));
    box->image(images.back().get());
  }
  scroll->end();
  win->end();
  win->show();
  win->wait_for_expose();
  Fl::flush();
  XSync(fl_display, False);
  const size_t in_view = static_cast<size_t>(per_row) * (600 / 56 + 1);
  const auto all_in_view = [&] {
    for (size_t i = 0; i < in_view && i < images.size(); ++i) {
      auto *svg = dynamic_cast<vantrel::Fl_SVG_Image *>(images[i].get());
      if (!svg || !svg->rendered()) return false;
    }
    return true;
  };
  if (loading == Loading::in_background) {
    for (int spins = 0; spins < 100000 && !all_in_view(); ++spins)
      Fl::wait(0.001);
    Fl::flush();
    XSync(fl_display, False);
  }
  auto *last = dynamic_cast<vantrel::Fl_SVG_Image *>(images.back().get());
  const bool ok =
      last && all_in_view() && (loading == Loading::eager || !last->rendered());
  win->hide();
  Fl::check();
  return ok;
}

// The first paint in a window of class Window, icons loaded as loading
// says, against one constructor per icon in the same kind of window.
template <class Window>
void tango_first_paint(benchmark::State &state, Loading loading) {
  if (!vb::display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  const std::vector<std::string> names =
      svg_names(std::string(icons) + "/Tango/scalable");
  if (names.size() < 800) {
    state.SkipWithError("tango-icon-theme is not installed");
    return;
  }
  Fl_Icon_Theme tango("Tango");
  tango.search_path(icons);
  std::vector<std::string> files;
  for (const std::string &n : names) files.push_back(tango.file(n.c_str(), 48));
  const size_t budget = vantrel::Fl_SVG_Image::parse_cache_budget();
  vb::run_paired(
      state,
      [&] {
        // No parse kept from the run before.
        vantrel::Fl_SVG_Image::parse_cache_budget(0);
        vantrel::Fl_SVG_Image::parse_cache_budget(budget);
      },
      [&] {
        // The theme's folders listed, icons made by name: start-up.
        Fl_Icon_Theme theme("Tango");
        theme.search_path(icons);
        theme.load(loading == Loading::in_background
                       ? vantrel::Fl_SVG_Image::Load::in_background
                       : vantrel::Fl_SVG_Image::Load::when_drawn);
        return first_paint<Window>(
            names,
            [&](const std::string &n) { return theme.get(n.c_str(), 48); },
            loading);
      },
      [&] {
        size_t i = 0;
        return first_paint<Window>(
            names,
            [&](const std::string &) {
              return new vantrel::Fl_SVG_Image(files[i++].c_str(), 48, 48,
                                               FL_BACKGROUND_COLOR);
            },
            Loading::eager);
      },
      vb::wall_seconds);
  state.counters["icons"] = static_cast<double>(names.size());
}

// Argument 0: icons loaded when drawn; 1: in the background.
void BM_TangoFirstPaint(benchmark::State &state) {
  tango_first_paint<Fl_Window>(state, state.range(0) ? Loading::in_background
                                                     : Loading::when_drawn);
}

// Most programs draw into double-buffered windows: icons loaded in the
// background there.
void BM_TangoFirstPaintDoubleBuffered(benchmark::State &state) {
  tango_first_paint<Fl_Double_Window>(state, Loading::in_background);
}

void BM_AdwaitaLookup(benchmark::State &state) {
  std::vector<std::string> names =
      svg_names(std::string(icons) + "/Adwaita/scalable");
  if (names.size() < 250) {
    state.SkipWithError("adwaita-icon-theme is not installed");
    return;
  }
  // 1,000 names: three of four found as they are, one of four only
  // through its fallback ("-rtl-extra" dropped twice).
  std::vector<std::string> asked;
  for (size_t i = 0; asked.size() < 1000; ++i) {
    const std::string &n = names[i % names.size()];
    asked.push_back(i % 4 == 3 ? n + "-rtl-extra" : n);
  }
  Fl_Icon_Theme adwaita("Adwaita");
  adwaita.search_path(icons);
  std::vector<std::string> found;
  for (const std::string &n : asked)
    found.push_back(adwaita.file(n.c_str(), 16));
  if (std::count(found.begin(), found.end(), "") != 0) {
    state.SkipWithError("a name was not found");
    return;
  }
  vb::run_paired(
      state, [] {},
      [&] {
        size_t hits = 0;
        for (const std::string &n : asked)
          hits += !adwaita.file(n.c_str(), 16).empty();
        return hits == asked.size();
      },
      // Floor: one access() per name, the least a look-up that asks the
      // file system would cost.
      [&] {
        size_t hits = 0;
        for (const std::string &f : found) hits += access(f.c_str(), R_OK) == 0;
        return hits == found.size();
      });
  state.counters["per_lookup_us"] =
      state.counters["subject"] / static_cast<double>(asked.size()) * 1e6;
}

// The first look-up of a theme object, which lists the theme's folders.
void BM_AdwaitaListing(benchmark::State &state) {
  for (auto _ : state) {
    Fl_Icon_Theme adwaita("Adwaita");
    adwaita.search_path(icons);
    benchmark::DoNotOptimize(adwaita.file("folder", 48));
  }
}

// --- hostile themes ---------------------------------------------------------

namespace fs = std::filesystem;

// The largest index.theme read.
const size_t index_cap = size_t(4) << 20;

enum class Hostile { chain, repeats, names };

// Writes a theme folder holding an index.theme of \p text.
void write_theme(const fs::path &base, const std::string &name,
                 const std::string &text) {
  fs::create_directories(base / name);
  std::ofstream(base / name / "index.theme", std::ios::binary) << text;
}

// A base folder with theme "t" of the given shape, its index.theme at the
// 4 MiB cap: an Inherits chain of 20,000 themes (t inheriting c1, c1
// inheriting c2 ...; t's index padded with comments); Directories= one
// directory repeated; Inherits= 400,000 names that name no theme.
void make_hostile(const fs::path &base, Hostile shape) {
  const std::string dir = "\nDirectories=a\n[a]\nSize=16\n";
  std::string text = "[Icon Theme]\n";
  switch (shape) {
  case Hostile::chain:
    for (int i = 1; i < 20000; ++i)
      write_theme(base, "c" + std::to_string(i),
                  "[Icon Theme]\nInherits=c" + std::to_string(i + 1) + dir);
    text += "Inherits=c1" + dir;
    while (text.size() + 80 < index_cap)
      text += "# padding padding padding padding padding padding padding\n";
    break;
  case Hostile::repeats:
    text += "Directories=";
    while (text.size() + 32 < index_cap) text += "a,";
    text += "a\n[a]\nSize=16\n";
    break;
  case Hostile::names:
    text += "Inherits=";
    for (int i = 0; i < 400000; ++i) text += "n" + std::to_string(i) + ",";
    text += "n" + dir;
    break;
  }
  write_theme(base, "t", text);
}

std::string proc_status_kib(const char *key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return line.substr(std::string(key).size());
  return "";
}

struct First_Lookup {
  double seconds = -1;
  double peak_bytes = -1;
};

// The first look-up in theme "t" over \p base, in a child process: its
// time (the processor time it took, as the other benchmarks time their
// subjects) and the most memory it held. The child hands the memory its heap
// holds free back first and resets its peak, so that the peak resident size
// grows by what the look-up itself touches.
First_Lookup first_lookup(const fs::path &base) {
  First_Lookup out;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return out;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    malloc_trim(0);
    const int fd = open("/proc/self/clear_refs", O_WRONLY);
    const bool reset = fd >= 0 && write(fd, "5", 1) == 1;
    if (fd >= 0) close(fd);
    const double before = std::atof(proc_status_kib("VmRSS:").c_str());
    const double t0 = vb::thread_seconds();
    bool found = false;
    {
      Fl_Icon_Theme theme("t");
      theme.search_path(base.c_str());
      found = theme.found();
      benchmark::DoNotOptimize(theme.file("vantrel-no-such-icon", 16));
    }
    const double took = vb::thread_seconds() - t0;
    const double peak = std::atof(proc_status_kib("VmHWM:").c_str());
    const double result[2] = {found ? took : -1,
                              reset ? (peak - before) * 1024 : -1};
    const ssize_t wrote = write(pipe_fds[1], result, sizeof result);
    _exit(wrote == sizeof result ? 0 : 1);
  }
  close(pipe_fds[1]);
  double result[2] = {-1, -1};
  const bool got = pid > 0 && read(pipe_fds[0], result, sizeof result) ==
                                  static_cast<ssize_t>(sizeof result);
  close(pipe_fds[0]);
  int status = 1;
  if (pid > 0) waitpid(pid, &status, 0);
  if (got && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    out.seconds = result[0];
    out.peak_bytes = result[1];
  }
  return out;
}

// The first look-up of a theme whose index.theme is hostile: its time and
// peak memory (medians over the iterations), and "ratio", the worse of
// time / 100 ms and peak / 32 MiB.
void BM_HostileTheme(benchmark::State &state, Hostile shape) {
  char folder[] = "/tmp/vantrel-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path base(folder);
  make_hostile(base, shape);
  std::vector<double> times, peaks;
  for (auto _ : state) {
    const First_Lookup r = first_lookup(base);
    if (r.seconds < 0 || r.peak_bytes < 0) {
      state.SkipWithError("the look-up failed, or the peak cannot be reset");
      break;
    }
    state.SetIterationTime(r.seconds);
    times.push_back(r.seconds);
    peaks.push_back(r.peak_bytes);
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  if (times.empty()) return;
  const double ms = vb::median(times) * 1e3;
  const double mib = vb::median(peaks) / (1 << 20);
  state.counters["ms"] = ms;
  state.counters["peak_MiB"] = mib;
  state.counters["ratio"] = std::max(ms / 100, mib / 32);
}

// --- the freedesktop choice --------------------------------------------------

// The freedesktop look-up as its pseudocode reads, over listings of the
// files the themes hold: subdirectories in index.theme order, then base
// folders, then extensions (SVG, PNG, XPM: the order within a folder is
// the implementation's), the first exact match, else the smallest
// distance; the theme, its parents depth first, hicolor, then unthemed
// files; then the name's shorter fallbacks.
class Reference_Lookup {
  using Names = std::set<std::string>;
  struct Theme {
    std::vector<vantrel::Theme_Dir> dirs;
    std::vector<std::string> parents;
    // For each directory and base folder: the folder, and its names.
    std::vector<std::vector<std::pair<std::string, const Names *>>> folders;
  };
  std::vector<std::string> bases_;
  std::map<std::string, Theme> themes_;
  // The names in each folder below the base folders, by folder.
  std::unordered_map<std::string, Names> listed_;

  const Names *names_in(const std::string &folder) const {
    const auto it = listed_.find(folder);
    return it == listed_.end() ? nullptr : &it->second;
  }

  const Theme *theme_(const std::string &name) {
    auto it = themes_.find(name);
    if (it != themes_.end()) return &it->second;
    Theme &t = themes_[name];
    for (const std::string &b : bases_) {
      std::ifstream in(b + "/" + name + "/index.theme", std::ios::binary);
      if (!in) continue;
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      vantrel::Theme_Index index = vantrel::parse_index(text);
      t.dirs = index.dirs;
      t.parents = index.inherits;
      break;
    }
    for (const vantrel::Theme_Dir &d : t.dirs) {
      t.folders.emplace_back();
      for (const std::string &b : bases_) {
        const std::string folder = b + "/" + name + "/" + d.path;
        t.folders.back().emplace_back(folder, names_in(folder));
      }
    }
    return &t;
  }

  static bool matches_size(const vantrel::Theme_Dir &d, int size, int scale) {
    if (d.scale != scale) return false;
    if (d.type == vantrel::Dir_Type::fixed) return d.size == size;
    if (d.type == vantrel::Dir_Type::scalable)
      return d.min_size <= size && size <= d.max_size;
    return d.size - d.threshold <= size && size <= d.size + d.threshold;
  }

  static int size_distance(const vantrel::Theme_Dir &d, int size, int scale) {
    const int want = size * scale;
    if (d.type == vantrel::Dir_Type::fixed)
      return std::abs(d.size * d.scale - want);
    const int low = d.type == vantrel::Dir_Type::scalable
                        ? d.min_size * d.scale
                        : (d.size - d.threshold) * d.scale;
    const int high = d.type == vantrel::Dir_Type::scalable
                         ? d.max_size * d.scale
                         : (d.size + d.threshold) * d.scale;
    if (want < low) return std::abs(d.min_size * d.scale - want);
    if (want > high) return std::abs(want - d.max_size * d.scale);
    return 0;
  }

  std::string lookup_icon(const std::string &icon, int size, int scale,
                          const std::string &theme) {
    const Theme *t = theme_(theme);
    const std::string files[] = {icon + ".svg", icon + ".png", icon + ".xpm"};
    for (size_t d = 0; d < t->dirs.size(); ++d)
      for (const auto &folder : t->folders[d])
        for (const std::string &file : files)
          if (matches_size(t->dirs[d], size, scale) && folder.second &&
              folder.second->count(file))
            return folder.first + "/" + file;
    std::string closest;
    int minimal = INT_MAX;
    for (size_t d = 0; d < t->dirs.size(); ++d)
      for (const auto &folder : t->folders[d])
        for (const std::string &file : files)
          if (folder.second && folder.second->count(file) &&
              size_distance(t->dirs[d], size, scale) < minimal) {
            closest = folder.first + "/" + file;
            minimal = size_distance(t->dirs[d], size, scale);
          }
    return closest;
  }

  std::string find_helper(const std::string &icon, int size, int scale,
                          const std::string &theme,
                          std::set<std::string> &visited) {
    if (!visited.insert(theme).second) return "";
    std::string f = lookup_icon(icon, size, scale, theme);
    if (!f.empty()) return f;
    for (const std::string &p : theme_(theme)->parents) {
      f = find_helper(icon, size, scale, p, visited);
      if (!f.empty()) return f;
    }
    return "";
  }

public:
  explicit Reference_Lookup(std::vector<std::string> bases)
      : bases_(std::move(bases)) {
    for (const std::string &b : bases_) {
      std::error_code ec;
      for (fs::recursive_directory_iterator
               it(b, fs::directory_options::follow_directory_symlink, ec),
           end;
           !ec && it != end; it.increment(ec))
        listed_[it->path().parent_path().string()].insert(
            it->path().filename().string());
    }
  }

  std::string find(const std::string &name, int size, int scale,
                   const std::string &theme) {
    for (const std::string &icon : vantrel::fallback_names(name)) {
      std::set<std::string> visited;
      std::string f = find_helper(icon, size, scale, theme, visited);
      if (f.empty()) f = find_helper(icon, size, scale, "hicolor", visited);
      for (const std::string &b : bases_)
        for (const char *ext : {".svg", ".png", ".xpm"})
          if (f.empty() && names_in(b) && names_in(b)->count(icon + ext))
            f = b + "/" + icon + ext;
      if (!f.empty()) return f;
    }
    return "";
  }
};

// Every icon name of Tango and Adwaita at sizes 8 to 256 and scales 1 and
// 2, looked up with Fl_Icon_Theme and with the reference above: the
// counters say how many look-ups there were and how many chose another
// file ("share" is the share that chose the same).
void BM_FreedesktopChoice(benchmark::State &state) {
  const std::vector<std::string> bases = {icons, "/usr/share/pixmaps"};
  Reference_Lookup reference(bases);
  double lookups = 0, differ = 0;
  for (auto _ : state) {
    lookups = differ = 0;
    for (const char *name : {"Tango", "Adwaita"}) {
      Fl_Icon_Theme theme(name);
      theme.search_path("/usr/share/icons:/usr/share/pixmaps");
      if (!theme.found()) {
        state.SkipWithError("tango-icon-theme or adwaita-icon-theme missing");
        return;
      }
      std::set<std::string> names;
      std::error_code ec;
      for (fs::recursive_directory_iterator
               it(std::string(icons) + "/" + name, ec),
           end;
           !ec && it != end; it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (ext == ".svg" || ext == ".png" || ext == ".xpm")
          names.insert(it->path().stem().string());
      }
      for (const std::string &n : names)
        for (int size : {8, 16, 22, 24, 32, 48, 64, 96, 128, 256})
          for (int scale : {1, 2}) {
            lookups += 1;
            differ += theme.file(n.c_str(), size, scale) !=
                      reference.find(n, size, scale, name);
          }
    }
  }
  state.counters["lookups"] = lookups;
  state.counters["differ"] = differ;
  state.counters["share"] = lookups > 0 ? (lookups - differ) / lookups : 0;
}

}  // namespace

BENCHMARK_CAPTURE(BM_HostileTheme, chain, Hostile::chain)
    ->Apply(vb::paired_setup)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileTheme, repeats, Hostile::repeats)
    ->Apply(vb::paired_setup)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileTheme, names, Hostile::names)
    ->Apply(vb::paired_setup)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreedesktopChoice)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TangoFirstPaint)
    ->Apply(vb::paired_setup)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TangoFirstPaintDoubleBuffered)
    ->Apply(vb::paired_setup)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdwaitaLookup)
    ->Apply(vb::paired_setup)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdwaitaListing)->Unit(benchmark::kMillisecond);
