//
// Fl_SVG_Image: an FLTK RGB image rendered from an SVG document.
//

#ifndef vantrel_Fl_SVG_Image_H
#define vantrel_Fl_SVG_Image_H

#include <FL/Fl_Image.H>

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class Document;
class Image_Effects;
class Image_Label;
class Image_Raster;
class Pending_Load;
class Raster;
class Raster_Cache_Link;
struct Loaded;
struct Raster_Look;

/**
  An FLTK RGB image whose pixels come from an SVG document.

  The document is read from a file or a memory buffer, plain or wrapped in
  gzip or zlib compression, parsed once and kept in parsed form. Each time
  the image is drawn at a size, or onto a background colour, other than the
  last one, it is rasterised afresh with cairo at exactly that size;
  otherwise the kept raster is drawn again.

  The raster has four bytes per pixel (R, G, B, A). By default (see
  flatten()) partly transparent pixels are flattened onto the background
  colour set with bgcolor() and become opaque; fully transparent pixels
  stay transparent, so every alpha byte is 0 or 255 and hit() tells
  exactly whether a point lies on the drawing. With flatten(false) they
  keep their alpha and FLTK blends them with whatever lies behind.

  A document that cannot be loaded gives an empty image, which draws FLTK's
  empty-image placeholder. Nothing is ever printed, logged or thrown.

  The image is not copyable as an object; copy() makes a new image of the
  same document. Whoever creates an image deletes it.

  The class is vantrel::Fl_SVG_Image. With FLTK 1.3 it is also the global
  Fl_SVG_Image; FLTK 1.4's images library has a class of that name, which
  the global name stays.
*/
class Fl_SVG_Image : public Fl_RGB_Image {
  // The document, shared with copies and with every image made from the
  // same bytes; null when the image is empty.
  std::shared_ptr<const vantrel::Document> document_;
  // What the image still has to do before it holds its document (see
  // Load): a file loaded when first drawn, or one whose size the raster
  // cache knows, or an isolated document that found no helper; null when
  // nothing waits.
  std::unique_ptr<vantrel::Pending_Load> pending_;
  // The pixels array points at, finished for drawing; null before the
  // first render.
  std::unique_ptr<vantrel::Image_Raster> raster_;
  // color_average() and desaturate(), in the order they were called,
  // applied again after every render; null when there are none.
  std::unique_ptr<vantrel::Image_Effects> effects_;
  // The image's link to the raster cache (see raster_cache()).
  std::unique_ptr<vantrel::Raster_Cache_Link> cache_;
  int pt_width_;      // intrinsic width in whole pixels
  int pt_height_;     // intrinsic height in whole pixels
  Fl_Color bgcolor_;  // colour partly transparent pixels are flattened onto
  bool flatten_;      // partly transparent pixels are flattened when drawn
  bool isolated_;     // documents are parsed and rendered in a helper

  // Face slots of Fl_SVG_Button holding this image, so that an image shared
  // between faces and buttons is deleted exactly once. Plain users of the
  // image never see it.
  friend class Fl_SVG_Button;
  int holders_ = 0;

  // Set while FLTK's image label type draws this image: draw() then shows
  // the image at its own size in the label's box.
  friend class vantrel::Image_Label;
  bool in_label_ = false;

  void init_(Fl_Color c);
  void load_file_cached_(const char *filename);
  void take_(vantrel::Loaded loaded);
  void finish_load_(int DW, int DH);
  void install_(std::shared_ptr<const vantrel::Document> doc);
  void restyle_(const Fl_SVG_Image &source);
  bool render_as_(int WP, int HP, bool flat);
  bool serves_(int WP, int HP, bool flat, unsigned rgb) const;
  vantrel::Raster_Look look_at_(int WP, int HP, bool flat, unsigned rgb) const;
  bool from_cache_(int WP, int HP, bool flat);
  void adopt_(std::unique_ptr<vantrel::Raster> raster, bool flat);
  void keep_(std::unique_ptr<vantrel::Image_Raster> raster);
  void release_raster_();
  void units_(int W, int H);
  void effects_changed_();

