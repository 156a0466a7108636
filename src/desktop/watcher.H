//
// The thread that watches the desktop's settings (the portal and the
// XSETTINGS manager) and tells FLTK's thread through a pipe when they
// change. Internal to the library; no FLTK.
//

#ifndef vantrel_desktop_watcher_H
#define vantrel_desktop_watcher_H

#include "desktop/look.H"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantrel {

/// Which sources answered, for callers that tell the user.
struct Desktop_Sources {
  bool bus = false;         ///< a session bus was reached
  int portal_version = -1;  ///< the portal's Settings version, -1 none
  bool x_display = false;   ///< an X display was reached
  bool settled = false;     ///< both first reads ended
};

class Desktop_Watcher {
public:
  Desktop_Watcher() = default;
  /// Stops the thread.
  ~Desktop_Watcher();

  /// Starts the thread, watching the portal and, with \p use_x, the
  /// XSETTINGS manager of $DISPLAY; waits at most \p wait_ms for their first
  /// answers. \return false when no thread could be started.
  bool start(bool use_x, int wait_ms);
  /// Ends the thread (it never blocks but in poll).
  void stop();

  /// A descriptor that turns readable when the look changed; drain() it.
  int notify_fd() const { return notify_[0]; }
  /// Empties the notification pipe.
  void drain();
  /// The portal's look over the XSETTINGS manager's.
  Desktop_Look look() const;
  /// Which sources answered.
  Desktop_Sources sources() const;

private:
  std::thread thread_;
  int stop_[2] = {-1, -1}, notify_[2] = {-1, -1};
  mutable std::mutex m_;
  std::condition_variable cv_;
  Desktop_Look portal_, xsettings_;
  Desktop_Sources sources_;

  void run_(bool use_x);
  void close_pipes_();

  Desktop_Watcher(const Desktop_Watcher &) = delete;
  Desktop_Watcher &operator=(const Desktop_Watcher &) = delete;
};

}  // namespace vantrel

#endif
