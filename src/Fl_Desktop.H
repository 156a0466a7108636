//
// Fl_Desktop: a program that follows the desktop's look, live.
//

#ifndef vantrel_Fl_Desktop_H
#define vantrel_Fl_Desktop_H

#include <FL/Enumerations.H>

#include <string>

namespace vantrel {

/**
  The desktop's look (light or dark, contrast, accent colour, icon theme),
  read where desktops keep it and followed while the program runs.

  \code
  int main(int argc, char **argv) {
    Fl_Window *win = ...;
    Fl_Desktop::follow();        // skin, selection colour, icons
    Fl_Icon_Theme theme;         // the desktop's icon theme, followed
    ...                          // icons from it; got again in callback()
    win->show(argc, argv);
    return Fl::run();
  }
  \endcode

  The sources, in order, each field from the first that gives it:
  1. the XDG desktop portal's Settings interface on the session bus
     (`org.freedesktop.appearance`: `color-scheme`, `accent-color`,
     `contrast`; `org.gnome.desktop.interface`: `icon-theme`, `gtk-theme`,
     `color-scheme`; `org.gnome.desktop.a11y.interface`: `high-contrast`,
     where the portal's backend gives them),
  2. the X display's XSETTINGS manager (`Net/IconThemeName`,
     `Net/ThemeName`; not on Wayland),
  3. GTK's settings.ini (the icon theme),
  4. the default: light, normal contrast, no accent, the icon theme
     Adwaita when installed, else hicolor.
  A GTK theme whose name ends in "-dark" counts as dark, one named
  "HighContrast..." as high contrast, where no source says either.
  The environment variable VANTREL_ICON_THEME overrides the icon theme.

  A thread of the library watches the portal's SettingChanged signals and
  the XSETTINGS manager's property; it wakes FLTK's thread through a
  descriptor FLTK's event loop watches (Fl::add_fd()), and what changed is
  applied there. Nothing waits on FLTK's thread but follow(), at most
  startup_wait() for the first answers (those that come later are applied
  as changes). Without a session bus, a portal, an XSETTINGS manager or a
  display, that source is left out, silently.

  Nothing is printed or thrown.
*/
class Fl_Desktop {
public:
  /** What follow() makes the program follow. */
  enum Part {
    skin = 1,       ///< Fl_SVG_Skin's built-in light or dark skin, at high
                    ///< contrast when asked for
    selection = 2,  ///< FL_SELECTION_COLOR from the accent colour
    icons = 4,      ///< the icon theme of Fl_Icon_Theme() (see icon_theme())
    everything = 7
  };

  /** Called on FLTK's thread after a change has been applied. */
  typedef void(Callback)(void *data);

  /**
    Starts following the desktop: reads its look (waiting at most
    startup_wait()), applies \p parts of it, and applies every change from
    then on, redrawing every window. Symbolic icons drawn in FLTK's
    foreground colour (Fl_Symbolic_Icon) change with the skin. Called
    again, it changes the parts followed. Call it before or after the first
    show().
  */
  static void follow(int parts = everything);
  /** Stops following (the look applied stays). */
  static void unfollow();
  /** Whether follow() is in force. */
  static bool following();

  /** Sets the function called after each look applied (null: none): at
      follow() and after each change. A program gets its icons again there
      (the theme may have changed). */
  static void callback(Callback *cb, void *data = nullptr);

  /** Whether the desktop asks for dark surfaces. While following, this
      and the other getters tell the look applied; otherwise the look is
      read once (waiting at most startup_wait()) and kept. */
  static bool dark();
  /** Whether the desktop asks for high contrast. */
  static bool high_contrast();
  /** Whether the desktop gives an accent colour. */
  static bool has_accent();
  /** The accent colour as an FLTK RGB colour (0 without one). */
  static Fl_Color accent();
  /** The icon theme the desktop asks for, in the order above: the theme
      Fl_Icon_Theme() uses. */
  static std::string icon_theme();
  /** The GTK theme's name, or "". */
  static std::string gtk_theme();

  /** How many looks have been applied since the program started (each
      follow() and each change counts one). */
  static unsigned long changes();
  /** The portal's Settings interface version, -1 without a portal (1 on
      Debian 12, 2 on Debian 13). */
  static int portal_version();

  /** Sets how long follow() (and Fl_Icon_Theme() while not following)
      waits for the desktop's first answers, in seconds (0.005 unless set). */
  static void startup_wait(double seconds);
  /** How long follow() waits for the desktop's first answers. */
  static double startup_wait();
};

}  // namespace vantrel

using vantrel::Fl_Desktop;

#endif  // vantrel_Fl_Desktop_H
