//
// Starting, using and replacing the render helper process.
//

#include "client.H"

#include "channel.H"
#include "document/parsed_cache.H"
#include "fd.H"
#include "helper_paths.H"
#include "messages.H"
#include "process.H"
#include "raster_pool.H"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>

namespace vantrel {

namespace hp = helper_protocol;

namespace {

using Clock = Helper_Process::Clock;

// How long a helper may take to start (it reads the font configuration,
// which may be slow when fontconfig's cache is cold), unless the time limit
// of a request is longer.
constexpr std::chrono::milliseconds startup_limit{10000};
// After no helper could be started (none found, or none became ready by
// itself), requests fail at once for this long rather than each trying
// again. A start ended by a kill from outside is tried again at once.
constexpr std::chrono::milliseconds start_retry_delay{1000};
// Helpers a request is tried in, at most, when each is lost by no fault
// of the request (killed or stopped from outside, gone).
constexpr int max_attempts = 4;

bool write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A memfd holding the parts one after the other, sealed against changes.
Fd memfd_of(std::initializer_list<std::string_view> parts) {
  Fd fd(memfd_create("vantrel-text", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) return fd;
  for (std::string_view part : parts)
    if (!write_all(fd.get(), part.data(), part.size())) {
      fd.reset();
      return fd;
    }
  if (fcntl(fd.get(), F_ADD_SEALS,
            F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    fd.reset();
  return fd;
}

hp::Request request_of(hp::Request_Kind kind) {
  hp::Request r;
  std::memset(&r, 0, sizeof r);
  r.kind = kind;
  return r;
}

// A child made by fork() (without exec) must not talk to its parent's
// helper, nor draw into its parent's shared blocks: it gets its own. The
// client's lock is taken before the pool's, as requests take them.
void before_fork() {
  Helper_Client::shared().lock_for_fork();
  Raster_Pool::shared().lock_for_fork();
}
void after_fork_in_parent() {
  Raster_Pool::shared().unlock_after_fork(false);
  Helper_Client::shared().unlock_after_fork(false);
}
void after_fork_in_child() {
  Raster_Pool::shared().unlock_after_fork(true);
  Helper_Client::shared().unlock_after_fork(true);
}

}  // namespace

Helper_Client::Helper_Client() = default;
Helper_Client::Helper_Client(Starter start) : start_helper_(std::move(start)) {}
Helper_Client::~Helper_Client() = default;

void Helper_Client::lock_for_fork() { mutex_.lock(); }

void Helper_Client::unlock_after_fork(bool child) {
  if (child && helper_) {
    // The parent's helper: let go of it without a signal.
    helper_->disown();
    helper_.reset();
    pid_ = 0;
    // Documents load again into the child's own helper.
    ++generation_;
  }
  mutex_.unlock();
}

Helper_Client &Helper_Client::shared() {
  // Never destroyed: documents released during static destruction still
  // find it. The helper ends by itself when the program has gone.
  static Helper_Client *client = [] {
    Helper_Client *c = new Helper_Client;
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    return c;
  }();
  return *client;
}

Helper_Client::Start Helper_Client::start_(bool wait_after_failure) {
  const Clock::time_point now = Clock::now();
  if (wait_after_failure && now < retry_after_) return Start::failed;
  const auto limit = std::max(time_limit_, startup_limit);
  const std::vector<std::string> args = {"--memory-limit=" +
                                         std::to_string(memory_limit_)};
  const std::vector<std::string> paths =
      start_helper_ ? std::vector<std::string>{""} : helper_candidates();
  for (const std::string &path : paths) {
    std::unique_ptr<Helper_Process> process =
        start_helper_ ? start_helper_() : Helper_Process::spawn(path, args);
    if (!process) continue;
    pid_ = process->pid();
    hp::Reply ready;
    const Outcome outcome = wait_reply_(*process, &ready, Clock::now() + limit,
                                        std::chrono::milliseconds(0));
    if (outcome == Outcome::replied && hp::is_ready(ready)) {
      helper_ = std::move(process);
      ++generation_;
      budget_sent_.reset();
      return Start::ready;
    }
    process.reset();
    pid_ = 0;
    ++lost_in_row_;
    // Killed from outside while starting: this helper would have done.
    if (outcome == Outcome::lost) return Start::killed;
    // Dead, hung, or another version of the protocol: try the next one.
  }
  retry_after_ = now + start_retry_delay;
  return Start::failed;
}

Helper_Client::Outcome
Helper_Client::wait_reply_(Helper_Process &process, hp::Reply *reply,
                           Clock::time_point deadline,
                           std::chrono::milliseconds allowed) {
  const auto reaped = [&process, deadline] {
    return process.reap(deadline) == Helper_Process::End::killed
               ? Outcome::lost
               : Outcome::died;
  };
  switch (process.wait(deadline)) {
  case Helper_Process::Event::timed_out:
    // Only a stop from outside halts it: the helper cannot stop itself (its
    // filter refuses it the signals that stop). Anything else that keeps
    // the reply from coming in time (a spin, a sleep, a lost thread) is the
    // request's.
    return allowed.count() > 0 && process.stopped() ? Outcome::lost
                                                    : Outcome::died;
  case Helper_Process::Event::ended: return reaped();
  case Helper_Process::Event::readable: break;
  }
  switch (receive_packet(process.socket(), reply, sizeof *reply, nullptr)) {
  case Packet::received: return Outcome::replied;
  case Packet::malformed: return Outcome::lost;  // not a reply: broken
  case Packet::closed:
  case Packet::failed: break;
  }
  return reaped();
}

void Helper_Client::stop_() {
  if (helper_) helper_->end();
  helper_.reset();
  pid_ = 0;
}

void Helper_Client::lose_() {
  stop_();
  ++lost_in_row_;
}

Helper_Client::Start Helper_Client::ensure_running_(bool wait_after_failure) {
  if (helper_ && helper_->ended()) stop_();
  // Too many helpers lost in a row: none is started until rearm().
  if (!helper_ && lost_in_row_ >= max_lost_in_row) return Start::failed;
  if (!helper_) {
    const Start started = start_(wait_after_failure);
    if (started != Start::ready) return started;
  }
  for (uint64_t block : Raster_Pool::shared().take_dropped()) {
    hp::Request r = request_of(hp::Request_Kind::forget_block);
    r.block = block;
    post_(r);
  }
  // The helper keeps its own parsed cache, within the program's budget.
  const size_t budget = Parsed_Cache::shared().budget();
  if (helper_ && budget_sent_ != budget) {
    hp::Request r = request_of(hp::Request_Kind::budget);
    r.budget = budget;
    post_(r);
    budget_sent_ = budget;
  }
  // A helper that took none of it is gone: another one, at once.
  return helper_ ? Start::ready : Start::killed;
}

const Helper_Client::Failure *
Helper_Client::failure_(const Source &source) const {
  for (const Failure &f : failed_)
    if (f.source.text == source.text &&
        f.source.stylesheet == source.stylesheet &&
        f.source.element == source.element)
      return &f;
  return nullptr;
}

void Helper_Client::remember_failure_(const Source &source,
                                      std::optional<Extent> extent) {
  if (failure_(source)) return;
  // Held by its text, so that the same text interned again is the same
  // Text and finds it.
  failed_.push_front(Failure{source, extent});
  if (failed_.size() > max_failed_sources) failed_.pop_back();
}

Helper_Client::Outcome Helper_Client::exchange_(const hp::Request &request,
                                                int pass_fd, hp::Reply *reply) {
  // The helper speaks only when asked: anything waiting now (or a hang-up)
  // means it is broken or gone.
  pollfd unasked = {helper_->socket(), POLLIN, 0};
  if (poll(&unasked, 1, 0) != 0) return Outcome::lost;
  hp::Request numbered = request;
  numbered.sequence = next_sequence_();
  const Clock::time_point deadline = Clock::now() + time_limit_;
  if (send_packet_by(helper_->socket(), &numbered, sizeof numbered, pass_fd,
                     deadline) != Sent::sent)
    return Outcome::lost;  // gone, or not reading
  const Outcome outcome = wait_reply_(*helper_, reply, deadline, time_limit_);
  if (outcome != Outcome::replied) return outcome;
  // A reply to another request, or one that makes no sense: not to be
  // trusted (it answers at once, and the cap on helpers lost in a row
  // bounds how often).
  if (!hp::answers(*reply, numbered.sequence)) return Outcome::lost;
  lost_in_row_ = 0;
  return Outcome::replied;
}

uint64_t Helper_Client::next_sequence_() {
  // Drawn at random, so that no reply sent ahead of its request (a stray
  // one, or one from a helper that misbehaves on purpose) can carry the
  // number; counted when the kernel has no randomness to give.
  uint64_t n = 0;
  if (getrandom(&n, sizeof n, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof n))
    n = 0;
  ++sequence_;
  return n ? n : sequence_;
}

void Helper_Client::post_(const hp::Request &request) {
  if (!helper_) return;
  hp::Request numbered = request;
  numbered.sequence = next_sequence_();
  // A helper that is gone is noticed by the next request; one that does
  // not take the message in time is replaced.
  if (send_packet_by(helper_->socket(), &numbered, sizeof numbered, -1,
                     Clock::now() + time_limit_) == Sent::timed_out)
    lose_();
}

Helper_Client::Outcome
Helper_Client::send_load_(uint64_t id, const Source &source, hp::Reply *reply) {
  std::string scratch;
  const std::string_view text = source.text->view(scratch);
  Fd fd;
  if (text.size() == source.text->length())
    fd = memfd_of({text, source.stylesheet, source.element});
  if (!fd.valid()) return Outcome::unsent;
  hp::Request r = request_of(hp::Request_Kind::load);
  r.id = id;
  r.text_length = text.size();
  r.stylesheet_length = source.stylesheet.size();
  r.element_length = source.element.size();
  return exchange_(r, fd.get(), reply);
}

bool Helper_Client::available() {
  std::lock_guard<std::mutex> lock(mutex_);
  lost_in_row_ = 0;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    switch (ensure_running_(false)) {
    case Start::ready: return true;
    case Start::killed: continue;
    case Start::failed: return false;
    }
  }
  return false;
}

bool Helper_Client::failed(const Source &source) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_(source) != nullptr;
}

std::optional<Helper_Client::Loaded> Helper_Client::load(const Source &source) {
  if (!source.text) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t id = next_id_++;
  try {
    if (const Failure *f = failure_(source)) {
      // Not sent again: it fails at once, or is dead at once.
      if (!f->extent) return std::nullopt;
      entries_.emplace(id, Entry{source, *f->extent, 0, true});
      return Loaded{id, *f->extent};
    }
    bool died_once = false;
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
      const Start started = ensure_running_(true);
      if (started == Start::killed) continue;
      if (started == Start::failed) return std::nullopt;
      hp::Reply reply;
      const Outcome outcome = send_load_(id, source, &reply);
      if (outcome == Outcome::unsent) return std::nullopt;
      if (outcome != Outcome::replied) lose_();
      if (outcome == Outcome::lost) continue;
      // Blamed only when a fresh helper dies of it too.
      if (outcome == Outcome::died && !died_once) {
        died_once = true;
        continue;
      }
      if (outcome == Outcome::died || reply.kind != hp::Reply_Kind::done) {
        remember_failure_(source, std::nullopt);
        return std::nullopt;
      }
      const Extent extent{reply.width, reply.height};
      if (!hp::sane_extent(extent.width, extent.height)) {
        // No parse has such a size: the helper is broken.
        lose_();
        continue;
      }
      entries_.emplace(id, Entry{source, extent, generation_, false});
      return Loaded{id, extent};
    }
  } catch (const std::bad_alloc &) {
    if (helper_) {
      hp::Request r = request_of(hp::Request_Kind::forget);
      r.id = id;
      post_(r);
    }
  }
  return std::nullopt;
}

std::unique_ptr<Raster> Helper_Client::render(uint64_t id, int W, int H) {
  // Refused before any memory is taken, here or in the helper.
  if (!Raster::allowed(W, H)) return nullptr;
  const size_t bytes = static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.dead) return nullptr;
  Entry &entry = it->second;
  Raster_Pool &pool = Raster_Pool::shared();
  std::unique_ptr<Shared_Block> block = pool.take(bytes);
  if (!block) return nullptr;
  bool died_once = false;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    const Start started = ensure_running_(true);
    if (started == Start::killed) continue;
    if (started == Start::failed) break;
    hp::Reply reply;
    Outcome outcome = Outcome::replied;
    if (entry.generation != generation_) {
      // A new helper since the document was loaded: load it again.
      outcome = send_load_(id, entry.source, &reply);
      if (outcome == Outcome::unsent ||
          (outcome == Outcome::replied && reply.kind != hp::Reply_Kind::done))
        break;
      if (outcome == Outcome::replied) entry.generation = generation_;
    }
    if (outcome == Outcome::replied) {
      hp::Request r = request_of(hp::Request_Kind::render);
      r.id = id;
      r.width = W;
      r.height = H;
      r.block = block->id();
      outcome = exchange_(r, block->fd(), &reply);
      if (outcome == Outcome::replied) {
        if (reply.kind != hp::Reply_Kind::done) break;
        return pool.raster_in(std::move(block), W, H);
      }
    }
    lose_();
    if (outcome == Outcome::lost) continue;
    // This document alone was in hand. Blamed only when a fresh helper,
    // loading it again, dies of it too: then it is dead, and so is its
    // source.
    if (!died_once) {
      died_once = true;
      continue;
    }
    entry.dead = true;
    remember_failure_(entry.source, entry.extent);
    break;
  }
  pool.give_back(std::move(block));
  return nullptr;
}

