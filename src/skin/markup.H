//
// The few attributes a skin keeps in its drawing's markup: the id of every
// element and the data-* attributes beside it. Internal to the library.
//

#ifndef vantrel_skin_markup_H
#define vantrel_skin_markup_H

#include <map>
#include <string>
#include <string_view>

namespace vantrel {

/// The attributes of one start tag, by name (entities left as written).
using Attributes = std::map<std::string, std::string>;

/// What a skin reads from its document's markup.
struct Markup {
  Attributes root;                          ///< the root element's attributes
  std::map<std::string, Attributes> by_id;  ///< every element with an id
  bool well_formed = false;  ///< the scan reached the end of the root
};

/// Scans SVG text for start tags and their attributes. Comments, processing
/// instructions, CDATA sections and the doctype are skipped; element content
/// is not read. Stops at the first malformed tag (well_formed stays false).
/// Keeps at most max_ids elements with an id, so a hostile file costs little.
Markup scan_markup(std::string_view text, size_t max_ids = 4096);

/// Up to max numbers separated by spaces or commas at the start of text;
/// returns how many were read (0 when text holds anything else).
int parse_numbers(const std::string &text, double *out, int max);

}  // namespace vantrel

#endif  // vantrel_skin_markup_H
