//
// Reading the messages between the library and its render helper.
//

#include "messages.H"

#include "document/raster.H"

#include <cmath>

namespace vantrel {
namespace helper_protocol {

// The lengths come from the request, so they are checked against the memfd's real size before
// anything is mapped: parts of 60, 30 and 20 bytes do not fit in 100.
std::optional<Load_Layout> load_layout(const Request &r, uint64_t memfd_size) {
  const uint64_t styled = r.text_length + r.stylesheet_length;
  const uint64_t total = styled + r.element_length;
  // An unsigned sum that wraps comes out smaller than what was added to.
  if (styled < r.text_length || total < styled) return std::nullopt;
  if (total > memfd_size) return std::nullopt;
  return Load_Layout{r.text_length, r.stylesheet_length, r.element_length};
}

// Four bytes a pixel, so 60 by 30 takes 7200; 0 means a refused size.
size_t render_bytes(const Request &r) {
  if (!Raster::valid_size(r.width, r.height)) return 0;
  return static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4;
}

// An unknown kind owes a reply too: the helper answers it as failed.
bool owes_reply(Request_Kind kind) {
  return kind != Request_Kind::forget && kind != Request_Kind::budget &&
         kind != Request_Kind::forget_block;
}

bool is_ready(const Reply &reply) {
  return reply.kind == Reply_Kind::ready && reply.version == version &&
         reply.sequence == 0;
}

// A ready message never counts as an answer, whatever its sequence.
bool answers(const Reply &reply, uint64_t sequence) {
  return reply.sequence == sequence &&
         (reply.kind == Reply_Kind::done || reply.kind == Reply_Kind::failed);
}

// Infinities and NaN are refused, while a zero width or height passes.
bool sane_extent(double width, double height) {
  return std::isfinite(width) && std::isfinite(height) && width >= 0 &&
         height >= 0;
}

}  // namespace helper_protocol
}  // namespace vantrel