void Helper_Client::forget(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  if (helper_ && it->second.generation == generation_) {
    hp::Request r = request_of(hp::Request_Kind::forget);
    r.id = id;
    post_(r);
  }
  entries_.erase(it);
}

bool Helper_Client::dead(uint64_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(id);
  return it != entries_.end() && it->second.dead;
}

void Helper_Client::time_limit(std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (limit == time_limit_) return;
  time_limit_ = limit;
  failed_.clear();
}

std::chrono::milliseconds Helper_Client::time_limit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return time_limit_;
}

void Helper_Client::memory_limit(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bytes == memory_limit_) return;
  memory_limit_ = bytes;
  failed_.clear();
  stop_();
}

size_t Helper_Client::memory_limit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memory_limit_;
}

pid_t Helper_Client::pid() const { return pid_; }

void Helper_Client::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_();
  retry_after_ = Clock::time_point();
}

void Helper_Client::rearm() {
  std::lock_guard<std::mutex> lock(mutex_);
  lost_in_row_ = 0;
}

bool Helper_Client::gave_up() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lost_in_row_ >= max_lost_in_row;
}

std::optional<uint64_t>
Helper_Client::probe_sandbox(const std::vector<std::string> &args) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string joined;
  for (const std::string &a : args) joined.append(a).push_back('\0');
  Fd fd = memfd_of({joined});
  if (!fd.valid() || ensure_running_(true) != Start::ready) return std::nullopt;
  hp::Request r = request_of(hp::Request_Kind::probe);
  r.text_length = joined.size();
  hp::Reply reply;
  const Outcome outcome = exchange_(r, fd.get(), &reply);
  if (outcome != Outcome::replied) {
    lose_();
    return std::nullopt;
  }
  if (reply.kind != hp::Reply_Kind::done) return std::nullopt;
  return reply.succeeded;
}

}  // namespace vantrel
