//
// The XSETTINGS manager of an X display, watched on a connection of our
// own (xcb, safe on any thread): its selection, its window's property and
// their changes. Internal to the library.
//

#ifndef vantrel_desktop_xsettings_client_H
#define vantrel_desktop_xsettings_client_H

#include "desktop/look.H"

#include <xcb/xcb.h>

namespace vantrel {

class Xsettings_Client {
public:
  Xsettings_Client() = default;
  ~Xsettings_Client();

  /// Connects to \p display (null: $DISPLAY), reads the manager's
  /// settings if there is a manager and watches for changes. \return false
  /// when there is no display.
  bool start(const char *display);
  /// The connection's descriptor, or -1.
  int fd() const;
  /// Handles the events that came. \return whether the look changed.
  bool io();
  /// What the manager says now (nothing without a manager).
  const Desktop_Look &look() const { return look_; }

private:
  xcb_connection_t *c_ = nullptr;
  xcb_window_t root_ = 0, owner_ = 0;
  xcb_atom_t selection_ = 0, settings_ = 0, manager_ = 0;
  Desktop_Look look_;

  xcb_atom_t atom_(const char *name);
  bool find_owner_();
  bool read_();

  Xsettings_Client(const Xsettings_Client &) = delete;
  Xsettings_Client &operator=(const Xsettings_Client &) = delete;
};

}  // namespace vantrel

#endif