  Fl_SVG_Image(const Fl_SVG_Image &from, int W, int H);
  Fl_SVG_Image(const Fl_SVG_Image &) = delete;
  Fl_SVG_Image &operator=(const Fl_SVG_Image &) = delete;

protected:
  /**
    Inflates \p size bytes at \p in, a complete zlib or gzip stream (only
    the first gzip member is read).
    \return a new NUL-terminated buffer holding the inflated bytes, to be
            released with delete[], or null when \p in is not a complete
            zlib or gzip stream, when it inflates to more than
            max_inflated_size bytes, or when memory runs out.
  */
  static char *decompGZ(const char *in, size_t size);

  /**
    The most bytes decompGZ() inflates a stream to (128 MiB). A stream that
    would inflate to more, such as a "zip bomb" of a few megabytes that
    expands to gigabytes, is refused like one that does not inflate. Past
    16 MiB of output the rest of a stream is measured before any more of it
    is kept, so refusing one costs no more memory than that. The exception
    is a gzip stream that declares at its end an inflated size within this
    limit: that many bytes are inflated straight into one buffer first, so
    a stream that lies about its size can cost up to this much memory
    before it is refused.
  */
  static constexpr size_t max_inflated_size = size_t(128) << 20;

  /**
    \internal
    Makes sure the raster holds the document rendered at \p WP × \p HP and
    flattened onto bgcolor() when flatten() is set: everything draw() does
    before handing the raster to Fl_RGB_Image::draw(). Renders only when
    the size, the setting or the background colour's value differs from
    the kept raster's.
    \return true when the raster is ready to draw, false when there is
            nothing to draw (no document, a size that is not positive, or a
            failed allocation or render).
  */
  bool render_(int WP, int HP);

  /**
    The user stylesheet and background colour the image's pixels are to be
    made with now, for a subclass whose look follows colours looked up at
    that moment (Fl_Symbolic_Icon). Asked wherever pixels are made (draw(),
    render_(), copy(), colour effects, element()) and by rendered(); what
    differs from stylesheet() and bgcolor() is set first.
    \return false (as here) to keep stylesheet() and bgcolor() as set.
  */
  virtual bool look_(std::string &css, Fl_Color &bg) const {
    (void)css;
    (void)bg;
    return false;
  }

public:
  /**
    Builds the image from \p len bytes at \p bits: SVG text, or the same text
    compressed with a gzip or zlib wrapper. The buffer is not kept.
    \param bits,len the document's bytes, which need not end with a NUL.
    \param W,H size in pixels to show the image at; 0 takes that dimension
               from the document's intrinsic size.
    \param c   background colour that partly transparent pixels are
               flattened onto.

    On failure the image is empty: w() and h() are \p W and \p H,
    pt_width() and pt_height() are 0, d() is 0 and fail() returns
    Fl_Image::ERR_FORMAT.

    There are no default arguments, so that a memory buffer and a file name
    can never be mistaken for each other.
  */
  Fl_SVG_Image(const char *bits, size_t len, int W, int H, Fl_Color c);

  /**
    Builds the image from the whole contents of the file \p filename, plain
    or gzip/zlib compressed. Parameters and failure as for the memory
    constructor, except that fail() returns Fl_Image::ERR_FILE_ACCESS when
    the file is missing, is not a regular file or cannot be read.
  */
  Fl_SVG_Image(const char *filename, int W, int H, Fl_Color c);

  /** When the file constructor reads and parses its document. */
  enum class Load {
    now,         ///< at once, as the constructor without this argument
    when_drawn,  ///< when the image is first drawn, copied or rendered
    /// as when_drawn, but a draw into a window (of any kind: plain,
    /// double-buffered, overlay, a subwindow) hands the work to worker
    /// threads (one per processor) and draws nothing; once the pixels are
    /// ready the window is redrawn where the image was drawn, and shows
    /// them. Everything else that needs the document (a draw offscreen,
    /// copy(), element()) loads it at once, as when_drawn does. Isolated
    /// images load as when_drawn. A document whose load and first render
    /// take more than isolation_time_limit() of processor time (or, its
    /// thread starved or blocked, four times that in all) gives the empty
    /// image
    /// (fail() is Fl_Image::ERR_FORMAT) and is not loaded again (by a
    /// worker or by anything above) while that limit stays: librsvg cannot
    /// be stopped, so its worker is left to finish alone, a new one takes
    /// its place however many documents are slow, and the program's exit does
    /// not wait for it. A draw into a window never waits for a load: while
    /// every worker is busy, the image waits for one.
    in_background,
  };

