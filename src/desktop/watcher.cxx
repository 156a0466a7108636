//
// The thread that watches the desktop's settings.
//

#include "desktop/watcher.H"

#include "desktop/portal_client.H"
#if VANTREL_XSETTINGS
#include "desktop/xsettings_client.H"
#endif

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace vantrel {

namespace {

#if !VANTREL_XSETTINGS
// A display without XSETTINGS: the FLTK in use draws through Wayland only.
struct Xsettings_Client {
  bool start(const char *) { return false; }
  // poll() skips an entry with a negative fd, so run_() can list this one without a special case.
  int fd() const { return -1; }
  bool io() { return false; }
  Desktop_Look look() const { return Desktop_Look(); }
};
#endif

// How long the portal's first answer is waited for on the thread: D-Bus
// may have to start the portal and its backend first.
constexpr std::chrono::seconds portal_first_read(5);

}  // namespace

Desktop_Watcher::~Desktop_Watcher() { stop(); }

void Desktop_Watcher::close_pipes_() {
  for (int *p : {stop_, notify_})
    for (int i = 0; i < 2; ++i)
      if (p[i] >= 0) {
        close(p[i]);
        p[i] = -1;
      }
}

// Returns true once the thread runs, even if the first answers take longer than wait_ms; look()
// then gives what is known so far, and the notify pipe tells of the rest.
bool Desktop_Watcher::start(bool use_x, int wait_ms) {
  if (thread_.joinable()) return true;
  if (pipe2(stop_, O_CLOEXEC | O_NONBLOCK) != 0 ||
      pipe2(notify_, O_CLOEXEC | O_NONBLOCK) != 0) {
    close_pipes_();
    return false;
  }
  try {
    thread_ = std::thread(&Desktop_Watcher::run_, this, use_x);
  } catch (...) {
    close_pipes_();
    return false;
  }
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait_for(lock, std::chrono::milliseconds(wait_ms),
               [this] { return sources_.settled; });
  return true;
}

void Desktop_Watcher::stop() {
  if (thread_.joinable()) {
    const char c = 0;
    while (write(stop_[1], &c, 1) < 0 && errno == EINTR) {
    }
    // The thread uses both pipes, so it has to end before they are closed.
    thread_.join();
  }
  close_pipes_();
}

// The pipe is non-blocking, so read() fails once it is empty and ends the loop. Many changes
// collapse into one wake-up; call look() after draining, so that a later change leaves a new byte.
void Desktop_Watcher::drain() {
  char buf[64];
  while (read(notify_[0], buf, sizeof buf) > 0) {
  }
}

Desktop_Look Desktop_Watcher::look() const {
  std::lock_guard<std::mutex> lock(m_);
  return merged_look(portal_, xsettings_);
}

Desktop_Sources Desktop_Watcher::sources() const {
  std::lock_guard<std::mutex> lock(m_);
  return sources_;
}

// portal and x are used by this thread alone; other threads see only the copies made under m_.
// Each round publishes the state, tells of changes and then polls, so what the clients learned
// while starting goes out before the first wait.
void Desktop_Watcher::run_(bool use_x) {
  using Clock = Portal_Client::Clock;
  Portal_Client portal;
  Xsettings_Client x;
  const bool bus = portal.start(Clock::now() + portal_first_read);
  const bool display = use_x && x.start(nullptr);
  bool told_settled = false;
  std::vector<pollfd> fds;
  for (;;) {
    const Desktop_Look p = portal.look(), xs = x.look();
    Desktop_Sources s;
    s.bus = bus;
    s.portal_version = portal.version();
    s.x_display = display;
    s.settled = portal.settled();
    bool changed;
    {
      std::lock_guard<std::mutex> lock(m_);
      changed = p != portal_ || xs != xsettings_ ||
                s.settled != sources_.settled ||
                s.portal_version != sources_.portal_version;
      portal_ = p;
      xsettings_ = xs;
      sources_ = s;
    }
    // Wakes start() once; its wait tests sources_.settled, which was set under m_ above.
    if (s.settled && !told_settled) {
      told_settled = true;
      cv_.notify_all();
    }
    if (changed) {
      const char c = 1;
      // A full pipe already says that something changed.
      while (write(notify_[1], &c, 1) < 0 && errno == EINTR) {
      }
    }
    // The stop pipe, the X connection, then what libdbus asks for.
    fds.assign({{stop_[0], POLLIN, 0}, {x.fd(), POLLIN, 0}});
    portal.poll_fds(fds);
    const int r = poll(fds.data(), fds.size(), portal.timeout_ms(Clock::now()));
    if (r < 0 && errno != EINTR) break;
    // The byte is left unread: any event on the stop pipe ends the thread.
    if (fds[0].revents) break;
    // The first two entries are not libdbus's, so the portal gets the rest. expire() comes after
    // io(), so an answer that arrives right at the deadline still counts.
    portal.io(fds.data() + 2, fds.size() - 2);
    portal.expire(Clock::now());
    x.io();
  }
}

}  // namespace vantrel
