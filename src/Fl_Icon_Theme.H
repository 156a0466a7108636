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
  The colours symbolic icons are drawn in: a foreground colour for every
  shape, and colours for shapes of class `warning`, `error` and `success`.
  They are FLTK colours, looked up each time an icon makes its pixels, so
  that a change of an FLTK colour index's RGB value (Fl::set_color()) counts
  too.

  Fl_Icon_Theme holds the colours its symbolic icons start with;
  each Fl_Symbolic_Icon holds those it is drawn in.
*/
class Fl_Symbolic_Colors {
  Fl_Color foreground_, warning_, error_, success_;

public:
  /** The foreground colour \p fg, and \#f57900, \#cc0000 and \#4e9a06
      for `warning`, `error` and `success`. */
  Fl_Symbolic_Colors(Fl_Color fg = FL_FOREGROUND_COLOR)
      : foreground_(fg), warning_(0xf5790000), error_(0xcc000000),
        success_(0x4e9a0600) {}

  /** Sets the foreground colour. */
  void foreground(Fl_Color c) { foreground_ = c; }
  /** The foreground colour (FL_FOREGROUND_COLOR unless set). */
  Fl_Color foreground() const { return foreground_; }
  /** Sets the colour of shapes of class `warning`. */
  void warning(Fl_Color c) { warning_ = c; }
  /** The colour of shapes of class `warning` (\#f57900 unless set). */
  Fl_Color warning() const { return warning_; }
  /** Sets the colour of shapes of class `error`. */
  void error(Fl_Color c) { error_ = c; }
  /** The colour of shapes of class `error` (\#cc0000 unless set). */
  Fl_Color error() const { return error_; }
  /** Sets the colour of shapes of class `success`. */
  void success(Fl_Color c) { success_ = c; }
  /** The colour of shapes of class `success` (\#4e9a06 unless set). */
  Fl_Color success() const { return success_; }
};

/**
  A symbolic icon (a name ending in "-symbolic") from an icon theme, drawn
  in its colours (see Fl_Symbolic_Colors): every shape is filled with the
  foreground colour, and shapes of class `warning`, `error` and `success`
  with those colours, whatever colours the document itself gives them
  (attributes and inline styles alike), as desktop toolkits draw symbolic
  icons.

  The colours are the icon's from construction, and are looked up wherever
  the icon makes pixels: drawing, copy() (so also a button's inactive face
  and a window's icon, which are copies), colour effects, element(). A
  change of a colour set here, of the widget followed (see widget()), or of
  the RGB value of an FLTK colour index counts from then on: the next of
  these renders afresh in the new colours. The icon's stylesheet() is its
  own, replaced by the colours' whenever pixels are made.

  Fl_Icon_Theme::get() makes these for symbolic names; delete them as any
  image. Everything else is as Fl_SVG_Image.
*/
class Fl_Symbolic_Icon : public Fl_SVG_Image, public Fl_Symbolic_Colors {
  const Fl_Widget *widget_;
  // The stylesheet of the colours' values last asked for.
  mutable unsigned made_for_[4] = {1, 1, 1, 1};  // no colour's value
  mutable std::string css_;

protected:
  /** The stylesheet of the colours in force, and the widget's color() when
      one is followed. */
  bool look_(std::string &css, Fl_Color &bg) const override;

public:
  /**
    The icon of the SVG file \p filename at \p W × \p H, flattened onto
    \p bg (see Fl_SVG_Image), drawn in \p colors (a foreground colour
    alone gives the default colours of the other classes). The file is read
    and parsed when the icon is first drawn (Fl_SVG_Image::Load::when_drawn),
    on a worker thread (Load::in_background) or at once (Load::now).
    \p widget, when given, is followed from the start (see widget()).
  */
  Fl_Symbolic_Icon(const char *filename, int W, int H, Fl_Color bg,
                   const Fl_Symbolic_Colors &colors,
                   Load when = Load::when_drawn,
                   const Fl_Widget *widget = nullptr);

