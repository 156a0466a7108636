//
// Fl_Icon_Theme: icons by name from the desktop's icon themes.
//

#ifndef vantrel_Fl_Icon_Theme_H
#define vantrel_Fl_Icon_Theme_H

#include "Fl_SVG_Image.H"

#include <FL/Enumerations.H>
#include <FL/Fl_Image.H>

#include <memory>
#include <string>

class Fl_Widget;

namespace vantrel {

class Theme_Set;

/**
  A symbolic icon (a name ending in "-symbolic") from an icon theme, drawn
  in a foreground colour: every shape is filled with the foreground colour,
  and shapes of class `warning`, `error` and `success` with those colours,
  whatever colours the document itself gives them (attributes and inline
  styles alike), as desktop toolkits draw symbolic icons.

  The colours are FLTK colours, looked up each time the icon is drawn: a
  change of the colour set here, of the widget followed (see widget()), or
  of the RGB value of an FLTK colour index (Fl::set_color()) renders the
  icon afresh in the new colour at its next draw.

  Fl_Icon_Theme::get() makes these for symbolic names; delete them as any
  image. Everything else is as Fl_SVG_Image.
*/
class Fl_Symbolic_Icon : public Fl_SVG_Image {
  Fl_Color foreground_, warning_, error_, success_;
  const Fl_Widget *widget_ = nullptr;
  std::string applied_;  // the stylesheet the image holds now

  void restyle_();

public:
  /**
    The icon of the SVG file \p filename at \p W × \p H, flattened onto
    \p bg (see Fl_SVG_Image), drawn in \p fg. The file is read and parsed
    when the icon is first drawn (Fl_SVG_Image::Load::when_drawn), or on a
    worker thread (Load::in_background).
  */
  Fl_Symbolic_Icon(const char *filename, int W, int H, Fl_Color bg, Fl_Color fg,
                   Load when = Load::when_drawn);

  /** Sets the foreground colour (FL_FOREGROUND_COLOR unless set). */
  void foreground(Fl_Color c) { foreground_ = c; }
  /** The foreground colour. */
  Fl_Color foreground() const { return foreground_; }
  /** Sets the colour of shapes of class `warning` (\#f57900 unless set). */
  void warning(Fl_Color c) { warning_ = c; }
  /** The colour of shapes of class `warning`. */
  Fl_Color warning() const { return warning_; }
  /** Sets the colour of shapes of class `error` (\#cc0000 unless set). */
  void error(Fl_Color c) { error_ = c; }
  /** The colour of shapes of class `error`. */
  Fl_Color error() const { return error_; }
  /** Sets the colour of shapes of class `success` (\#4e9a06 unless set). */
  void success(Fl_Color c) { success_ = c; }
  /** The colour of shapes of class `success`. */
  Fl_Color success() const { return success_; }

  /**
    Makes the icon follow widget \p w: drawn in its labelcolor() (grey,
    as FLTK draws inactive labels, while the widget is inactive) instead
    of foreground(), and flattened onto its color(). Null stops following.
    The widget must outlive the icon or be unset first.
  */
  void widget(const Fl_Widget *w) { widget_ = w; }
  /** The widget followed, or null. */
  const Fl_Widget *widget() const { return widget_; }

  /** Restyles the icon if a colour changed, then draws it as
      Fl_SVG_Image::draw() does. */
  void draw(int XP, int YP, int WP, int HP, int cx = 0, int cy = 0) override;
  /** Draws the icon at its own size. */
  void draw(int X, int Y) { draw(X, Y, w(), h(), 0, 0); }
};

/**
  An icon theme of the desktop, and icons from it by name, as the
  freedesktop icon theme rules describe: the theme's folder is looked for
  in each base folder of the search path (~/.icons,
  $XDG_DATA_HOME/icons, each $XDG_DATA_DIRS/icons, /usr/share/pixmaps),
  its index.theme read for its directories (Size, Scale, Type Fixed,
  Scalable or Threshold, MinSize, MaxSize, Threshold) and the themes it
  Inherits; a name is looked for in the theme, then in the themes it
  inherits from, depth first, then in hicolor, then among the files lying
  directly in a base folder.

  Within a theme the file whose directory is closest to the size asked for
  wins, and among equally close ones SVG before PNG before XPM. A name found
  nowhere is tried again without its last "-part" ("go-next-rtl",
  "go-next", "go"); one still not found gives null. A name that is not a
  plain file name (empty, with '/', with "..", starting with '.') is
  refused: nothing is opened for it.

  The theme's folders are listed once, at the first look-up (and again
  after rescan()); look-ups then open only the file they return.

  \code
  Fl_Icon_Theme theme;                   // the desktop's theme
  Fl_Image *open = theme.get("document-open", 24);
  Fl_Image *next = theme.get("go-next-symbolic", 16, button);  // follows
  button->image(next);                   // the button's labelcolor()
  ...
  delete open;                           // the caller deletes each image
  \endcode

  SVG icons come as Fl_SVG_Image, symbolic ones (names ending in
  "-symbolic") as Fl_Symbolic_Icon, made with Fl_SVG_Image::Load::when_drawn:
  get() reads and parses nothing, the file is parsed when the icon is
  first drawn (or copied), so a window of hundreds of icons parses only the
  ones it shows. Their documents are shared and parsed once whichever
  theme object loads them, and isolated when Fl_SVG_Image::isolation() is
  on. PNG and XPM icons come as FLTK's own
  images (PNG needs fltk_images, which Vantrel links), resized to the size
  asked for when their directory's size differs.

  Nothing is printed or thrown; a failure gives null or an empty image.
*/
class Fl_Icon_Theme {
  std::string name_;
  std::string search_path_;  // "" for the default one
  Fl_Color bgcolor_ = FL_BACKGROUND_COLOR;
  Fl_Color foreground_ = FL_FOREGROUND_COLOR;
  Fl_SVG_Image::Load load_ = Fl_SVG_Image::Load::when_drawn;
  Fl_Color warning_, error_, success_;
  mutable std::unique_ptr<Theme_Set> set_;

