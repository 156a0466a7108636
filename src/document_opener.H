//
// Where an image's documents are parsed and rendered: in this process, or
// in the render helper when the image is isolated. Internal to the library.
//

#ifndef vantrel_document_opener_H
#define vantrel_document_opener_H

#include "document/document.H"

#include <cstddef>
#include <memory>

namespace vantrel {

/// Whether this build can isolate documents (VANTREL_ISOLATION).
bool isolation_available();

/// Whether isolated documents can be had now: the build has isolation and
/// a helper runs or could be started (it is then started).
bool isolation_ready();

/// Whether a load of source that gave no document may give one later: it
/// was isolated and failed for want of a helper (none could start, or it
/// was killed from outside), not because of the source.
bool may_load_later(const Source &source, bool isolated);

/// The time and memory limits of the helper (see Helper_Client); without
/// isolation in the build, setting does nothing and getting gives the
/// defaults.
void helper_limits(double seconds, size_t bytes);
double helper_time_limit();
size_t helper_memory_limit();

/// Makes path the first place the helper is looked for (after the
/// environment variable); null or "" forgets it.
void helper_path(const char *path);

/// The opener of isolated documents (in the render helper) or of
/// in-process ones. Without isolation in the build, always the latter.
const Opener &document_opener(bool isolated);

/// open_document() with the opener for isolated.
std::shared_ptr<const Document> open_document(const Source &source,
                                              bool isolated);

}  // namespace vantrel

#endif
