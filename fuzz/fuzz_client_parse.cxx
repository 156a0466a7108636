//
// libFuzzer target: the library's reading of its render helper's replies,
// in process and without a socket: the ready announcement (is_ready()),
// a reply to a numbered request (answers()) and the size a load reports
// (sane_extent()). The end-to-end exchange, where the client acts on these
// verdicts (replacing a helper, retrying, blaming a document), is
// fuzz_client's.
//
// The input is a series of records: 8 bytes of the sequence number a
// request was sent with (never 0, as the client draws it), then the
// Reply's bytes. What must hold: a ready announcement is never taken as an
// answer, nor an answer as a ready; an answer carries the request's number
// and says done or failed, and is an answer to no other number; a size
// taken is finite and not negative, and its negative is refused.
//

#include "isolation/messages.H"
#include "isolation/protocol.H"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hp = vantrel::helper_protocol;

namespace {

void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_client_parse: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  constexpr size_t record = 8 + sizeof(hp::Reply);
  for (size_t at = 0; at + record <= size; at += record) {
    uint64_t sequence;
    std::memcpy(&sequence, data + at, sizeof sequence);
    if (sequence == 0) sequence = 1;
    hp::Reply reply;
    std::memcpy(&reply, data + at + 8, sizeof reply);

    const bool ready = hp::is_ready(reply);
    const bool answer = hp::answers(reply, sequence);
    check(!(ready && answer), "a ready taken as an answer");
    if (ready)
      check(reply.kind == hp::Reply_Kind::ready &&
                reply.version == hp::version && reply.sequence == 0,
            "a ready of another version or number");
    if (answer) {
      check(reply.sequence == sequence, "an answer to another request");
      check(reply.kind == hp::Reply_Kind::done ||
                reply.kind == hp::Reply_Kind::failed,
            "an answer of no kind");
      check(!hp::answers(reply, sequence + 1) &&
                !hp::answers(reply, sequence ^ (uint64_t(1) << 63)),
            "one answer for two numbers");
    }
    // The reply made to answer its number: the verdict follows the kind.
    hp::Reply numbered = reply;
    numbered.sequence = sequence;
    const bool kind_ok = reply.kind == hp::Reply_Kind::done ||
                         reply.kind == hp::Reply_Kind::failed;
    check(hp::answers(numbered, sequence) == kind_ok,
          "an answer judged by more than its number and kind");

    if (hp::sane_extent(reply.width, reply.height)) {
      check(std::isfinite(reply.width) && std::isfinite(reply.height) &&
                reply.width >= 0 && reply.height >= 0,
            "a size no parse has");
      check(!hp::sane_extent(-reply.width - 1, reply.height) &&
                !hp::sane_extent(reply.width, -reply.height - 1),
            "a negative size taken");
    }
  }
  return 0;
}
