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

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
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
/// its owner, when it is next rendered.
///
/// Every exchange has a deadline, sends included: a helper that overruns
/// the time limit, stops reading, or answers out of turn (a reply to no
/// request, or one whose sequence number is not the request's; numbers
/// are drawn at random, so no reply can be sent ahead of its request) is
/// killed and replaced.
///
/// A helper lost is blamed on a document only when that document alone was
/// in hand, in two helpers one after the other: each had finished
/// starting, was handling that document's request, and died or gave no
/// reply by the deadline (each helper costs one time limit at most: it
/// spun, slept, lost its serving thread, or was starved of processor time
/// that long), and was neither killed by
/// SIGKILL from outside (kill -9, or the system out of memory) nor stopped
/// from outside (SIGSTOP; the helper's filter refuses it every signal that
/// stops it, and SIGKILL), nor replaced by this client for stopping reading
/// or answering out of turn.
/// Such a document, and one the helper refused to parse,
/// is a failed source: it is remembered (by its interned text, stylesheet
/// and element) and never sent again; a later load of it fails at once,
/// or, when it had parsed and died rendering, gives a document that is dead
/// at once. Any other failure (no helper could start, it was stopped or
/// killed from outside, it stopped reading or answered out of turn) is
/// tried again a few times in a new helper, and is not remembered: the next
/// request tries again. After max_lost_in_row helpers lost in a row (none
/// answered a request between), requests fail at once, starting none,
/// until rearm() or available().
/// Thread-safe: requests are served one at a time.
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
  /// Most failed sources remembered; the oldest is forgotten first.
  static constexpr size_t max_failed_sources = 256;
  /// Helpers lost in a row after which no more are started.
  static constexpr int max_lost_in_row = 8;

  /// Starts a helper; null when none could be started.
  using Starter = std::function<std::unique_ptr<Helper_Process>()>;

  /// The helper client of this process.
  static Helper_Client &shared();
  /// A client of its own whose helpers start is asked for (one try per
  /// start), rather than those found by helper_candidates(): for the fuzz
  /// target, which plays the helper's part itself. Not tied to fork().
  explicit Helper_Client(Starter start);
  ~Helper_Client();

  /// Whether a helper runs, or one can be started now (it is then started):
  /// a helper found that sandboxed itself and said it was ready. Rearms the
  /// client first (see rearm()).
  bool available();
  /// Lets requests start helpers again after max_lost_in_row were lost in a
  /// row.
  void rearm();
  /// Whether max_lost_in_row helpers were lost in a row: requests fail at
  /// once.
  bool gave_up() const;

  /// Parses a source in the helper. Empty when it does not parse, when
  /// the helper died or overran the time limit parsing it (both remembered
  /// in failed()), or when no helper could be had (not remembered).
  std::optional<Loaded> load(const Source &source);
  /// Whether source is a failed source: it did not parse in the helper, or
  /// a helper died handling it.
  bool failed(const Source &source) const;
  /// Renders document id at W x H into shared memory: cairo ARGB32 words,
  /// exactly as Local_Document::render() gives them. Null when W x H is
  /// not a raster size or beyond Raster::max_pixels() (nothing is sent
  /// then), the document does not render, it is dead, or no helper could
  /// be had.
  std::unique_ptr<Raster> render(uint64_t id, int W, int H);
  /// Drops document id here and in the helper.
  void forget(uint64_t id);
  /// Whether document id was in hand when a helper died.
  bool dead(uint64_t id) const;

  /// The longest a request may take before the helper is killed (5 s
  /// unless set); sends wait no longer either. Starting the helper may take
  /// up to 10 s, or this limit if it is longer. A change forgets the
  /// failed sources.
  void time_limit(std::chrono::milliseconds limit);
  std::chrono::milliseconds time_limit() const;
  /// The helper's memory limit in bytes (1 GiB unless set): memory it
  /// allocates beyond it is refused, which ends it or fails the request.
  /// A change replaces a running helper and forgets the failed sources.
  void memory_limit(size_t bytes);
  size_t memory_limit() const;

  /// Process id of the running helper, or of the one starting; 0 when
  /// none. Never waits for a request to end.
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
    Extent extent;
    unsigned generation;  // helper that holds it (0: none yet)
    bool dead;
  };
  // A failed source; extent is set when it parsed and then killed a
  // helper rendering.
  struct Failure {
    Source source;
    std::optional<Extent> extent;
  };
  enum class Outcome {
    replied,  // the reply to the request came
    unsent,   // the request could not be made here (no memory): nothing
              // was sent
    lost,     // no reply, not the request's fault: the helper was gone,
              // was killed or stopped from outside, stopped reading or
              // answered out of turn (it is to be replaced, and the
              // request tried again)
    died      // the helper died handling the request, or gave no reply by
              // the deadline (it is to be replaced): blamed on the request
  };
  enum class Start {
    ready,   // a helper runs
    killed,  // it was killed from outside while starting: try again
    failed   // none could be started
  };

  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, Entry> entries_;
  std::list<Failure> failed_;  // most recent first
  uint64_t next_id_ = 1;
  uint64_t sequence_ = 0;  // requests sent
  std::unique_ptr<Helper_Process> helper_;
  std::atomic<pid_t> pid_{0};
  unsigned generation_ = 0;
  std::optional<size_t> budget_sent_;  // parsed cache budget sent to it
  std::chrono::milliseconds time_limit_ = default_time_limit;
  size_t memory_limit_ = default_memory_limit;
  std::chrono::steady_clock::time_point retry_after_{};
  int lost_in_row_ = 0;  // helpers lost since a request was last answered

  Starter start_helper_;  // null: the programs of helper_candidates()

  Helper_Client();
  Helper_Client(const Helper_Client &) = delete;
  Helper_Client &operator=(const Helper_Client &) = delete;

  // Waits for the process's next reply until the deadline, for a request
  // allowed that long (0: a start). A request's deadline missed while the
  // process is stopped is lost, not died.
  static Outcome wait_reply_(Helper_Process &process,
                             helper_protocol::Reply *reply,
                             std::chrono::steady_clock::time_point deadline,
                             std::chrono::milliseconds allowed);
  // The number of the next request: never 0 (the ready reply's).
  uint64_t next_sequence_();
  Start ensure_running_(bool wait_after_failure);
  Start start_(bool wait_after_failure);
  void stop_();
  // Stops a helper that failed a request: one more lost in a row.
  void lose_();
  const Failure *failure_(const Source &source) const;
  void remember_failure_(const Source &source, std::optional<Extent> extent);
  // Sends a request and waits for its reply within the time limit. On any
  // outcome but replied and unsent the caller stops the helper.
  Outcome exchange_(const helper_protocol::Request &request, int pass_fd,
                    helper_protocol::Reply *reply);
  // Sends a request that has no reply; a helper that does not take it
  // within the time limit is stopped.
  void post_(const helper_protocol::Request &request);
  // Parses source in the running helper as document id.
  Outcome send_load_(uint64_t id, const Source &source,
                     helper_protocol::Reply *reply);
};

}  // namespace vantrel

#endif
