//
// The portal's Settings interface, asked without blocking.
//

#include "desktop/portal_client.H"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace vantrel {

namespace {

// Asks the desktop portal for its settings over a private D-Bus connection, driven by the caller's
// poll loop. start() queues the bus greeting, the signal subscription, the version query and
// ReadAll; poll_fds() and timeout_ms() then feed poll(), and io() and expire() follow it. Replies
// surface in check_pending_() after dispatching, signals in filter_(), and both write look_ and
// raise changed_. settled_ turns true once the first read is answered, failed or timed out, while
// the connection can stay open after that for signals.
const char *const portal_name = "org.freedesktop.portal.Desktop";
const char *const portal_path = "/org/freedesktop/portal/desktop";
const char *const settings_iface = "org.freedesktop.portal.Settings";

// The keys read one by one when ReadAll fails.
const char *const keys[][2] = {
    {"org.freedesktop.appearance", "color-scheme"},
    {"org.freedesktop.appearance", "accent-color"},
    {"org.freedesktop.appearance", "contrast"},
    {"org.gnome.desktop.interface", "icon-theme"},
    {"org.gnome.desktop.interface", "gtk-theme"},
    {"org.gnome.desktop.interface", "color-scheme"},
    {"org.gnome.desktop.a11y.interface", "high-contrast"},
};

// Takes a finished call's reply (null when it has not finished).
DBusMessage *take_reply(DBusPendingCall *&call) {
  if (!call || !dbus_pending_call_get_completed(call)) return nullptr;
  DBusMessage *reply = dbus_pending_call_steal_reply(call);
  dbus_pending_call_unref(call);
  // check_pending_() reads a null call as one with nothing left to wait for. The reply may be an
  // error message; the caller owns it and must unref it.
  call = nullptr;
  return reply;
}

void drop(DBusPendingCall *&call) {
  if (!call) return;
  // Cancelling makes libdbus discard a reply that comes later.
  dbus_pending_call_cancel(call);
  dbus_pending_call_unref(call);
  call = nullptr;
}

}  // namespace

// Takes the address from the environment, or else the socket in the runtime directory:
// XDG_RUNTIME_DIR=/run/user/1000 gives unix:path=/run/user/1000/bus. An empty result makes start()
// give up.
std::string session_bus_address() {
  const char *a = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (a && *a) return a;
  const char *run = std::getenv("XDG_RUNTIME_DIR");
  if (!run || run[0] != '/') return std::string();
  const std::string path = std::string(run) + "/bus";
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
  // The path goes into an address: escape what an address cannot hold.
  char *escaped = dbus_address_escape_value(path.c_str());
  if (!escaped) return std::string();
  std::string out = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return out;
}

Portal_Client::~Portal_Client() { close_(); }

// Consumes m whether or not the send works, so callers must not unref it. A null m, from a failed
// allocation, gives a null call, which start() checks once for its requests.
DBusPendingCall *Portal_Client::call_(DBusMessage *m) {
  DBusPendingCall *call = nullptr;
  // libdbus's own timeout is not driven here; deadline_ bounds the wait.
  if (m &&
      !dbus_connection_send_with_reply(conn_, m, &call, DBUS_TIMEOUT_INFINITE))
    call = nullptr;
  if (m) dbus_message_unref(m);
  return call;
}

