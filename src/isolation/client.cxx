//
// Starting, using and replacing the render helper process.
//

#include "client.H"

#include "channel.H"
#include "document/parsed_cache.H"
#include "fd.H"
#include "helper_paths.H"
#include "process.H"
#include "raster_pool.H"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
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
// After a helper failed to start, requests fail at once for this long
// rather than each trying again.
constexpr std::chrono::milliseconds start_retry_delay{1000};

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
Helper_Client::~Helper_Client() = default;

void Helper_Client::lock_for_fork() { mutex_.lock(); }

void Helper_Client::unlock_after_fork(bool child) {
  if (child && helper_) {
    // The parent's helper: let go of it without a signal.
    helper_->disown();
    helper_.reset();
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

bool Helper_Client::start_() {
  const Clock::time_point now = Clock::now();
  if (now < retry_after_) return false;
  const auto limit = std::max(time_limit_, startup_limit);
  const std::vector<std::string> args = {"--memory-limit=" +
                                         std::to_string(memory_limit_)};
  for (const std::string &path : helper_candidates()) {
    std::unique_ptr<Helper_Process> process = Helper_Process::spawn(path, args);
    if (!process) continue;
    hp::Reply ready;
    if (wait_reply_(*process, &ready, Clock::now() + limit) ==
            Outcome::replied &&
        ready.kind == hp::Reply_Kind::ready && ready.version == hp::version) {
      helper_ = std::move(process);
      ++generation_;
      budget_sent_.reset();
      return true;
    }
    // Dead, hung, or another version of the protocol: try the next one.
  }
  retry_after_ = now + start_retry_delay;
  return false;
}

Helper_Client::Outcome Helper_Client::wait_reply_(Helper_Process &process,
                                                  hp::Reply *reply,
                                                  Clock::time_point deadline) {
  const auto reaped = [&process, deadline] {
    return process.reap(deadline) == Helper_Process::End::killed
               ? Outcome::killed
               : Outcome::died;
  };
  switch (process.wait(deadline)) {
  case Helper_Process::Event::timed_out: return Outcome::died;
  case Helper_Process::Event::ended: return reaped();
  case Helper_Process::Event::readable: break;
  }
  switch (receive_packet(process.socket(), reply, sizeof *reply, nullptr)) {
  case Packet::received: return Outcome::replied;
  case Packet::malformed: return Outcome::died;
  case Packet::closed:
  case Packet::failed: break;
  }
  return reaped();
}

void Helper_Client::stop_() {
  if (helper_) helper_->end();
  helper_.reset();
}

bool Helper_Client::try_again_(Outcome outcome, int attempt) {
  // A helper gone before the request is nobody's fault; one killed from
  // outside may have been killed by chance while handling it, so it gets
  // a second helper.
  return outcome == Outcome::gone ||
         (outcome == Outcome::killed && attempt == 0);
}

bool Helper_Client::ensure_running_() {
  if (helper_ && helper_->ended()) stop_();
  if (!helper_ && !start_()) return false;
  for (uint64_t block : Raster_Pool::shared().take_dropped()) {
    hp::Request r = request_of(hp::Request_Kind::forget_block);
    r.block = block;
    post_(r);
  }
  // The helper keeps its own parsed cache, within the program's budget.
  const size_t budget = Parsed_Cache::shared().budget();
  if (budget_sent_ != budget) {
    hp::Request r = request_of(hp::Request_Kind::budget);
    r.budget = budget;
    post_(r);
    budget_sent_ = budget;
  }
  return true;
}

Helper_Client::Outcome Helper_Client::exchange_(const hp::Request &request,
                                                int pass_fd, hp::Reply *reply) {
  if (!send_packet(helper_->socket(), &request, sizeof request, pass_fd))
    return Outcome::gone;
  const Outcome outcome =
      wait_reply_(*helper_, reply, Clock::now() + time_limit_);
  if (outcome == Outcome::replied && reply->kind != hp::Reply_Kind::done &&
      reply->kind != hp::Reply_Kind::failed)
    return Outcome::died;  // a reply that makes no sense: not to be trusted
  return outcome;
}

void Helper_Client::post_(const hp::Request &request) {
  // A helper that is gone is noticed by the next request.
  send_packet(helper_->socket(), &request, sizeof request, -1);
}

Helper_Client::Outcome
Helper_Client::send_load_(uint64_t id, const Source &source, hp::Reply *reply) {
  std::string scratch;
  const std::string_view text = source.text->view(scratch);
  Fd fd;
  if (text.size() == source.text->length())
    fd = memfd_of({text, source.stylesheet, source.element});
  if (!fd.valid()) {
    reply->kind = hp::Reply_Kind::failed;
    return Outcome::replied;
  }
  hp::Request r = request_of(hp::Request_Kind::load);
  r.id = id;
  r.text_length = text.size();
  r.stylesheet_length = source.stylesheet.size();
  r.element_length = source.element.size();
  return exchange_(r, fd.get(), reply);
}

std::optional<Helper_Client::Loaded> Helper_Client::load(const Source &source) {
  if (!source.text) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t id = next_id_++;
  try {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!ensure_running_()) return std::nullopt;
      hp::Reply reply;
      const Outcome outcome = send_load_(id, source, &reply);
      if (outcome != Outcome::replied) {
        stop_();
        if (try_again_(outcome, attempt)) continue;
        return std::nullopt;
      }
      if (reply.kind != hp::Reply_Kind::done) return std::nullopt;
      entries_.emplace(id, Entry{source, generation_, false});
      return Loaded{id, Extent{reply.width, reply.height}};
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
  if (!Raster::valid_size(W, H)) return nullptr;
  const size_t bytes = static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.dead) return nullptr;
  Entry &entry = it->second;
  Raster_Pool &pool = Raster_Pool::shared();
  std::unique_ptr<Shared_Block> block = pool.take(bytes);
  if (!block) return nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ensure_running_()) break;
    hp::Reply reply;
    Outcome outcome = Outcome::replied;
    if (entry.generation != generation_) {
      // A new helper since the document was loaded: load it again.
      outcome = send_load_(id, entry.source, &reply);
      if (outcome == Outcome::replied && reply.kind != hp::Reply_Kind::done)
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
    stop_();
    if (try_again_(outcome, attempt)) continue;
    if (outcome != Outcome::gone) entry.dead = true;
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
  time_limit_ = limit;
}

std::chrono::milliseconds Helper_Client::time_limit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return time_limit_;
}

void Helper_Client::memory_limit(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bytes == memory_limit_) return;
  memory_limit_ = bytes;
  stop_();
}

size_t Helper_Client::memory_limit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memory_limit_;
}

pid_t Helper_Client::pid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return helper_ ? helper_->pid() : 0;
}

void Helper_Client::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_();
  retry_after_ = Clock::time_point();
}

std::optional<uint64_t>
Helper_Client::probe_sandbox(const std::vector<std::string> &args) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string joined;
  for (const std::string &a : args) joined.append(a).push_back('\0');
  Fd fd = memfd_of({joined});
  if (!fd.valid() || !ensure_running_()) return std::nullopt;
  hp::Request r = request_of(hp::Request_Kind::probe);
  r.text_length = joined.size();
  hp::Reply reply;
  const Outcome outcome = exchange_(r, fd.get(), &reply);
  if (outcome != Outcome::replied) {
    stop_();
    return std::nullopt;
  }
  if (reply.kind != hp::Reply_Kind::done) return std::nullopt;
  return reply.succeeded;
}

}  // namespace vantrel
