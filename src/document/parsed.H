//
// One document parsed by librsvg, and the arithmetic of its intrinsic size.
// Internal to the library.
//

#ifndef vantrel_document_parsed_H
#define vantrel_document_parsed_H

#include <cairo.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

typedef struct _RsvgHandle RsvgHandle;

namespace vantrel {

/// Side in pixels of the viewport that percentage lengths (and a missing
/// width or height) of the root element are taken of.
constexpr double viewport_side = 450.0;
/// Resolution that absolute units are converted at.
constexpr double pixels_per_inch = 100.0;
/// Font size, in pixels, that em and ex lengths of the root element are
/// taken of.
constexpr double default_font_px = 12.0;

/// A size in pixels, exact (not rounded).
struct Extent {
  double width = 0;
  double height = 0;
};

/// Converts an intrinsic length to whole pixels: add 0.5 and truncate,
/// clamped to the int range, 0 for a value that is not finite.
int round_size(double px);

/// A parsed document, ready to draw: the whole document, or one element of
/// it on its own, under an optional user stylesheet.
class Parsed {
  RsvgHandle *handle_;
  std::string element_;  // "#id", or empty for the whole document
  Extent extent_;
  // One librsvg handle draws on one thread at a time; images rendered on
  // worker threads may share it with the program's own.
  mutable std::mutex drawing_;

  Parsed(RsvgHandle *handle, std::string element, Extent extent);
  Parsed(const Parsed &) = delete;
  Parsed &operator=(const Parsed &) = delete;

public:
  /// Parses exactly len bytes at text as one complete document, applies
  /// css (a user stylesheet: its rules beat the document's presentation
  /// attributes) and selects the element with the id element (empty: the
  /// whole document). Nothing outside the buffer is ever loaded, and
  /// gzip-compressed bytes are never inflated. Null when the text does not
  /// parse or the element does not exist.
  static std::unique_ptr<Parsed> parse(const char *text, size_t len,
                                       const std::string &css,
                                       const std::string &element);
  ~Parsed();

  /// The exact intrinsic size: the root element's width and height, or
  /// the element's logical box.
  Extent extent() const { return extent_; }

  /// Draws the document (or the element) in its own user space, at its
  /// exact intrinsic size, through cr with whatever transform cr carries.
  /// False when drawing fails or leaves cr in an error state.
  bool draw(cairo_t *cr) const;

  /// The logical box of the element with the id id (no "#") of the
  /// document, laid out on its own; false when there is none or its box is
  /// not finite.
  bool element_extent(const std::string &id, Extent &box) const;

  /// Draws the element with the id id on its own, in its own units (its
  /// logical box, box, from 0, 0), through cr with whatever transform and
  /// clip cr carries. False when drawing fails.
  bool draw_element(cairo_t *cr, const std::string &id, Extent box) const;

  /// How many documents have been parsed in this process, successfully or
  /// not (for tests of sharing and caching).
  static unsigned long parse_count();
};

}  // namespace vantrel

#endif