  /**
    Builds the image from the file \p filename, as the constructor above,
    but with Load::when_drawn reads and parses nothing yet: the file is
    read, parsed (through the shared parse cache, isolated when isolation
    was on at construction) and given the stylesheet set meanwhile when the
    image is first drawn, copied or rendered, or an element is chosen. A
    window of hundreds of such images parses only the ones it draws; with
    Load::in_background a window's first paint spreads that work over every
    processor and shows each image as soon as it is ready.

    Until then w() × h() is \p W × \p H, d() is 4, fail() is 0,
    has_document() is true and pt_width(), pt_height() are read from the
    file's root element when asked (no parse). A file that
    then fails gives the empty image, as the constructor above would have
    (drawn as the placeholder, fail() telling why). \p W and \p H must
    both be positive for the load to wait: otherwise the size has to come
    from the document, which is loaded at once.
  */
  Fl_SVG_Image(const char *filename, int W, int H, Fl_Color c, Load when);

  /** Releases the parsed document and the raster. */
  virtual ~Fl_SVG_Image();

  /**
    The document's intrinsic width in whole pixels (0 if none parsed). For
    a document whose load waits (see Load), the width the root element of
    the file's first 16 KiB gives, read without parsing (0 for a
    compressed file or one whose root element is not svg).
  */
  int pt_width() const;
  /** The document's intrinsic height in whole pixels, as pt_width(). */
  int pt_height() const;

  /**
    Sets the size the image is shown at; the next draw renders at that size.
    A raster of another size is released, so that nothing reads a raster
    whose size no longer matches w() × h().
  */
  void size(int W, int H);

  /** Sets the colour partly transparent pixels are flattened onto; the
      next draw renders again if its R, G, B value differs from the one
      the current raster was flattened onto. A change of the colour's
      value (Fl::background(), Fl::set_color()) counts the same way. */
  void bgcolor(Fl_Color c) { bgcolor_ = c; }
  /** The colour partly transparent pixels are flattened onto. */
  Fl_Color bgcolor() const { return bgcolor_; }

  /**
    Sets whether partly transparent pixels are flattened onto bgcolor()
    (true, the default) or keep their alpha (false): then R, G, B are the
    straight colour (cairo's premultiplied bytes times 255 / A, rounded to
    the nearest) and A is as rendered, so that FLTK blends the edges with
    whatever lies behind the image: a gradient, a selection colour, a
    dark theme. FLTK 1.4, and FLTK 1.3 on X11 with XRender, blend such
    images; FLTK 1.3 without XRender draws them through a 1-bit mask,
    which gives a jagged edge: there flattened images look better.
    hit() compares the alpha with its threshold either way. Copies,
    colour effects, stylesheet() and element() keep the setting. The next
    draw renders again when the setting changes.
  */
  void flatten(bool on) { flatten_ = on; }
  /** Whether partly transparent pixels are flattened onto bgcolor(). */
  bool flatten() const { return flatten_; }

  /** Releases the document and the raster; the image becomes empty.
      w(), h(), pt_width() and pt_height() are kept. Safe to call twice. */
  void destroy();

  /**
    Replaces the document with the one in \p len bytes at \p data (plain or
    compressed), without a stylesheet or element. w() and h() are filled
    in from the intrinsic size where 0.
    \return 0 on success, -1 on failure, which leaves the image empty (with
            fail() returning Fl_Image::ERR_FORMAT, as a failed constructor).
  */
  int svgdata(const char *data, size_t len);

  /** Whether the image holds a document (false for an empty image; true
      for a document whose load waits until it is drawn). */
  bool has_document() const;

  /**
    Whether the image holds a raster of w() × h() that drawing at its own
    size would show without rendering again: flattened onto the present
    value of bgcolor(), or not flattened when flatten() is false.
  */
  bool rendered() const;

