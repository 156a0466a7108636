//
// The workers that load and render documents in the background, the watch
// that abandons a load which overruns its time limit, and the main
// thread's side: redrawing where an image waits for its pixels.
//

// FLTK 1.3 tells a double-buffered window's back buffer only through its
// internal window record (Fl_X).
#define FL_INTERNALS

#include "background_load.H"

#include "document_opener.H"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace vantrel {

using State = Background_Job::State;

bool Background_Job::done() const {
  const State s = state.load();
  return s == State::finished || s == State::timed_out || s == State::skipped;
}

namespace {

using Clock = std::chrono::steady_clock;

// One worker thread, as the pool sees it.
struct Worker {
  std::shared_ptr<Background_Job> job;  // the job it runs; null when idle
  // When the job started, when the watch looks at it next, and the
  // processor time its thread had used when it started.
  Clock::time_point started, deadline;
  clockid_t cpu_clock{};
  bool has_cpu_clock = false;
  std::chrono::nanoseconds cpu_start{0};
  Source source;  // what it parses, once read
  // Left to finish a job that overran its time limit; a new worker took
  // its place, and it ends when its job does.
  bool abandoned = false;
};

// The processor time the worker's thread has used (0 without a clock).
std::chrono::nanoseconds cpu_time(const Worker &w) {
  timespec t{};
  if (!w.has_cpu_clock || clock_gettime(w.cpu_clock, &t) != 0)
    return std::chrono::nanoseconds(0);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Worker threads, one per processor: the main thread mostly waits for
// them while a window of such images first paints. Jobs run in the order
// they were submitted, which is the order the window draws its images.
// librsvg cannot be interrupted, so a job that overruns its time limit is
// given up on: it fails, and its thread is left to finish it alone while a
// new thread takes its place. However many documents are slow, the pool
// keeps its number of workers that are not left behind; a job waits in the
// queue, never on the main thread, while no thread can be started. A
// thread left behind keeps its priority: one lowered (SCHED_IDLE, a high
// nice value) would hold the locks it takes (the process's memory map,
// malloc's arenas) for as long as busier threads starve it, and stall
// every thread of the process that needs them, FLTK's among them.
// Threads are detached: the program's exit never waits for one.
class Pool {
  // How many time limits of wall-clock time a job may take in all.
  static constexpr int wall_factor = 4;
  std::mutex mutex_;
  std::condition_variable work_;   // a job queued, or stopping
  std::condition_variable watch_;  // a job started or ended, or stopping
  std::deque<std::shared_ptr<Background_Job>> queue_;
  std::vector<std::shared_ptr<Worker>> workers_;  // not abandoned
  size_t abandoned_ = 0;  // abandoned threads still running
  size_t size_;           // workers the pool keeps: one per processor
  // Sources that overran the time limit, not given to a worker again
  // while the limit stays.
  std::vector<Source> slow_;
  std::chrono::milliseconds slow_limit_{0};
  bool stopping_ = false;

  // Starts a worker; false when no thread can be started.
  bool start_worker_() {
    auto worker = std::make_shared<Worker>();
    try {
      std::thread(&Pool::work, this, worker).detach();
    } catch (const std::system_error &) {
      return false;
    }
    workers_.push_back(std::move(worker));
    return true;
  }

  // Starts workers until the pool has its number of them, or no more
  // threads can be started.
  void fill_() {
    while (!stopping_ && workers_.size() < size_)
      if (!start_worker_()) break;
  }

  void remove_(const std::shared_ptr<Worker> &worker) {
    workers_.erase(std::remove(workers_.begin(), workers_.end(), worker),
                   workers_.end());
  }

  // Forgets the slow sources when the time limit is no longer theirs.
  void limit_(std::chrono::milliseconds limit) {
    if (limit == slow_limit_) return;
    slow_.clear();
    slow_limit_ = limit;
  }

  bool is_slow_(const Source &source) const {
    for (const Source &s : slow_)
      if (s.text == source.text && s.stylesheet == source.stylesheet)
        return true;
    return false;
  }

  // Reads, parses and renders what job asks for; gives the results to the
  // job unless it was given up on meanwhile.
  void run(Background_Job &job, Worker &self) {
    Loaded loaded;
    std::unique_ptr<Raster> raster;
    const Source_Text read = read_source_text(job.path.c_str());
    if (!read.text) {
      loaded.failure = failure_of(read.error);
    } else {
      Source source;
      source.text = read.text;
      source.stylesheet = job.stylesheet;
      bool slow = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slow = is_slow_(source);
        // Given up on while its file was read: the source overran the
        // limit, and is not parsed now.
        if (!slow && job.state == State::timed_out &&
            job.time_limit == slow_limit_) {
          slow_.push_back(source);
          slow = true;
        }
        self.source = source;
      }
      if (slow) {
        loaded.failure = Load_Failure::format;
      } else {
        loaded = load_source(source, false);
        if (loaded.document)
          raster = loaded.document->render(job.width, job.height);
      }
    }
    State running = State::running;
    if (!job.state.compare_exchange_strong(running, State::finishing)) return;
    job.loaded = std::move(loaded);
    job.raster = std::move(raster);
    job.state = State::finished;
  }

  void work(const std::shared_ptr<Worker> &self) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The clock of this thread's processor time, read by the watch while
    // the thread runs a job (and so lives).
    self->has_cpu_clock =
        pthread_getcpuclockid(pthread_self(), &self->cpu_clock) == 0;
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) {
        remove_(self);
        watch_.notify_all();
        return;
      }
      std::shared_ptr<Background_Job> job = std::move(queue_.front());
      queue_.pop_front();
      State queued = State::queued;
      if (job->cancelled ||
          !job->state.compare_exchange_strong(queued, State::running)) {
        job->state = State::skipped;
        continue;
      }
      self->job = job;
      self->started = Clock::now();
      self->deadline = self->started + job->time_limit;
      self->cpu_start = cpu_time(*self);
      watch_.notify_all();
      lock.unlock();
      try {
        run(*job, *self);
      } catch (const std::bad_alloc &) {
        State running = State::running;
        if (job->state.compare_exchange_strong(running, State::finishing)) {
          job->loaded = Loaded();
          job->loaded.failure = Load_Failure::format;
          job->state = State::finished;
        }
      }
      lock.lock();
      self->job.reset();
      self->source = Source();
      watch_.notify_all();
      if (self->abandoned) {
        // The watch, told above, starts a worker that could not be started
        // before.
        --abandoned_;
        return;
      }
    }
  }

  // Whether the job of a worker at its deadline overran its time limit:
  // its thread used that much processor time, or the job ran wall_factor
  // times as long in all (its thread blocked or starved). Otherwise the
  // next deadline is when the rest of the limit could be used up.
  static bool overran_(Worker &w) {
    const std::chrono::nanoseconds limit = w.job->time_limit;
    const Clock::time_point now = Clock::now();
    if (!w.has_cpu_clock || now >= w.started + wall_factor * limit) return true;
    const std::chrono::nanoseconds used = cpu_time(w) - w.cpu_start;
    if (used >= limit) return true;
    w.deadline = std::min(now + std::max<std::chrono::nanoseconds>(
                                    limit - used, std::chrono::milliseconds(1)),
                          w.started + wall_factor * limit);
    return false;
  }

  // Gives up on the job of a worker past its deadline: the job fails, the
  // worker is left to end alone, and a new one takes its place. False when
  // the job finished just now: its worker is about to say so.
  bool abandon_(const std::shared_ptr<Worker> &late) {
    State running = State::running;
    if (!late->job->state.compare_exchange_strong(running, State::timed_out))
      return false;
    late->abandoned = true;
    remove_(late);
    ++abandoned_;
    if (late->source.text && !is_slow_(late->source))
      slow_.push_back(late->source);
    fill_();
    return true;
  }

  // The watch: sleeps until the earliest deadline of a running job, and
  // gives up on that job if it overran its limit by then; starts the
  // workers missing whenever it wakes.
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      fill_();
      std::shared_ptr<Worker> first;
      for (const auto &w : workers_)
        if (w->job && (!first || w->deadline < first->deadline)) first = w;
      if (!first) {
        watch_.wait(lock);
      } else if (Clock::now() < first->deadline) {
        watch_.wait_until(lock, first->deadline);
      } else if (!overran_(*first)) {
        continue;
      } else if (!abandon_(first)) {
        watch_.wait(lock);
      }
    }
  }

