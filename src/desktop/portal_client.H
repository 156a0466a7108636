//
// A client of the XDG desktop portal's Settings interface on the session
// bus, driven by its owner's poll loop: nothing here blocks. Internal to
// the library.
//

#ifndef vantrel_desktop_portal_client_H
#define vantrel_desktop_portal_client_H

#include "desktop/portal_reply.H"

#include <dbus/dbus.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

namespace vantrel {

/// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else
/// $XDG_RUNTIME_DIR/bus when it is a socket, else "" (never an autolaunch).
std::string session_bus_address();

class Portal_Client {
public:
  using Clock = std::chrono::steady_clock;

  Portal_Client() = default;
  ~Portal_Client();

  /// Connects to the session bus and sends the first requests. \return
  /// false when there is no bus (the client is then settled, and empty).
  bool start(Clock::time_point deadline);

  /// Appends what libdbus asks to be polled (its enabled watches: the
  /// socket, for reading, and for writing only while it has bytes to
  /// write), to \p fds.
  void poll_fds(std::vector<pollfd> &fds) const;
  /// Hands libdbus what poll() found for the entries poll_fds() added
  /// (\p fds, \p n of them), then handles replies and signals.
  /// \return whether the look changed.
  bool io(const pollfd *fds, size_t n);
  /// Milliseconds until the first read's deadline, or -1 when none waits.
  int timeout_ms(Clock::time_point now) const;
  /// Gives up the first read once its deadline has passed.
  void expire(Clock::time_point now);

  /// Whether the first read has ended: answered, failed or given up.
  bool settled() const { return settled_; }
  /// The Settings interface's version (-1 when unknown).
  int version() const { return version_; }
  /// What the portal says now.
  Desktop_Look look() const { return look_.look(); }

private:
  struct Read_ {
    DBusPendingCall *call;
    const char *ns, *key;
  };
  DBusConnection *conn_ = nullptr;
  std::vector<DBusWatch *> watches_;
  DBusPendingCall *hello_ = nullptr, *version_call_ = nullptr,
                  *read_all_ = nullptr;
  std::vector<Read_> reads_;
  Clock::time_point deadline_;
  Portal_Look look_;
  int version_ = -1;
  bool settled_ = false, changed_ = false, read_all_failed_ = false;

  DBusPendingCall *call_(DBusMessage *m);
  void check_pending_();
  void read_each_();
  void settle_();
  void close_();
  void dispatch_();
  static dbus_bool_t add_watch_(DBusWatch *, void *);
  static void remove_watch_(DBusWatch *, void *);
  static DBusHandlerResult filter_(DBusConnection *, DBusMessage *, void *);

  Portal_Client(const Portal_Client &) = delete;
  Portal_Client &operator=(const Portal_Client &) = delete;
};

}  // namespace vantrel

#endif
