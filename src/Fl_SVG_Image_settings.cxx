//
// Fl_SVG_Image's process-wide settings: isolation and its limits, the
// pixel limit of a render, the parse cache's budget and the raster
// cache's switch and budget.
//

#include "Fl_SVG_Image.H"

#include "document/parsed_cache.H"
#include "document/raster.H"
#include "document_opener.H"
#include "image_cache.H"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vantrel {

namespace {

// -1 until isolation() is first asked or set: then the environment decides.
// A build without isolation keeps it off.
std::atomic<int> isolation_state{-1};

}  // namespace

bool Fl_SVG_Image::isolation(bool on) {
  const bool ready = on && isolation_ready();
  // VANTREL_ISOLATION=1 promises empty images rather than unsandboxed ones:
  // without a helper, isolation stays on.
  const char *env = std::getenv("VANTREL_ISOLATION");
  const bool required =
      on && env && std::strcmp(env, "1") == 0 && isolation_available();
  isolation_state = ready || required ? 1 : 0;
  return ready;
}

bool Fl_SVG_Image::isolation() {
  int state = isolation_state.load();
  if (state < 0) {
    const char *env = std::getenv("VANTREL_ISOLATION");
    state = env && std::strcmp(env, "1") == 0 && isolation_available() ? 1 : 0;
    int unset = -1;
    isolation_state.compare_exchange_strong(unset, state);
    state = isolation_state.load();
  }
  return state == 1;
}

void Fl_SVG_Image::isolation_limits(double seconds, size_t bytes) {
  helper_limits(seconds, bytes);
}

double Fl_SVG_Image::isolation_time_limit() { return helper_time_limit(); }

size_t Fl_SVG_Image::isolation_memory_limit() { return helper_memory_limit(); }

void Fl_SVG_Image::isolation_helper(const char *path) { helper_path(path); }

void Fl_SVG_Image::max_pixels(size_t pixels) { Raster::max_pixels(pixels); }

size_t Fl_SVG_Image::max_pixels() { return Raster::max_pixels(); }

void Fl_SVG_Image::parse_cache_budget(size_t bytes) {
  Parsed_Cache::shared().budget(bytes);
}

size_t Fl_SVG_Image::parse_cache_budget() {
  return Parsed_Cache::shared().budget();
}

void Fl_SVG_Image::raster_cache(bool on) { raster_cache_on(on); }

bool Fl_SVG_Image::raster_cache() { return raster_cache_on(); }

void Fl_SVG_Image::raster_cache_budget(size_t bytes) {
  vantrel::raster_cache_budget(bytes);
}

size_t Fl_SVG_Image::raster_cache_budget() {
  return vantrel::raster_cache_budget();
}

}  // namespace vantrel
