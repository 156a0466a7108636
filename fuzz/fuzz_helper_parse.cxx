//
// libFuzzer target: the render helper's reading of the library's requests,
// in process and without a socket: the bytes of each request as the
// helper's loop receives them (Request_Server::handle() with no descriptor
// alongside), the layout a load request gives its memfd of a size the
// input chooses (load_layout()), and the raster a render asks for
// (render_bytes()). The end-to-end exchange over a socket, with memfds
// and documents, is fuzz_helper's.
//
// The input is a series of records: the Request's bytes, then 8 bytes of
// a memfd's size. What must hold: a request is answered exactly when its
// kind is owed a reply, with its own sequence number and nothing else
// (failed: a request without its descriptor gets nothing done); a layout
// is given exactly when the three lengths fit the memfd without
// overflowing, and then its parts lie one after the other inside it; a
// render asks for width x height x 4 bytes exactly when that is a size a
// raster can have.
//

#include "document/parsed_cache.H"
#include "document/raster.H"
#include "isolation/helper/server.H"
#include "isolation/messages.H"
#include "isolation/protocol.H"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hp = vantrel::helper_protocol;

namespace {

void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_helper_parse: %s\n", what);
  std::abort();
}

bool zero_beyond_kind_and_sequence(const hp::Reply &reply) {
  return reply.version == 0 && reply.width == 0 && reply.height == 0 &&
         reply.succeeded == 0;
}

void check_layout(const hp::Request &r, uint64_t memfd_size) {
  const std::optional<hp::Load_Layout> layout = hp::load_layout(r, memfd_size);
  const unsigned __int128 needed =
      static_cast<unsigned __int128>(r.text_length) + r.stylesheet_length +
      r.element_length;
  check(layout.has_value() == (needed <= memfd_size),
        "a layout given exactly when the parts fit the memfd");
  if (!layout) return;
  check(layout->text == r.text_length &&
            layout->stylesheet == r.stylesheet_length &&
            layout->element == r.element_length,
        "the layout's parts are the request's");
  check(layout->stylesheet_at() == layout->text &&
            layout->element_at() == layout->text + layout->stylesheet &&
            layout->total() == needed && layout->total() <= memfd_size,
        "the parts lie one after the other inside the memfd");
}

void check_render(const hp::Request &r) {
  const size_t bytes = hp::render_bytes(r);
  const bool valid = r.width > 0 && r.height > 0 &&
                     r.width <= vantrel::Raster::max_side &&
                     r.height <= vantrel::Raster::max_side;
  check((bytes != 0) == valid, "a render's size is a raster's");
  if (valid)
    check(bytes == static_cast<size_t>(r.width) * size_t(r.height) * 4,
          "a render asks for its pixels' bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static vantrel::Request_Server *server =
      new vantrel::Request_Server(-1, nullptr);
  const size_t budget = vantrel::Parsed_Cache::shared().budget();
  constexpr size_t record = sizeof(hp::Request) + 8;
  for (size_t at = 0; at + record <= size; at += record) {
    hp::Request r;
    std::memcpy(&r, data + at, sizeof r);
    uint64_t memfd_size;
    std::memcpy(&memfd_size, data + at + sizeof r, sizeof memfd_size);
    check_layout(r, memfd_size);
    check_render(r);

    hp::Reply reply;
    std::memset(&reply, 0x5a, sizeof reply);
    const bool answered = server->handle(r, -1, &reply);
    check(answered == hp::owes_reply(r.kind),
          "answered exactly when a reply is owed");
    const bool known = r.kind >= hp::Request_Kind::load &&
                       r.kind <= hp::Request_Kind::forget_block;
    if (!known) check(answered, "an unknown kind is answered");
    if (!answered) continue;
    check(reply.kind == hp::Reply_Kind::failed,
          "a request without its descriptor is refused");
    check(reply.sequence == r.sequence, "a reply carries its request's number");
    check(zero_beyond_kind_and_sequence(reply),
          "a refusal carries nothing else");
    check(!hp::is_ready(reply), "a reply is never the ready announcement");
  }
  // A budget request changed the process's cache: put it back.
  vantrel::Parsed_Cache::shared().budget(budget);
  return 0;
}
