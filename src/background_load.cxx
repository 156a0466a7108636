//
// The workers that load and render documents in the background, and the
// main thread's side: redrawing where an image waits for its pixels.
//

#include "background_load.H"

#include "document/file.H"
#include "document_opener.H"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vantrel {

namespace {

// Reads, parses and renders what job asks for; sets the results.
void run(Background_Job &job) {
  File file(job.filename.c_str());
  const size_t size = file.size();
  std::unique_ptr<char[]> bytes;
  if (file.readable()) bytes.reset(new (std::nothrow) char[size ? size : 1]);
  if (!bytes || file.read(bytes.get(), size) != static_cast<ssize_t>(size)) {
    job.error = Fl_Image::ERR_FILE_ACCESS;
    return;
  }
  Source source;
  source.text = text_of(bytes.get(), size);
  bytes.reset();
  source.stylesheet = job.stylesheet;
  job.document = open_document(source, false);
  if (!job.document) {
    job.error = Fl_Image::ERR_FORMAT;
    return;
  }
  job.raster = job.document->render(job.width, job.height);
}

// Worker threads, one per processor: the main thread mostly waits for
// them while a window of such images first paints. Jobs run in the order
// they were submitted, which is the order the window draws its images.
class Pool {
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<Background_Job>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;

  void work() {
    for (;;) {
      std::shared_ptr<Background_Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      if (!job->cancelled) {
        try {
          run(*job);
        } catch (const std::bad_alloc &) {
          job->document.reset();
          job->raster.reset();
          job->error = Fl_Image::ERR_FORMAT;
        }
      }
      job->done = true;
    }
  }

public:
  const pid_t pid = getpid();

  Pool() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back(&Pool::work, this);
  }

  void submit(std::shared_ptr<Background_Job> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  // Jobs not started are dropped; a job being run is finished first.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread &t : threads_) t.join();
    threads_.clear();
  }
};

// The pool of this process. A child made with fork() has none of its
// parent's threads: it starts a pool of its own (the parent's is left
// alone, as its lock may have been held while forking).
Pool *current_pool = nullptr;

void stop_pool() {
  if (current_pool && current_pool->pid == getpid()) current_pool->stop();
}

Pool &pool() {
  if (!current_pool || current_pool->pid != getpid()) {
    current_pool = new Pool;
    // The workers stop before the library's statics are destroyed.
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

bool is_shown(const Fl_Window *window) {
  for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w == window) return true;
  return false;
}

void poll(void *) {
  std::vector<std::shared_ptr<Background_Job>> &jobs = watched();
  for (auto it = jobs.begin(); it != jobs.end();) {
    Background_Job &job = **it;
    if (!job.done) {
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

void submit_background(const std::shared_ptr<Background_Job> &job) {
  std::vector<std::shared_ptr<Background_Job>> &jobs = watched();
  if (jobs.empty()) Fl::add_timeout(poll_interval, poll);
  jobs.push_back(job);
  pool().submit(job);
}

bool drawing_to_window() {
  if (Fl_Surface_Device::surface() != Fl_Display_Device::display_device())
    return false;
  // FLTK keeps the last current window even after it is deleted: it counts
  // only when it is among the windows shown.
  Fl_Window *window = Fl_Window::current();
  if (!window || !is_shown(window)) return false;
#if FL_API_VERSION < 10400
  // FLTK 1.3 draws into an offscreen buffer by swapping fl_window alone.
  return fl_window == fl_xid(window);
#else
  return true;
#endif
}

}  // namespace vantrel
