//
// Fl_SVG_Skin: FLTK's box types, and symbols, drawn from an SVG drawing.
//

#ifndef vantrel_Fl_SVG_Skin_H
#define vantrel_Fl_SVG_Skin_H

#include <FL/Enumerations.H>

#include <stddef.h>

#include <map>
#include <memory>
#include <string>

namespace vantrel {

class Skin_Sheet;
struct Natural_Render;
struct Box_Key;
struct Slice_Edges;

/**
  A look for a whole FLTK program: FLTK's box types (and some symbols)
  drawn from one SVG drawing, its "skin".

  The drawing holds one element per box type, found by its id:
  `up-box`, `down-box`, `up-frame`, `down-frame`, `thin-up-box`,
  `thin-down-box`, `thin-up-frame`, `thin-down-frame`, `engraved-box`,
  `embossed-box`, `engraved-frame`, `embossed-frame`, `border-box`,
  `border-frame`, `shadow-box`, `shadow-frame`, `rounded-box`,
  `rshadow-box`, `rounded-frame`, `rflat-box`, `round-up-box`,
  `round-down-box`, `oval-box`, `oshadow-box`, `oval-frame`, `oflat-box`
  and `flat-box` (used only with flat_box(true)). Each element is drawn on
  its own, its box stretched to the widget's box by nine slices: the
  attribute `data-slice="left top right bottom"` (or one number for all
  four) gives the borders, in the drawing's units, that keep their size
  (corners keep both, edges stretch along themselves, the centre both
  ways), so a 40 × 20 and a 400 × 20 button have the same corners. One
  unit of the drawing is one of FLTK's units. `data-inset="dx dy dw dh"`
  gives the room FLTK leaves for the box around a widget's contents
  (Fl::box_dx() and the others; FLTK's own values when missing).

  The colour FLTK draws a box in (a widget's color(), selection_color()
  while pressed, dimmed by FLTK while inactive) reaches the drawing as the
  CSS `color`: shapes filled or stroked with `currentColor` follow it, and
  shades drawn over it in translucent black or white follow along.

  Elements with an id `symbol-NAME` become FLTK symbols (`@NAME` in a
  label, fl_draw_symbol()) while the skin is applied, drawn in the label's
  colour and turned as FLTK turns symbols. A name FLTK already defines
  (`menu`, `->`, `search`, ...) is never taken over: such an element
  fails, and FLTK's symbol stays.

  The root element may give the program's colours: `data-background`,
  `data-background2`, `data-foreground`, `data-selection` (`#rrggbb`),
  set with Fl::background(), Fl::background2(), Fl::foreground() and
  FL_SELECTION_COLOR by apply(); and what FLTK draws in code:
  `data-ramp="#bottom #top"` (FLTK's grey ramp, in which it draws tracks,
  grooves, shadows and the return arrow), `data-tooltip="#background
  #text"` (Fl_Tooltip's colours) and `data-map-basic-colors="true"` (a dark
  skin's mapping of FLTK's basic colours, FL_BLACK to the text colour,
  FL_WHITE to the field colour, the others turned over alike, so that text
  a program writes in them stays readable). apply() also gives menus a
  highlight in the selection colour, fl_message()'s icon the field colour,
  the schemes' box types (FL_PLASTIC_UP_BOX and the others) the skin's
  element for the plain type, a window's own box the parent's colour under
  its corners, and a raised bar across a window square ends at its edges.

  Boxes are drawn at device pixels (on FLTK 1.4's scaled screens too),
  with soft edges that keep their alpha so FLTK blends them over what lies
  below. Each element is rendered once per colour and scale, its pieces at
  their natural size; a box of any size is stretched from that render (the
  corners copied, edges and centre stretched along their axes), so a new
  size costs no render. An element whose slices change along the axis they
  stretch along (an oval, a curve that crosses a slice line), where
  stretching would not match a render at the size, is rendered at each new
  size instead. Small boxes are kept whole in the box cache
  (box_cache_budget()): redrawing a window renders and stretches nothing
  again; large ones are made at each draw, so resizing a window never
  pushes out the small.

  A skin holds wherever apply() was called: when FLTK replaces a box type
  the skin draws (Fl::scheme(), and the first Fl_Window::show(argc, argv),
  which loads the scheme), the skin takes it back before the next draw, and
  restore() gives back what FLTK set last.

  A skin that fails to load, or an element that fails (missing, not
  drawable, absurd insets), leaves FLTK's own box for what failed; fail()
  tells. Nothing is printed or thrown.
*/
class Fl_SVG_Skin {
public:
  /** The skins compiled into the library. */
  enum class Builtin {
    light,  ///< light grey surfaces, white fields, a blue selection
    dark,   ///< dark grey surfaces and fields, light text, a blue selection
    light_contrast,  ///< the light skin at high contrast: black text and
                     ///< outlines
    dark_contrast,  ///< the dark skin at high contrast: white text and outlines
  };

private:
  struct box_;
  std::unique_ptr<Skin_Sheet> sheet_;
  std::map<int, box_> boxes_;  // by box type, as box() and the skin set them
  std::map<int, box_> drawn_;  // by box type, as the last apply() set them
  std::map<std::string, int> elements_;  // numbers of elements, for the cache
  unsigned long serial_;  // names this skin's rasters in the cache
  int fail_;
  bool flat_box_;