  /**
    A new image of the same document, sharing its parsed form (no second
    parse), with the same background colour, flatten() setting, colour
    effects, stylesheet and element, already rendered at \p W × \p H. A
    copy of an empty image is an empty image of that size. The copy is
    independent of this image and may outlive it; the caller deletes it.

    The copy's pixels are not flattened until it is drawn: whoever reads
    them through data() (a window keeps copies of its icons and hands
    them to the window manager) cannot be known to draw them onto
    bgcolor(), so partly transparent pixels keep their alpha. Drawing a
    copy whose flatten() is set flattens them in place, without a second
    render.
  */
#if FL_API_VERSION >= 10400
  Fl_Image *copy(int W, int H) const override;
  /** copy(w(), h()). */
  Fl_Image *copy() const { return copy(w(), h()); }
#else
  Fl_Image *copy(int W, int H) override;
  /** copy(w(), h()). */
  Fl_Image *copy() { return copy(w(), h()); }
#endif

  /**
    Blends the image with colour \p c, by \p i (0 gives \p c, 1 the image
    unchanged), as Fl_RGB_Image does. The effect is remembered and applied
    again, in the order effects were added, after every render. inactive()
    calls this.
  */
  void color_average(Fl_Color c, float i) override;
  /**
    Turns the image grey, as Fl_RGB_Image does, remembered like
    color_average(). The raster keeps four bytes per pixel (d() stays 4),
    so hit() still follows the drawing.
  */
  void desaturate() override;

  /**
    Sets a user stylesheet, applied over the document's own styles: its
    rules beat presentation attributes, and `svg { color: ... }` sets
    `currentColor`. Null or "" removes it. The next draw renders afresh;
    copies made afterwards carry it. Text that is not CSS changes nothing.
    \return 0, or -1 when the image has no document.
  */
  int stylesheet(const char *css);
  /** The user stylesheet, or null when there is none. */
  const char *stylesheet() const;

  /**
    Shows only the element with the id \p id (without '#'), drawn on its
    own: pt_width() × pt_height(), and w() × h(), become the element's box,
    which drawing stretches to the draw size. Null returns to the whole
    document and its size.
    \return 0, or -1 (nothing changed) when the id is unknown, the element
            has an empty box (nothing to show), or the image has no
            document.
  */
  int element(const char *id);
  /** The id of the element shown, or null for the whole document. */
  const char *element() const;

  /**
    Sets the parse cache's budget: the memory, in bytes, for parsed
    documents kept between renders, process-wide. Documents least recently
    drawn are dropped first and parsed again from their text when next
    drawn at a new size or colour. 0 keeps none.
  */
  static void parse_cache_budget(size_t bytes);
  /** The parse cache's budget (12 MiB unless set). */
  static size_t parse_cache_budget();
  /** The old name of parse_cache_budget(size_t). */
  static void cache_budget(size_t bytes) { parse_cache_budget(bytes); }
  /** The old name of parse_cache_budget(). */
  static size_t cache_budget() { return parse_cache_budget(); }

  /**
    Turns isolation on or off for images created (or given a document
    with svgdata()) from now on: an isolated image parses and renders its
    document in a helper process, so that a document that crashes or hangs
    librsvg cannot take the program down; it gives an empty image instead.
    Off by default, unless the environment variable VANTREL_ISOLATION is 1.

    Turning it on starts the helper, `vantrel-render`, if none runs, and
    waits until it has closed its sandbox around itself (some 60 to 80 ms).
    When no helper can be found or started (or the library was built
    without isolation, CMake option VANTREL_ISOLATION off, as on systems
    other than Linux), isolation stays off: images are not isolated, and
    the program can tell from the result. With VANTREL_ISOLATION=1 in the
    environment it stays on instead: images are isolated and empty (until
    a helper can be had), never rendered in process. A call also lets
    isolated images start helpers again after too many were lost in a row.
    \return whether a helper is ready: isolation is on and images render.
  */
  static bool isolation(bool on);
  /** Whether new images are isolated. */
  static bool isolation();
  /** Whether this image's document lives in a helper process. */
  bool isolated() const { return isolated_; }