public:
  const pid_t pid = getpid();

  Pool() : size_(std::max(1u, std::thread::hardware_concurrency())) {
    std::lock_guard<std::mutex> lock(mutex_);
    fill_();
    try {
      std::thread(&Pool::watch, this).detach();
    } catch (const std::system_error &) {
      // Without the watch, loads are not bounded: no worker takes one.
      stopping_ = true;
      work_.notify_all();
    }
  }

  // Queues job; false only when no thread runs for the pool and none can
  // be started, or it is stopping.
  bool submit(std::shared_ptr<Background_Job> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fill_();
      if (stopping_ || (workers_.empty() && abandoned_ == 0)) return false;
      limit_(job->time_limit);
      queue_.push_back(std::move(job));
    }
    work_.notify_one();
    return true;
  }

  // Whether source overran limit, which is still the limit.
  bool slow(const Source &source, std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_(limit);
    return is_slow_(source);
  }

  // Jobs not started are dropped. The workers get a short grace to finish
  // the documents they are loading (most take milliseconds), which ends
  // sooner for a job whose deadline comes first; one still busy after it
  // is left running, and the process ends without it.
  void stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    for (const auto &job : queue_) job->state = State::skipped;
    queue_.clear();
    work_.notify_all();
    watch_.notify_all();
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(250);
    Clock::time_point latest = Clock::time_point::min();
    for (const auto &w : workers_)
      if (w->job) latest = std::max(latest, w->deadline);
    end = std::min(end, latest);
    watch_.wait_until(lock, end, [this] {
      return std::none_of(workers_.begin(), workers_.end(),
                          [](const auto &w) { return w->job != nullptr; });
    });
  }
};