bool Portal_Client::start(Clock::time_point deadline) {
  deadline_ = deadline;
  const std::string address = session_bus_address();
  if (address.empty()) {
    settled_ = true;
    return false;
  }
  DBusError err;
  dbus_error_init(&err);
  // A private connection belongs to this object alone, which is what allows close_() to close it;
  // a shared one must not be closed.
  conn_ = dbus_connection_open_private(address.c_str(), &err);
  dbus_error_free(&err);
  if (!conn_) {
    settled_ = true;
    return false;
  }
  // With this flag on, libdbus would end the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(conn_, FALSE);
  if (!dbus_connection_set_watch_functions(conn_, add_watch_, remove_watch_,
                                           nullptr, this, nullptr)) {
    close_();
    settled_ = true;
    return false;
  }
  if (!dbus_connection_add_filter(conn_, filter_, this, nullptr)) {
    close_();
    settled_ = true;
    return false;
  }
  // The bus wants Hello first; the rest follows it on the same socket.
  hello_ = call_(dbus_message_new_method_call("org.freedesktop.DBus",
                                              "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "Hello"));
  // Subscribing ahead of ReadAll leaves no gap: a change made after the snapshot still arrives as
  // a signal.
  DBusMessage *match = dbus_message_new_method_call(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "AddMatch");
  const char *rule =
      "type='signal',interface='org.freedesktop.portal.Settings',"
      "member='SettingChanged',path='/org/freedesktop/portal/desktop'";
  if (match) {
    dbus_message_append_args(match, DBUS_TYPE_STRING, &rule, DBUS_TYPE_INVALID);
    dbus_message_set_no_reply(match, TRUE);
    dbus_connection_send(conn_, match, nullptr);
    dbus_message_unref(match);
  }
  DBusMessage *get = dbus_message_new_method_call(
      portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get");
  const char *prop = "version";
  if (get)
    dbus_message_append_args(get, DBUS_TYPE_STRING, &settings_iface,
                             DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID);
  version_call_ = call_(get);
  DBusMessage *all = dbus_message_new_method_call(portal_name, portal_path,
                                                  settings_iface, "ReadAll");
  if (all) {
    const char *const *ns = portal_namespaces;
    dbus_message_append_args(all, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &ns, 3,
                             DBUS_TYPE_INVALID);
  }
  read_all_ = call_(all);
  if (!hello_ || !version_call_ || !read_all_) {
    close_();
    settled_ = true;
    return false;
  }
  dispatch_();
  return true;
}

dbus_bool_t Portal_Client::add_watch_(DBusWatch *w, void *data) {
  static_cast<Portal_Client *>(data)->watches_.push_back(w);
  return TRUE;
}

void Portal_Client::remove_watch_(DBusWatch *w, void *data) {
  std::vector<DBusWatch *> &ws = static_cast<Portal_Client *>(data)->watches_;
  ws.erase(std::remove(ws.begin(), ws.end(), w), ws.end());
}

// Has to be asked again before each poll, because libdbus adds, removes and toggles watches as it
// works.
void Portal_Client::poll_fds(std::vector<pollfd> &fds) const {
  for (DBusWatch *w : watches_) {
    if (!dbus_watch_get_enabled(w)) continue;
    const unsigned flags = dbus_watch_get_flags(w);
    pollfd p = {dbus_watch_get_unix_fd(w), 0, 0};
    if (flags & DBUS_WATCH_READABLE) p.events |= POLLIN;
    if (flags & DBUS_WATCH_WRITABLE) p.events |= POLLOUT;
    fds.push_back(p);
  }
}

DBusHandlerResult Portal_Client::filter_(DBusConnection *, DBusMessage *m,
                                         void *data) {
  Portal_Client *self = static_cast<Portal_Client *>(data);
  if (portal_setting_changed(m, self->look_)) self->changed_ = true;
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void Portal_Client::read_each_() {
  // Read can wrap the value in one more variant than ReadOne; unwrap() in the reply code takes off
  // either form.
  const char *method = version_ >= 2 ? "ReadOne" : "Read";
  for (const auto &k : keys) {
    DBusMessage *m = dbus_message_new_method_call(portal_name, portal_path,
                                                  settings_iface, method);
    if (m)
      dbus_message_append_args(m, DBUS_TYPE_STRING, &k[0], DBUS_TYPE_STRING,
                               &k[1], DBUS_TYPE_INVALID);
    DBusPendingCall *call = call_(m);
    if (call) reads_.push_back({call, k[0], k[1]});
  }
}

void Portal_Client::check_pending_() {
  if (DBusMessage *r = take_reply(hello_)) dbus_message_unref(r);
  if (DBusMessage *r = take_reply(version_call_)) {
    version_ = portal_version_reply(r);
    dbus_message_unref(r);
  }
  // An error reply counts as an answer too: portal_read_all_reply() returns false for it and
  // leaves look_ alone, which starts the key by key path.
  if (DBusMessage *r = take_reply(read_all_)) {
    if (portal_read_all_reply(r, look_))
      changed_ = true;
    else
      read_all_failed_ = true;
    dbus_message_unref(r);
  }
  // ReadAll failed: once the version says which method there is, read
  // each key (a portal without the interface fails those too).
  if (read_all_failed_ && !version_call_) {
    // Cleared so that the reads go out once. With version_ 2 that is seven ReadOne calls; with -1,
    // no usable version, nothing is sent and the client can settle below.
    read_all_failed_ = false;
    if (version_ >= 1) read_each_();
  }
  // Replies can come in any order. Erasing moves the next entry into slot i, so i advances only
  // past calls still waiting.
  for (size_t i = 0; i < reads_.size();) {
    if (DBusMessage *r = take_reply(reads_[i].call)) {
      if (portal_read_reply(r, reads_[i].ns, reads_[i].key, look_))
        changed_ = true;
      dbus_message_unref(r);
      reads_.erase(reads_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  // A failed ReadAll still waiting for the version holds this back, as do single reads in flight;
  // hello_ does not.
  if (!settled_ && !version_call_ && !read_all_ && !read_all_failed_ &&
      reads_.empty())
    settled_ = true;
}

void Portal_Client::dispatch_() {
  while (dbus_connection_dispatch(conn_) == DBUS_DISPATCH_DATA_REMAINS) {
  }
  check_pending_();
}

bool Portal_Client::io(const pollfd *fds, size_t n) {
  if (!conn_) return false;
  // Handling a watch may add or remove watches: go through a copy, and
  // only those still there.
  const std::vector<DBusWatch *> ws = watches_;
  for (size_t i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    unsigned flags = 0;
    if (fds[i].revents & POLLIN) flags |= DBUS_WATCH_READABLE;
    if (fds[i].revents & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
    if (fds[i].revents & POLLERR) flags |= DBUS_WATCH_ERROR;
    if (fds[i].revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
    // A pollfd names no watch, so the match is by fd, and several watches on one socket each get
    // the result.
    for (DBusWatch *w : ws)
      if (std::find(watches_.begin(), watches_.end(), w) != watches_.end() &&
          dbus_watch_get_enabled(w) && dbus_watch_get_unix_fd(w) == fds[i].fd)
        dbus_watch_handle(w, flags);
  }
  dispatch_();
  // A lost connection settles the client, so that nobody waits for answers that cannot come; look_
  // keeps what was read so far.
  if (!dbus_connection_get_is_connected(conn_)) {
    close_();
    settled_ = true;
  }
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

// The wait to give poll(): -1, without limit, when there is no deadline to keep. The added 1 makes
// up for truncation: with 0.4 ms left the cast gives 0, and poll() would spin until the deadline.
int Portal_Client::timeout_ms(Clock::time_point now) const {
  if (settled_ || !conn_) return -1;
  if (now >= deadline_) return 0;
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now)
          .count() +
      1);
}

// Gives up on the first read but keeps the connection, so later SettingChanged signals still
// update look_.
void Portal_Client::expire(Clock::time_point now) {
  if (settled_ || now < deadline_) return;
  drop(version_call_);
  drop(read_all_);
  for (Read_ &r : reads_) drop(r.call);
  reads_.clear();
  // Left set, it would make the next check_pending_() take the dropped version call for an
  // answered one.
  read_all_failed_ = false;
  settled_ = true;
}

// The filter and watch functions come off while the connection still exists, so no callback
// reaches this object afterwards. libdbus wants a private connection closed before its last unref.
// A second call finds nothing left to do.
void Portal_Client::close_() {
  drop(hello_);
  drop(version_call_);
  drop(read_all_);
  for (Read_ &r : reads_) drop(r.call);
  reads_.clear();
  if (conn_) {
    dbus_connection_remove_filter(conn_, filter_, this);
    dbus_connection_set_watch_functions(conn_, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    watches_.clear();
    dbus_connection_close(conn_);
    dbus_connection_unref(conn_);
    conn_ = nullptr;
  }
}

}  // namespace vantrel