  void load_(const char *bytes, size_t len);
  bool define_(int type, const std::string &id);
  int element_(const std::string &id);
  void draw_box_(int type, int x, int y, int w, int h, Fl_Color c);
  bool draw_(const box_ &b, unsigned rgb, int x, int y, int w, int h);
  bool draw_banded_(const Natural_Render &natural, const Slice_Edges &to, int x,
                    int y, int w, int h);
  bool draw_tiled_(const Box_Key &natural_key, const Natural_Render &natural,
                   const Slice_Edges &to, int x, int y, int w, int h);
  void draw_symbol_(int slot, Fl_Color c);
  void register_symbols_();
  void set_boxes_();
  void set_colors_();
  // Reaches draw_box_() and draw_symbol_() from FLTK's function tables.
  friend struct Skin_Access;

  Fl_SVG_Skin(const Fl_SVG_Skin &) = delete;
  Fl_SVG_Skin &operator=(const Fl_SVG_Skin &) = delete;

public:
  /** One of the skins compiled into the library. */
  explicit Fl_SVG_Skin(Builtin which);
  /** A skin from an SVG file, plain or gzip/zlib-compressed. fail() is
      Fl_Image::ERR_FILE_ACCESS when it cannot be read. */
  explicit Fl_SVG_Skin(const char *filename);
  /** A skin from \p len bytes of SVG at \p bits (plain or compressed); the
      bytes are copied. */
  Fl_SVG_Skin(const char *bits, size_t len);
  /** Restores FLTK's own boxes first when this skin is applied. */
  ~Fl_SVG_Skin();

  /**
    0 when every element the skin names loaded; Fl_Image::ERR_FILE_ACCESS
    for a file that cannot be read; Fl_Image::ERR_FORMAT for bytes that are
    not a well-formed SVG drawing (the skin then draws nothing) or when some
    element failed (missing for a box asked for with box(), not drawable,
    insets that do not fit its box): those box types keep FLTK's own
    drawing, the others are drawn by the skin.
  */
  int fail() const { return fail_; }

  /** Whether the skin draws box type \p t (when applied). */
  bool draws(Fl_Boxtype t) const;

  /**
    Makes element \p id draw box type \p t: a free slot the program chooses
    (FL_FREE_BOXTYPE and after) or a standard type drawn otherwise.
    \return 0, or -1 when the element is missing or fails (then fail() is
            ERR_FORMAT and the box type is left as it is).
    Takes effect at the next apply(): until then an applied skin draws as
    before, at every size.
  */
  int box(Fl_Boxtype t, const char *id);

  /** Whether the skin also draws FL_FLAT_BOX (from its `flat-box`
      element); off by default, so that plain backgrounds stay plain. Takes
      effect at the next apply(). */
  void flat_box(bool on) { flat_box_ = on; }
  /** Whether the skin draws FL_FLAT_BOX. */
  bool flat_box() const { return flat_box_; }

  /**
    Makes the skin draw FLTK's box types, symbols and colours in the whole
    program, after restoring any skin applied before, and redraws every
    window. What FLTK had (its box functions and their insets, its colour
    map) is saved first, for restore(). Fl::scheme() changed afterwards
    replaces some boxes with the scheme's own.
  */
  void apply();

  /** Puts back FLTK's boxes, insets and colours as they were before the
      first apply(), and redraws every window. Does nothing when no skin
      is applied. */
  static void restore();

  /** The skin applied now, or null. */
  static Fl_SVG_Skin *applied();

  /** Sets the budget of the box cache, process-wide, in bytes: the memory
      kept for rendered elements, small boxes and symbols (16 MiB unless
      set; 0 keeps none). */
  static void box_cache_budget(size_t bytes);
  /** The budget of the box cache. */
  static size_t box_cache_budget();
  /** The bytes the box cache holds now. */
  static size_t box_cache_used();
  /** The old name of box_cache_budget(size_t). */
  static void cache_budget(size_t bytes) { box_cache_budget(bytes); }
  /** The old name of box_cache_budget(). */
  static size_t cache_budget() { return box_cache_budget(); }
  /** The old name of box_cache_used(). */
  static size_t cache_used() { return box_cache_used(); }
  /** How many renders of elements and symbols have been made since the
      program started: one per element, colour and scale at its natural
      size (new sizes are stretched from it), and one per size of an
      element that does not stretch. */
  static unsigned long renders();
};

}  // namespace vantrel

#endif  // vantrel_Fl_SVG_Skin_H
