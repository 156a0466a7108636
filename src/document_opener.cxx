//
// Choosing between in-process and isolated documents.
//

#include "document_opener.H"

#include "document/local_document.H"
#if VANTREL_ISOLATION
#include "isolation/client.H"
#include "isolation/helper_paths.H"
#include "isolation/remote_document.H"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vantrel {

bool isolation_available() { return VANTREL_ISOLATION != 0; }

#if VANTREL_ISOLATION

bool isolation_ready() { return Helper_Client::shared().available(); }

bool may_load_later(const Source &source, bool isolated) {
  return isolated && source.text && !Helper_Client::shared().failed(source);
}

void helper_limits(double seconds, size_t bytes) {
  Helper_Client &client = Helper_Client::shared();
  // In whole milliseconds, at least one; up to a day.
  if (seconds > 0 && seconds <= 86400)
    client.time_limit(std::chrono::milliseconds(
        std::max<long long>(1, std::llround(seconds * 1000))));
  if (bytes > 0) client.memory_limit(bytes);
}

double helper_time_limit() {
  return static_cast<double>(Helper_Client::shared().time_limit().count()) /
         1000;
}

size_t helper_memory_limit() { return Helper_Client::shared().memory_limit(); }

void helper_path(const char *path) { register_helper_path(path ? path : ""); }

#else

bool isolation_ready() { return false; }
bool may_load_later(const Source &, bool) { return false; }
void helper_limits(double, size_t) {}
double helper_time_limit() { return 5.0; }
size_t helper_memory_limit() { return size_t(1) << 30; }
void helper_path(const char *) {}

#endif

const Opener &document_opener(bool isolated) {
#if VANTREL_ISOLATION
  if (isolated) return remote_opener();
#else
  (void)isolated;
#endif
  return local_opener();
}

std::shared_ptr<const Document> open_document(const Source &source,
                                              bool isolated) {
  return open_document(source, document_opener(isolated));
}

}  // namespace vantrel