  /**
    Sets the limits of isolated images, process-wide: the longest one
    load or render may take in the helper, in \p seconds (5 unless set;
    it also bounds a load in the background, see Load::in_background),
    and the memory the helper may allocate, in \p bytes (1 GiB unless
    set; the rasters it renders into are the program's and do not count).
    A document that overruns either gives an empty image, like one that
    crashes the helper, and is not sent to a helper again. A value of 0
    or less leaves that limit as it is; seconds beyond a day are ignored.
    A new memory limit replaces a running helper. A change of either
    forgets which documents failed, so they are tried again.
  */
  static void isolation_limits(double seconds, size_t bytes);
  /** The longest one isolated load or render may take, in seconds. */
  static double isolation_time_limit();
  /** The memory the helper may allocate, in bytes. */
  static size_t isolation_memory_limit();

  /**
    Tells isolated images where the helper program `vantrel-render` is,
    ahead of every other place but the environment variable
    VANTREL_RENDER_HELPER (see [Isolation](../docs/manual/isolation.md)).
    Programs built with Vantrel's CMake package or with vantrel.pc call it
    before main() with the installed helper's path, through the end of this
    header. Null forgets the path.
  */
  static void isolation_helper(const char *path);

  /**
    Sets the most pixels one render may have, process-wide, in process and
    isolated alike. A larger render is refused before any memory is taken,
    as a failed render is: the image draws the empty-image placeholder and
    copy() gives an image without pixels. 0 refuses every render.
  */
  static void max_pixels(size_t pixels);
  /** The most pixels one render may have: 64 Mi (8192 × 8192, a 256 MiB
      raster) unless set. */
  static size_t max_pixels();

  /**
    Turns the raster cache on or off, process-wide. While it is
    on, finished rasters (rendered, flattened or not, with the colour
    effects applied) are kept in files in `$XDG_CACHE_HOME/vantrel/`
    (`~/.cache/vantrel/` when XDG_CACHE_HOME is unset), and an image drawn
    at a size, background colour, stylesheet, element and effects it was
    drawn with before, in this or an earlier run, takes its pixels from
    there: byte for byte those of a fresh render, without reading, parsing
    or rendering its document. A document from a file is known by the
    file's path, device, inode, size and modification and change times; one
    from memory by a digest of its text. An image of a file the cache
    knows is built without reading the file (its document is read and
    parsed when something needs it: a draw the cache cannot serve,
    element(), a stylesheet the cache has no pixels for).

    What it keeps is what makes a program start fast: every icon-sized
    raster (at most 128 × 128 device pixels), and of a larger image only
    the first two sizes it is drawn at in a run (its size at start-up, and
    a first resize by the window manager or a second window), so that a
    window resized through many sizes stores no more. Past the budget (see
    raster_cache_budget()) larger entries go before icon-sized ones, the
    least recently used first within each.

    On unless set, or unless the environment variable VANTREL_RASTER_CACHE
    is 0. A folder that cannot be made or written is no cache; damaged or
    foreign files there are ignored and replaced, at the cost of a look at
    their length and header.
  */
  static void raster_cache(bool on);
  /** Whether the raster cache is on. */
  static bool raster_cache();
  /**
    Sets the raster cache's budget: the most bytes its files may take (each
    counted in whole 4 KiB blocks), 64 MiB unless set; storing past it
    removes larger entries before icon-sized ones, the least recently used
    first.
  */
  static void raster_cache_budget(size_t bytes);
  /** The raster cache's budget: the most bytes its files may take. */
  static size_t raster_cache_budget();
  /** The old name of raster_cache_budget(size_t). */
  static void raster_cache_size(size_t bytes) { raster_cache_budget(bytes); }
  /** The old name of raster_cache_budget(). */
  static size_t raster_cache_size() { return raster_cache_budget(); }
  /**
    Sets whether this image reads and writes the raster cache (true unless
    set), while the cache is on. Copies carry the setting.
  */
  void raster_cached(bool on);
  /** Whether this image uses the raster cache while it is on. */
  bool raster_cached() const;

  /**
    Renders the document at \p WP × \p HP (reusing the kept raster when the
    size and background colour are unchanged) and draws it with its top
    left corner at (\p XP, \p YP); \p cx, \p cy offset into the image.
    Draws nothing when \p WP or \p HP is not positive, and the empty-image
    placeholder when there is no document or rendering fails.

    With FLTK 1.4 on a screen scaled by s (Fl::screen_scale(),
    FLTK_SCALING_FACTOR), the document is rendered at round(\p WP × s) ×
    round(\p HP × s) pixels, which fill \p WP × \p HP of FLTK's units at the
    screen's resolution: w() and h() (and hit()'s coordinates) stay in
    units, data_w() and data_h() are the raster's size in pixels.

    In a label (an image label of a widget or menu item, see label(), or
    the image of an Fl_Multi_Label), FLTK passes the label's box and the
    offsets of its alignment instead: there the image is drawn at its own
    size, w() × h(), aligned and clipped as FLTK draws any image label.
  */
  void draw(int XP, int YP, int WP, int HP, int cx = 0, int cy = 0) override;