  const Theme_Set &set_for_lookup_() const;

  Fl_Icon_Theme(const Fl_Icon_Theme &) = delete;
  Fl_Icon_Theme &operator=(const Fl_Icon_Theme &) = delete;

public:
  /**
    The theme whose folder is named \p name ("Adwaita", "Tango"), or with
    null the theme the environment chooses: see environment_theme().
  */
  explicit Fl_Icon_Theme(const char *name = nullptr);
  ~Fl_Icon_Theme();

  /** The theme's folder name. */
  const char *name() const { return name_.c_str(); }

  /**
    The theme the user chose, for programs that follow the desktop: the
    environment variable VANTREL_ICON_THEME when set to a theme's name;
    otherwise gtk-icon-theme-name from GTK's settings.ini
    ($XDG_CONFIG_HOME/gtk-3.0/settings.ini, then each of $XDG_CONFIG_DIRS,
    /etc/xdg by default); otherwise "hicolor".
  */
  static std::string environment_theme();

  /** Whether the theme's index.theme was found in the search path (a
      theme without one is skipped: only hicolor and unthemed files are
      searched). Lists the folders if no look-up has yet. */
  bool found() const;

  /**
    Sets the base folders searched, separated by ':', in order; relative
    ones are ignored. Null or "" returns to the default (see the class).
    The folders are listed again at the next look-up.
  */
  void search_path(const char *folders);
  /** The base folders searched, separated by ':'. */
  std::string search_path() const;

  /** Forgets the folders' listings: the next look-up lists them again, so
      icons installed meanwhile are found. */
  void rescan();

  /**
    The file of the icon \p name at \p size × \p scale (device pixels
    size × scale), or "" when there is none.
  */
  std::string file(const char *name, int size, int scale = 1) const;

  /**
    The icon \p name at \p size × \p scale device pixels, square: an
    Fl_SVG_Image (an Fl_Symbolic_Icon for symbolic names, in foreground()
    and the other colours set here) flattened onto bgcolor(), or an FLTK
    image for PNG and XPM files. The caller deletes it.
    \return null when no file is found, the name is refused or \p size or
            \p scale is not positive. A file found that is not a valid icon
            gives an empty image (the SVG placeholder, or an FLTK image
            whose fail() says why).
  */
  Fl_Image *get(const char *name, int size, int scale = 1) const;

  /**
    The same, for widget \p w: flattened onto its color(), and a symbolic
    icon follows the widget (Fl_Symbolic_Icon::widget()), drawn in its
    labelcolor().
  */
  Fl_Image *get(const char *name, int size, const Fl_Widget *w) const;

  /**
    Sets when SVG icons got from now on read and parse their files:
    Fl_SVG_Image::Load::when_drawn (the default) when first drawn, or
    Load::in_background on worker threads when first drawn in a window,
    which then shows each icon as soon as it is ready: a window of many
    icons paints first with every processor at work. Load::now loads in
    get().
  */
  void load(Fl_SVG_Image::Load when) { load_ = when; }
  /** When SVG icons read and parse their files. */
  Fl_SVG_Image::Load load() const { return load_; }

  /** Sets the colour partly transparent pixels are flattened onto
      (FL_BACKGROUND_COLOR unless set), for images got from now on. */
  void bgcolor(Fl_Color c) { bgcolor_ = c; }
  /** The colour partly transparent pixels are flattened onto. */
  Fl_Color bgcolor() const { return bgcolor_; }
  /** Sets the foreground colour of symbolic icons got from now on
      (FL_FOREGROUND_COLOR unless set). */
  void foreground(Fl_Color c) { foreground_ = c; }
  /** The foreground colour of symbolic icons. */
  Fl_Color foreground() const { return foreground_; }
  /** Sets the colour of `warning` shapes of symbolic icons got from now
      on (\#f57900 unless set). */
  void warning(Fl_Color c) { warning_ = c; }
  /** The colour of `warning` shapes. */
  Fl_Color warning() const { return warning_; }
  /** Sets the colour of `error` shapes (\#cc0000 unless set). */
  void error(Fl_Color c) { error_ = c; }
  /** The colour of `error` shapes. */
  Fl_Color error() const { return error_; }
  /** Sets the colour of `success` shapes (\#4e9a06 unless set). */
  void success(Fl_Color c) { success_ = c; }
  /** The colour of `success` shapes. */
  Fl_Color success() const { return success_; }
};

}  // namespace vantrel

using vantrel::Fl_Icon_Theme;
using vantrel::Fl_Symbolic_Icon;

#endif  // vantrel_Fl_Icon_Theme_H
