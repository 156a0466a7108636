//
// A stand-in for vantrel-render that misbehaves on the socket in one way,
// for the tests of the library's side of the protocol. It parses nothing:
// a load is answered with an extent of (text length) x 10, a render with
// its block left as it is. The way to misbehave follows the last '@' in
// its name (argv[0]; the tests start it through a symbolic link so named):
//   stop-reading  serves until the first forget, then never reads again
//   mismatch      answers every request with another sequence number
//   extra         answers each request, then sends a second, unasked reply
//                 numbered as the next request would be, were numbers
//                 counted
//   unasked       sends a reply nobody asked for right after it is ready
// Every reply out of turn claims a width of 2147483647.
//

#include "isolation/channel.H"
#include "isolation/protocol.H"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace hp = vantrel::helper_protocol;

namespace {

hp::Reply reply_of(hp::Reply_Kind kind, uint64_t sequence) {
  hp::Reply r;
  std::memset(&r, 0, sizeof r);
  r.kind = kind;
  r.sequence = sequence;
  return r;
}

bool send(const hp::Reply &r) {
  return vantrel::send_packet(hp::helper_fd, &r, sizeof r, -1);
}

// A reply out of turn: its size is absurd.
bool send_stray(uint64_t sequence) {
  hp::Reply r = reply_of(hp::Reply_Kind::done, sequence);
  r.width = INT_MAX;
  r.height = INT_MAX;
  return send(r);
}

}  // namespace

int main(int argc, char **argv) {
  const std::string name = argc > 0 ? argv[0] : "";
  const size_t at = name.rfind('@');
  const std::string mode = at == std::string::npos ? "" : name.substr(at + 1);
  hp::Reply ready = reply_of(hp::Reply_Kind::ready, 0);
  ready.version = hp::version;
  if (!send(ready)) return 1;
  if (mode == "unasked" && !send_stray(1)) return 1;
  for (;;) {
    hp::Request r;
    int fd = -1;
    const vantrel::Packet got =
        vantrel::receive_packet(hp::helper_fd, &r, sizeof r, &fd);
    if (fd >= 0) close(fd);
    if (got == vantrel::Packet::closed || got == vantrel::Packet::failed)
      return 0;
    if (got != vantrel::Packet::received) continue;
    if (r.kind == hp::Request_Kind::forget && mode == "stop-reading")
      for (;;) pause();  // the library's end fills up
    if (r.kind != hp::Request_Kind::load && r.kind != hp::Request_Kind::render)
      continue;  // no reply
    if (mode == "mismatch") {
      if (!send_stray(r.sequence + 1000)) return 0;
      continue;
    }
    hp::Reply reply = reply_of(hp::Reply_Kind::done, r.sequence);
    if (r.kind == hp::Request_Kind::load) {
      reply.width = static_cast<double>(r.text_length);
      reply.height = 10;
    }
    if (!send(reply)) return 0;
    if (mode == "extra" && !send_stray(r.sequence + 1)) return 0;
  }
}