  /**
    Makes the image the label of widget \p w, as Fl_RGB_Image does (the
    widget's image()). Creating an image, drawing one and these calls set
    FLTK's image label type (_FL_IMAGE_LABEL) to one that draws an
    Fl_SVG_Image at its own size and any other image as FLTK does.
  */
  void label(Fl_Widget *w) override;
  /** Makes the image the label of menu item \p m, as Fl_RGB_Image does;
      see label(Fl_Widget*). */
  void label(Fl_Menu_Item *m) override;
  /** Draws the image at its own size, w() × h(). */
  void draw(int X, int Y) { draw(X, Y, w(), h(), 0, 0); }

  /**
    Whether the point (\p at_x, \p at_y) of the drawing, in w() × h()
    units from the top left, has an alpha above \p thresh in the current
    raster (on a scaled screen, the raster's pixel under the unit's
    centre). False outside the image and before the first render.
  */
  bool hit(int at_x, int at_y, int thresh);
};

/**
  Lets Fl_Shared_Image load SVG documents, so that FLTK's own image users
  (Fl_Shared_Image::get(), file chooser previews, `<img>` in Fl_Help_View)
  show them. A file is taken for SVG by its contents, whatever its name: an
  XML document whose root element is `svg`, plain or gzip/zlib-compressed.
  It comes back as an Fl_SVG_Image rendered at its intrinsic size and not
  flattened (flatten() is false), since the page, preview or widget it is
  drawn on may have any colour; Fl_Shared_Image::get(name, W, H) renders it
  afresh at W x H. Other files are left to the other handlers. Works before or
  after fl_register_images(): the library's handler is tried before the
  others, so on FLTK 1.4, whose images library loads SVG too, SVG files
  come from this library whichever was registered first. Calling it again
  does nothing.
*/
void fl_register_svg_images();

}  // namespace vantrel

// The global names. FLTK 1.4 has a class Fl_SVG_Image of its own (declared
// by <FL/Fl_Image.H>): there the library's is vantrel::Fl_SVG_Image.
#if FL_MAJOR_VERSION == 1 && FL_MINOR_VERSION < 4
using vantrel::Fl_SVG_Image;
#endif
using vantrel::fl_register_svg_images;

// A program compiled with the installed helper's path (Vantrel's CMake
// package defines VANTREL_RENDER_HELPER_PATH as a string, vantrel.pc
// defines VANTREL_RENDER_HELPER_DIR as the bare path of its directory)
// registers it before main(), once per program.
#if defined(VANTREL_RENDER_HELPER_PATH) || defined(VANTREL_RENDER_HELPER_DIR)
namespace vantrel {
namespace installed {
#if defined(VANTREL_RENDER_HELPER_PATH)
inline const char *helper_path() { return VANTREL_RENDER_HELPER_PATH; }
#else
// The bare path, spelled as it was written: names that are macros in GNU
// modes (linux, unix) are not expanded in it.
#define VANTREL_STRING_2_(...) #__VA_ARGS__
#define VANTREL_STRING_(...) VANTREL_STRING_2_(__VA_ARGS__)
#pragma push_macro("linux")
#pragma push_macro("unix")
#undef linux
#undef unix
inline const char *helper_path() {
  return VANTREL_STRING_(VANTREL_RENDER_HELPER_DIR) "/vantrel-render";
}
#pragma pop_macro("linux")
#pragma pop_macro("unix")
#undef VANTREL_STRING_
#undef VANTREL_STRING_2_
#endif
inline const bool helper_registered =
    (Fl_SVG_Image::isolation_helper(helper_path()), true);
}  // namespace installed
}  // namespace vantrel
#endif

#endif  // vantrel_Fl_SVG_Image_H