  /**
    Makes the icon follow widget \p w: drawn in its labelcolor() (grey,
    as FLTK draws inactive labels, while the widget is inactive) instead
    of foreground(), and flattened onto its color(). Null stops following.
    The widget must outlive the icon or be unset first.
  */
  void widget(const Fl_Widget *w) { widget_ = w; }
  /** The widget followed, or null. */
  const Fl_Widget *widget() const { return widget_; }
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

  Within a theme, as the freedesktop look-up chooses: the first directory,
  in index.theme's order, whose size matches the size asked for (Fixed:
  Size; Scalable: MinSize to MaxSize; Threshold: Size ± Threshold, 2
  unless given; and the same Scale) and holds the name wins; without one,
  the directory closest to the size, the first listed on a tie. So a
  theme's hand-drawn 16 px PNG wins at 16 px over its scalable SVG when
  its directory is listed first. Within one directory SVG comes before PNG
  before XPM. The search stops at the first theme holding the name at any
  size. A name found nowhere is tried again without its last "-part"
  ("go-next-rtl", "go-next", "go"); one still not found gives null. A name
  that is not a plain file name (empty, with '/', with "..", starting with
  '.') is refused: nothing is opened for it.

  Hostile themes cost little: the inheritance chain is followed at most 64
  steps deep and over at most 256 themes, each base folder is listed once
  (an inherited name that names no folder costs nothing more), and a
  directory listed many times is read once.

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
class Fl_Icon_Theme : public Fl_Symbolic_Colors {
  mutable std::string name_;
  bool follows_;                    // made without a name
  mutable unsigned long seen_ = 0;  // Fl_Desktop::changes() then
  std::string search_path_;         // "" for the default one
  Fl_Color bgcolor_ = FL_BACKGROUND_COLOR;
  Fl_SVG_Image::Load load_ = Fl_SVG_Image::Load::when_drawn;
  mutable std::unique_ptr<Theme_Set> set_;

  const Theme_Set &set_for_lookup_() const;
  void follow_() const;
  Fl_Image *get_(const char *name, int size, int scale,
                 const Fl_Widget *w) const;

  Fl_Icon_Theme(const Fl_Icon_Theme &) = delete;
  Fl_Icon_Theme &operator=(const Fl_Icon_Theme &) = delete;

public:
  /**
    The theme whose folder is named \p name ("Adwaita", "Tango"), or with
    null the theme the desktop chooses: see environment_theme(). A theme
    made with null follows the desktop while Fl_Desktop::follow() is in
    force: after the desktop's icon theme changed, look-ups use the new
    one (images got before stay as they are).
  */
  explicit Fl_Icon_Theme(const char *name = nullptr);
  ~Fl_Icon_Theme();

  /** The theme's folder name. */
  const char *name() const;

  /**
    The theme the user chose, for programs that follow the desktop: the
    environment variable VANTREL_ICON_THEME when set to a theme's name;
    otherwise what the desktop says (Fl_Desktop::icon_theme(): the XDG
    desktop portal, then the XSETTINGS manager's Net/IconThemeName);
    otherwise gtk-icon-theme-name from GTK's settings.ini
    ($XDG_CONFIG_HOME/gtk-3.0/settings.ini, then each of $XDG_CONFIG_DIRS,
    /etc/xdg by default); otherwise "Adwaita" when installed, else
    "hicolor".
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
    Fl_SVG_Image (an Fl_Symbolic_Icon for symbolic names, made in the
    colours set here, see Fl_Symbolic_Colors) flattened onto bgcolor(), or an
    FLTK image for PNG and XPM files. The caller deletes it. \return null when
    no file is found, the name is refused or \p size or \p scale is not
    positive. A file found that is not a valid icon gives an empty image (the
    SVG placeholder, or an FLTK image whose fail() says why).
  */
  Fl_Image *get(const char *name, int size, int scale = 1) const;

  /**
    The same, for widget \p w: flattened onto its color(), and a symbolic
    icon follows the widget from the start (Fl_Symbolic_Icon::widget()),
    drawn in its labelcolor().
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
};

}  // namespace vantrel

using vantrel::Fl_Icon_Theme;
using vantrel::Fl_Symbolic_Colors;
using vantrel::Fl_Symbolic_Icon;

#endif  // vantrel_Fl_Icon_Theme_H
