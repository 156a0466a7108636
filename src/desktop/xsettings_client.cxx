//
// The XSETTINGS manager, watched.
//

#include "desktop/xsettings_client.H"

#include "desktop/xsettings.H"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// The longest property read, in 4-byte units (256 KiB); a longer one is
// refused.
constexpr uint32_t max_property_units = 65536;

}  // namespace

Xsettings_Client::~Xsettings_Client() {
  if (c_) xcb_disconnect(c_);
}

xcb_atom_t Xsettings_Client::atom_(const char *name) {
  xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
      c_,
      xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t a = r ? r->atom : 0;
  std::free(r);
  return a;
}

bool Xsettings_Client::start(const char *display) {
  int screen = 0;
  c_ = xcb_connect(display, &screen);
  if (!c_ || xcb_connection_has_error(c_)) {
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  root_ = it.data->root;
  char name[32];
  std::snprintf(name, sizeof name, "_XSETTINGS_S%d", screen);
  selection_ = atom_(name);
  settings_ = atom_("_XSETTINGS_SETTINGS");
  manager_ = atom_("MANAGER");
  // A new manager announces itself with a MANAGER message to the root.
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
  if (find_owner_()) read_();
  xcb_flush(c_);
  return true;
}

int Xsettings_Client::fd() const {
  return c_ ? xcb_get_file_descriptor(c_) : -1;
}

bool Xsettings_Client::find_owner_() {
  owner_ = 0;
  if (!selection_) return false;
  xcb_get_selection_owner_reply_t *r = xcb_get_selection_owner_reply(
      c_, xcb_get_selection_owner(c_, selection_), nullptr);
  const xcb_window_t w = r ? r->owner : 0;
  std::free(r);
  if (!w) return false;
  const uint32_t mask =
      XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // The owner may be gone already: then its window is refused.
  xcb_generic_error_t *e = xcb_request_check(
      c_,
      xcb_change_window_attributes_checked(c_, w, XCB_CW_EVENT_MASK, &mask));
  if (e) {
    std::free(e);
    return false;
  }
  owner_ = w;
  return true;
}

bool Xsettings_Client::read_() {
  Desktop_Look look;
  if (owner_) {
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 0, owner_, settings_, settings_, 0,
                         max_property_units),
        nullptr);
    // 8-bit data of the property's own type, read whole.
    if (r && r->format == 8 && r->type == settings_ && r->bytes_after == 0) {
      const int n = xcb_get_property_value_length(r);
      std::vector<Xsetting> settings;
      if (n > 0 && parse_xsettings(static_cast<const unsigned char *>(
                                       xcb_get_property_value(r)),
                                   static_cast<size_t>(n), settings))
        look = xsettings_look(settings);
    }
    std::free(r);
  }
  const bool changed = look != look_;
  look_ = look;
  return changed;
}

bool Xsettings_Client::io() {
  if (!c_) return false;
  bool changed = false;
  // A read's round trip may queue events behind it: go round until none
  // is left (a bounded number of times; a manager rewriting its property
  // without end is read again at the next wake-up).
  for (int round = 0; round < 8; ++round) {
    bool reread = false, refind = false;
    while (xcb_generic_event_t *e = xcb_poll_for_event(c_)) {
      switch (e->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
        if (p->window == owner_ && p->atom == settings_) reread = true;
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        auto *d = reinterpret_cast<xcb_destroy_notify_event_t *>(e);
        if (d->window == owner_) refind = true;
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
        if (m->window == root_ && m->type == manager_ && m->format == 32 &&
            m->data.data32[1] == selection_)
          refind = true;
        break;
      }
      default: break;
      }
      std::free(e);
    }
    if (xcb_connection_has_error(c_)) {
      xcb_disconnect(c_);
      c_ = nullptr;
      changed = changed || look_ != Desktop_Look();
      look_ = Desktop_Look();
      return changed;
    }
    if (!reread && !refind) break;
    if (refind) find_owner_();
    if (read_()) changed = true;
  }
  xcb_flush(c_);
  return changed;
}

}  // namespace vantrel
