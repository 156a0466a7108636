//
// Reading the messages between the library and its render helper: what a
// request asks for and whether a reply can be trusted, from their bytes
// alone (no socket, no descriptor). Both ends use these; the fuzz targets
// call them directly. Internal to the library.
//

#ifndef vantrel_isolation_messages_H
#define vantrel_isolation_messages_H

#include "isolation/protocol.H"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantrel {
namespace helper_protocol {

/// The parts of a load request's memfd, one after the other: the text,
/// the stylesheet and the element id, by their lengths.
struct Load_Layout {
  uint64_t text, stylesheet, element;
  /// Where the stylesheet and the element begin; the bytes needed.
  uint64_t stylesheet_at() const { return text; }
  uint64_t element_at() const { return text + stylesheet; }
  uint64_t total() const { return text + stylesheet + element; }
};

/// The layout a load request gives its memfd of memfd_size bytes; none
/// when the lengths overflow or need more bytes than the memfd holds.
std::optional<Load_Layout> load_layout(const Request &r, uint64_t memfd_size);

/// The bytes of raster a render request asks for (width x height x 4); 0
/// when its size is not one a raster can have.
size_t render_bytes(const Request &r);

/// Whether a request is owed a reply (every kind but forget, budget and
/// forget_block, an unknown kind included).
bool owes_reply(Request_Kind kind);

/// Whether reply is the helper's announcement that it is ready: kind ready,
/// this version of the protocol, sequence 0.
bool is_ready(const Reply &reply);

/// Whether reply answers the request numbered sequence: that number, and
/// done or failed.
bool answers(const Reply &reply, uint64_t sequence);

/// Whether a load's reported size could be a parse's: finite, not
/// negative.
bool sane_extent(double width, double height);

}  // namespace helper_protocol
}  // namespace vantrel

#endif
