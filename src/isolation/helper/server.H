//
// vantrel-render: the request loop. Internal to the helper.
//

#ifndef vantrel_render_server_H
#define vantrel_render_server_H

#include "isolation/protocol.H"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace vantrel {

class Helper_Hooks;
class Local_Document;

/// The library's shared blocks, mapped while it reuses them: writing to a
/// fresh mapping faults in every page again, which on some machines costs
/// more than the render.
class Block_Mappings {
public:
  struct Mapping {
    unsigned char *data;
    size_t size;
  };

  Block_Mappings() = default;
  ~Block_Mappings();
  Block_Mappings(const Block_Mappings &) = delete;
  Block_Mappings &operator=(const Block_Mappings &) = delete;

  /// The mapping of block id, whose memfd is fd, holding at least bytes;
  /// null when it cannot be mapped.
  const Mapping *map(uint64_t id, int fd, size_t bytes);
  /// Unmaps block id.
  void forget(uint64_t id);

private:
  static constexpr size_t max_kept = 16;
  std::list<std::pair<uint64_t, Mapping>> kept_;  // most recent first
};

/// Serves the library's requests on one socket (see isolation/protocol.H),
/// one at a time, until the socket closes or fails.
class Request_Server {
public:
  /// Serves on socket; hooks may be null (the installed helper).
  Request_Server(int socket, const Helper_Hooks *hooks)
      : socket_(socket), hooks_(hooks) {}

  /// Serves requests until the library closes the socket.
  void serve();
  /// Handles one request r, which came with descriptor fd (or -1; it stays
  /// open). Whether a reply is owed, and the reply.
  bool handle(const helper_protocol::Request &r, int fd,
              helper_protocol::Reply *reply);

  /// A reply of kind with every other field 0.
  static helper_protocol::Reply reply_of(helper_protocol::Reply_Kind kind);

private:
  int socket_;
  const Helper_Hooks *hooks_;
  struct Entry {
    std::shared_ptr<const Local_Document> document;
    std::string render_hook;  // see Helper_Hooks::hook()
  };
  std::unordered_map<uint64_t, Entry> documents_;
  Block_Mappings blocks_;

  helper_protocol::Reply load_(const helper_protocol::Request &r, int fd);
  helper_protocol::Reply render_(const helper_protocol::Request &r, int fd);
  helper_protocol::Reply probe_(const helper_protocol::Request &r,
                                int fd) const;
};

}  // namespace vantrel

#endif
