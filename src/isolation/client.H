//
// The library's side of the render helper: one vantrel-render process per
// program, parsing and rendering isolated documents. Internal to the
// library.
//

#ifndef vantrel_isolation_client_H
#define vantrel_isolation_client_H

#include "document/document.H"
#include "process.H"
#include "protocol.H"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel {

/// Starts the helper on first need (posix_spawn), reuses it for every
/// isolated document and replaces it when it dies. It keeps the source of
/// each document it loaded, so that a new helper loads it again, unseen by
/// its owner, when it is next rendered. A request during which the helper
/// dies, or which outlasts the time limit (the helper is then killed),
/// fails; its document is marked dead and never sent again. A helper
/// killed by SIGKILL from outside (kill -9, or the system out of memory)
/// while handling a request gets one more try in a new helper. Thread-safe:
/// requests are served one at a time.
class Helper_Client {
public:
  /// A document parsed by the helper.
  struct Loaded {
    uint64_t id;
    Extent extent;
  };

  /// Default time limit of one request.
  static constexpr std::chrono::milliseconds default_time_limit{5000};
  /// Default memory limit of the helper: 1 GiB.
  static constexpr size_t default_memory_limit =
      static_cast<size_t>(helper_protocol::default_memory_limit);

  /// The helper client of this process.
  static Helper_Client &shared();

  /// Parses a source in the helper. Empty when it does not parse, when
  /// the helper died or overran the time limit parsing it, or when no
  /// helper could be started.
  std::optional<Loaded> load(const Source &source);
  /// Renders document id at W x H into shared memory: cairo ARGB32 words,
  /// exactly as Local_Document::render() gives them. Null when W x H is
  /// not a raster size, the document does not render, or it is dead.
  std::unique_ptr<Raster> render(uint64_t id, int W, int H);
  /// Drops document id here and in the helper.
  void forget(uint64_t id);
  /// Whether document id was being handled when the helper died.
  bool dead(uint64_t id) const;

  /// The longest a request may take before the helper is killed (5 s
  /// unless set). Starting the helper may take up to 10 s, or this limit
  /// if it is longer.
  void time_limit(std::chrono::milliseconds limit);
  std::chrono::milliseconds time_limit() const;
  /// The helper's memory limit in bytes (1 GiB unless set): memory it
  /// allocates beyond it is refused, which ends it or fails the request.
  /// A change replaces a running helper.
  void memory_limit(size_t bytes);
  size_t memory_limit() const;

  /// Process id of the running helper; 0 when none runs.
  pid_t pid() const;
  /// Ends the running helper now; the next request starts another, even
  /// if the last start failed moments ago.
  void stop();

  /// Asks a helper started with test hooks to try what its sandbox
  /// forbids, with the given arguments (see helper_protocol::Probe).
  /// A bit per operation that succeeded; empty when the helper did not
  /// answer.
  std::optional<uint64_t> probe_sandbox(const std::vector<std::string> &args);

  /// Around fork(): the child lets go of its parent's helper, and starts
  /// its own when it needs one.
  void lock_for_fork();
  void unlock_after_fork(bool child);

private:
  struct Entry {
    Source source;
    unsigned generation;  // helper that holds it (0: none yet)
    bool dead;
  };
  enum class Outcome {
    replied,  // a reply came
    gone,     // the request could not be sent: the helper was gone
    killed,   // no reply: a SIGKILL from outside ended the helper
    died      // no reply: the helper died, overran the time limit (it is
              // then stopped) or answered nonsense
  };

  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, Entry> entries_;
  uint64_t next_id_ = 1;
  std::unique_ptr<Helper_Process> helper_;
  unsigned generation_ = 0;
  std::optional<size_t> budget_sent_;  // parsed cache budget sent to it
  std::chrono::milliseconds time_limit_ = default_time_limit;
  size_t memory_limit_ = default_memory_limit;
  std::chrono::steady_clock::time_point retry_after_{};

  Helper_Client();
  ~Helper_Client();
  Helper_Client(const Helper_Client &) = delete;
  Helper_Client &operator=(const Helper_Client &) = delete;

  // Whether a request that got no reply is tried again in a new helper.
  static bool try_again_(Outcome outcome, int attempt);
  // Waits for the process's next reply until the deadline.
  static Outcome wait_reply_(Helper_Process &process,
                             helper_protocol::Reply *reply,
                             std::chrono::steady_clock::time_point deadline);
  bool ensure_running_();
  bool start_();
  void stop_();
  // Sends a request and waits for its reply within the time limit (a
  // helper that overruns it is stopped).
  Outcome exchange_(const helper_protocol::Request &request, int pass_fd,
                    helper_protocol::Reply *reply);
  // Sends a request that has no reply.
  void post_(const helper_protocol::Request &request);
  // Parses source in the running helper as document id.
  Outcome send_load_(uint64_t id, const Source &source,
                     helper_protocol::Reply *reply);
};

}  // namespace vantrel

#endif
