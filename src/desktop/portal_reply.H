//
// The XDG desktop portal's Settings replies and signals, read into a look.
// The messages come from other processes: libdbus has checked their wire
// format, and every value's type is checked here before it is read.
// Internal to the library; no FLTK.
//

#ifndef vantrel_desktop_portal_reply_H
#define vantrel_desktop_portal_reply_H

#include "desktop/look.H"

#include <dbus/dbus.h>

namespace vantrel {

/// The namespaces asked of the portal, in the order they count.
extern const char *const portal_namespaces[3];

/// What the portal says, one look per namespace in portal_namespaces'
/// order; look() merges them.
struct Portal_Look {
  Desktop_Look by_namespace[3];
  Desktop_Look look() const;
};

/// Sets (or clears, for a value of the wrong type or out of range) the
/// field that \p key of \p ns names, from the value at \p value (a variant,
/// nested at most twice, or the value itself). \return whether the key is
/// one the look reads.
bool portal_setting(const char *ns, const char *key, DBusMessageIter *value,
                    Portal_Look &look);

/// The Settings interface's version from a reply to Properties.Get, or -1.
int portal_version_reply(DBusMessage *reply);

/// Reads a reply to ReadAll (a{sa{sv}}) into \p look, replacing what it
/// held (a key the reply leaves out is unset). \return false for an
/// error or a reply of another signature.
bool portal_read_all_reply(DBusMessage *reply, Portal_Look &look);

/// Reads a reply to Read (version 1: the value in two variants) or ReadOne
/// (version 2: in one) for \p key of \p ns. \return false for an error or
/// a reply of another signature.
bool portal_read_reply(DBusMessage *reply, const char *ns, const char *key,
                       Portal_Look &look);

/// Reads a SettingChanged signal (namespace, key, value). \return false
/// when \p signal is not one or changes nothing the look reads.
bool portal_setting_changed(DBusMessage *signal, Portal_Look &look);

}  // namespace vantrel

#endif
