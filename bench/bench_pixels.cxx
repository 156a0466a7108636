//
// The conversion with flattening and the conversion with un-premultiplying
// against a plain memcpy of the same buffer: as the library runs them, and
// each copy (baseline, AVX2, AVX-512) this processor can run.
//

#include "bench_support.H"

#include "document/pixels.H"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int side = 1024;
const size_t npix = static_cast<size_t>(side) * side;

// cairo's pixels of the scene at side x side: premultiplied native-endian
// ARGB words, untouched pixels 0, a few per cent partly transparent (the
// shadow and the antialiased outline).
const std::vector<unsigned char> &scene_raster() {
  static std::vector<unsigned char> raster = [] {
    std::vector<unsigned char> out;
    const std::string text = vb::read_data("scene.svg");
    RsvgHandle *h = rsvg_handle_new_from_data(
        reinterpret_cast<const guint8 *>(text.data()), text.size(), nullptr);
    if (!h) return out;
    rsvg_handle_set_dpi(h, 100.0);
    out.assign(npix * 4, 0);
    cairo_surface_t *s = cairo_image_surface_create_for_data(
        out.data(), CAIRO_FORMAT_ARGB32, side, side, 4 * side);
    cairo_t *cr = cairo_create(s);
    cairo_scale(cr, side / 160.0, side / 160.0);
    const RsvgRectangle viewport = {0.0, 0.0, 160.0, 160.0};
    const bool ok = rsvg_handle_render_document(h, cr, &viewport, nullptr);
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
    g_object_unref(h);
    if (!ok) out.clear();
    return out;
  }();
  return raster;
}

// Every pixel partly transparent (alpha 1 to 254), with valid premultiplied
// colours (no channel above alpha): every block takes the arithmetic path
// of the flattening and of the un-premultiplying.
const std::vector<unsigned char> &all_partial_raster() {
  static std::vector<unsigned char> raster = [] {
    std::vector<unsigned char> out(npix * 4);
    uint32_t x = 2463534242u;  // xorshift32
    for (size_t i = 0; i < npix; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      const uint32_t a = 1 + x % 254;
      const uint32_t r = (x >> 8) % (a + 1), g = (x >> 16) % (a + 1),
                     b = (x >> 20) % (a + 1);
      const uint32_t v = a << 24 | r << 16 | g << 8 | b;
      std::memcpy(&out[4 * i], &v, 4);
    }
    return out;
  }();
  return raster;
}

double partial_share(const std::vector<unsigned char> &raster) {
  size_t partial = 0;
  for (size_t i = 0; i < npix; ++i) {
    uint32_t v;
    std::memcpy(&v, &raster[4 * i], 4);
    const uint32_t a = v >> 24;
    partial += a != 0 && a != 255;
  }
  return static_cast<double>(partial) / static_cast<double>(npix);
}

// What the subject does to partly transparent pixels.
enum class Op { flatten, unpremultiply };

// The subject: converts and applies op to npix pixels of buf in place, in
// one pass, with the passes the library runs (copy < 0) or with the copy
// for Pixel_isa(copy).
void convert_and(Op op, int copy, unsigned char *buf) {
  using vantrel::Pixel_isa;
  const unsigned char r = 212, g = 208, b = 200;
  if (op == Op::flatten) {
    if (copy >= 0)
      vantrel::svg_convert_flatten_pixels(Pixel_isa(copy), buf, npix, r, g, b);
    else
      vantrel::svg_convert_flatten_pixels(buf, npix, r, g, b);
  } else {
    if (copy >= 0)
      vantrel::svg_convert_unpremultiply_pixels(Pixel_isa(copy), buf, npix);
    else
      vantrel::svg_convert_unpremultiply_pixels(buf, npix);
  }
}

// subject: converting a fresh copy of the raster in place and applying op
// (convert_and()); floor: copying the same bytes with memcpy. Each starts
// from the same untimed copy of the raster, so the caches start alike.
void run_passes(benchmark::State &state, const std::vector<unsigned char> &src,
                Op op, int copy = -1) {
  if (src.size() != npix * 4) {
    state.SkipWithError("no raster to work on");
    return;
  }
  std::vector<unsigned char> work(src), dst(src.size());
  vb::run_paired(
      state, [&] { std::memcpy(work.data(), src.data(), src.size()); },
      [&] {
        convert_and(op, copy, work.data());
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        // The copy's destination escapes, or clang drops the copy as a
        // store nothing reads.
        benchmark::DoNotOptimize(dst.data());
        std::memcpy(dst.data(), work.data(), work.size());
        benchmark::ClobberMemory();
        return true;
      });
  state.counters["partial_pct"] = 100.0 * partial_share(src);
}

void BM_PixelPasses(benchmark::State &state) {
  run_passes(state, scene_raster(), Op::flatten);
}

void BM_PixelPassesAllPartial(benchmark::State &state) {
  run_passes(state, all_partial_raster(), Op::flatten);
}

void BM_PixelUnpremultiply(benchmark::State &state) {
  run_passes(state, scene_raster(), Op::unpremultiply);
}

void BM_PixelUnpremultiplyAllPartial(benchmark::State &state) {
  run_passes(state, all_partial_raster(), Op::unpremultiply);
}

void pixel_setup(benchmark::internal::Benchmark *b) {
  b->Unit(benchmark::kMicrosecond);
  vb::paired_setup(b);
}

}  // namespace

BENCHMARK(BM_PixelPasses)->Apply(pixel_setup);
BENCHMARK(BM_PixelPassesAllPartial)->Apply(pixel_setup);
BENCHMARK(BM_PixelUnpremultiply)->Apply(pixel_setup);
BENCHMARK(BM_PixelUnpremultiplyAllPartial)->Apply(pixel_setup);

namespace {

// The one pass of each copy the processor can run, as
// BM_PixelPasses/<copy>, BM_PixelPassesAllPartial/<copy>,
// BM_PixelUnpremultiply/<copy> and BM_PixelUnpremultiplyAllPartial/<copy>.
[[maybe_unused]] const bool copies_registered = [] {
  struct Kind {
    const char *name;
    Op op;
    const std::vector<unsigned char> &(*raster)();
  };
  const Kind kinds[] = {
      {"BM_PixelPasses/", Op::flatten, scene_raster},
      {"BM_PixelPassesAllPartial/", Op::flatten, all_partial_raster},
      {"BM_PixelUnpremultiply/", Op::unpremultiply, scene_raster},
      {"BM_PixelUnpremultiplyAllPartial/", Op::unpremultiply,
       all_partial_raster},
  };
  for (const Kind &kind : kinds) {
    for (int copy = 0; copy < vantrel::pixel_isa_count; ++copy) {
      const vantrel::Pixel_isa isa = vantrel::Pixel_isa(copy);
      if (!vantrel::pixel_isa_usable(isa)) continue;
      const std::string name = kind.name + std::string(pixel_isa_name(isa));
      benchmark::RegisterBenchmark(name.c_str(), [kind, copy](
                                                     benchmark::State &state) {
        run_passes(state, kind.raster(), kind.op, copy);
      })->Apply(pixel_setup);
    }
  }
  return true;
}();

}  // namespace