// The pool of this process, never destroyed: abandoned workers may still
// use it while the program ends. A child made with fork() has none of its
// parent's threads: it starts a pool of its own (the parent's is left
// alone, as its lock may have been held while forking).
Pool *current_pool = nullptr;

void stop_pool() {
  if (current_pool && current_pool->pid == getpid()) current_pool->stop();
}

Pool &pool() {
  if (!current_pool || current_pool->pid != getpid()) {
    // The in-process opener exists before the workers stop at exit, and
    // so lasts until after they do.
    (void)document_opener(false);
    current_pool = new Pool;
    static const bool registered = (std::atexit(stop_pool), true);
    (void)registered;
  }
  return *current_pool;
}

// The jobs the main thread watches, to redraw where their images are.
std::vector<std::shared_ptr<Background_Job>> &watched() {
  static auto *jobs = new std::vector<std::shared_ptr<Background_Job>>;
  return *jobs;
}

const double poll_interval = 0.004;

// Whether window is shown (subwindows included). FLTK keeps the last
// current window even after it is deleted: only the pointer is compared.
bool is_shown(const Fl_Window *window) {
  for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w == window) return true;
  return false;
}

void poll(void *) {
  std::vector<std::shared_ptr<Background_Job>> &jobs = watched();
  for (auto it = jobs.begin(); it != jobs.end();) {
    Background_Job &job = **it;
    if (!job.done()) {
      ++it;
      continue;
    }
    if (!job.cancelled && job.window && is_shown(job.window))
      job.window->damage(FL_DAMAGE_ALL, job.x, job.y, job.w, job.h);
    it = jobs.erase(it);
  }
  if (!jobs.empty()) Fl::repeat_timeout(poll_interval, poll);
}

}  // namespace

std::chrono::milliseconds background_time_limit() {
  return std::chrono::milliseconds(
      std::max<long long>(1, std::llround(helper_time_limit() * 1000)));
}

bool submit_background(const std::shared_ptr<Background_Job> &job) {
  if (!pool().submit(job)) return false;
  std::vector<std::shared_ptr<Background_Job>> &jobs = watched();
  if (jobs.empty()) Fl::add_timeout(poll_interval, poll);
  jobs.push_back(job);
  return true;
}

bool known_slow(const Source &source) {
  // No pool: nothing has run, in this process.
  if (!current_pool || current_pool->pid != getpid()) return false;
  return current_pool->slow(source, background_time_limit());
}

Fl_Window *drawing_window() {
  if (Fl_Surface_Device::surface() != Fl_Display_Device::display_device())
    return nullptr;
#if FL_API_VERSION < 10400
  // FLTK 1.3 draws into an offscreen buffer by swapping fl_window alone,
  // and so into a double-buffered window's back buffer: the window is the
  // one whose own or back buffer's id fl_window is.
  for (Fl_X *x = Fl_X::first; x; x = x->next)
    if (fl_window == x->xid || (x->other_xid && fl_window == x->other_xid))
      return x->w;
  return nullptr;
#else
  // FLTK 1.4 draws offscreen on a surface of its own.
  Fl_Window *window = Fl_Window::current();
  return window && is_shown(window) ? window : nullptr;
#endif
}

}  // namespace vantrel
