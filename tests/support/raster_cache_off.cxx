//
// Test support: every test program starts with the raster cache
// off, so that no test reads or writes the user's cache and parse counts
// mean what they say; the raster cache's own tests turn it on, in folders
// of their own.
//

#include <cstdlib>

namespace {

const bool raster_cache_off = [] {
  setenv("VANTREL_RASTER_CACHE", "0", 0);
  return true;
}();

}  // namespace
