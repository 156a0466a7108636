//
// Fl_SVG_Image through FLTK's image machinery, on a Tango icon with
// gradients (package tango-icon-theme):
// - copy(W, H) against rendering the same document at the same size in an
//   image that already exists: a copy shares the parsed document, so it
//   should cost a render, not a parse;
// - a load through Fl_Shared_Image::get() (the SVG handler) against the
//   plain file constructor, alone and followed by a render at the
//   document's own size (which the handler does as well).
//

#include "bench_support.H"

#include <FL/Enumerations.H>
#include <FL/Fl_Shared_Image.H>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

const char icon_path[] =
    "/usr/share/icons/Tango/scalable/apps/utilities-terminal.svg";

std::string read_icon() {
  std::ifstream in(icon_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// Whether two rasters of n pixels agree within 2 per byte (antialiased
// edges may round one step apart between buffers).
bool same_pixels(const unsigned char *a, const unsigned char *b, size_t n) {
  for (size_t i = 0; i < 4 * n; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 2) return false;
  return true;
}

// subject: copy(n, n) of an image, deleted again; floor: the same document
// rendered afresh at n x n in the image itself.
void BM_Copy(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = read_icon();
  vb::BenchImage img(text.data(), text.size(), 0, 0, FL_BACKGROUND_COLOR);
  // A copy's pixels keep their alpha until it is drawn: they are checked
  // against an image that does not flatten.
  vb::BenchImage straight(text.data(), text.size(), 0, 0, FL_BACKGROUND_COLOR);
  straight.flatten(false);
  if (text.empty() || !img.has_document() || !img.render_(n, n) ||
      !straight.render_(n, n)) {
    state.SkipWithError("no Tango icon (install tango-icon-theme)");
    return;
  }
  {
    std::unique_ptr<Fl_Image> copy(img.copy(n, n));
    const auto *svg = static_cast<const vantrel::Fl_SVG_Image *>(copy.get());
    if (!svg->rendered() ||
        !same_pixels(svg->array, straight.array, size_t(n) * n)) {
      state.SkipWithError("the copy's raster differs from the image's");
      return;
    }
  }
  bool white = false;
  vb::run_paired(
      state, [] {},
      [&] {
        Fl_Image *copy = img.copy(n, n);
        const bool ok = static_cast<vantrel::Fl_SVG_Image *>(copy)->rendered();
        delete copy;
        return ok;
      },
      [&] {
        // Alternating the background colour: every call renders afresh.
        white = !white;
        img.bgcolor(white ? FL_WHITE : FL_BACKGROUND_COLOR);
        return img.render_(n, n);
      });
}

// subject: Fl_Shared_Image::get() of the icon's file, released again
// (so each load reads, checks and renders the file); floor: the plain file
// constructor, followed by a render at the document's own size when
// state.range(0) is 1.
void BM_SharedLoad(benchmark::State &state) {
  const bool render = state.range(0) == 1;
  fl_register_svg_images();
  Fl_Shared_Image *probe = Fl_Shared_Image::get(icon_path);
  if (!probe) {
    state.SkipWithError("no Tango icon (install tango-icon-theme)");
    return;
  }
  const int W = probe->w(), H = probe->h();
  probe->release();
  vb::run_paired(
      state, [] {},
      [&] {
        Fl_Shared_Image *img = Fl_Shared_Image::get(icon_path);
        const bool ok = img && img->w() == W && img->count() == 1;
        if (img) img->release();
        return ok;
      },
      [&] {
        vb::BenchImage img(icon_path, 0, 0, FL_BACKGROUND_COLOR);
        return img.w() == W && (!render || img.render_(W, H));
      });
}

}  // namespace

BENCHMARK(BM_Copy)
    ->Arg(160)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vb::paired_setup);
BENCHMARK(BM_SharedLoad)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(vb::paired_setup);
