//
// Telling an SVG document from other text by its root element. Internal to
// the library.
//

#ifndef vantrel_document_root_H
#define vantrel_document_root_H

#include <string_view>

namespace vantrel {

/// What the start of a text says about its root element.
enum class Root {
  svg,         ///< the first element's local name is "svg"
  other,       ///< another first element, or text that is not XML
  incomplete,  ///< the text ends before its first element's name does
};

/// Looks for the first element of the XML text, past a UTF-8 byte order
/// mark, white space, the XML declaration, processing instructions,
/// comments and a document type declaration (internal subset included),
/// and tells whether its local name (after any namespace prefix) is "svg".
/// Anything else before the first element makes the text "other".
Root find_root(std::string_view text);

/// The size the root element's width and height attributes give, in
/// pixels, measured as a parsed document's intrinsic size is (see
/// Parsed): px, em, ex, in, cm, mm, pt, pc, and percentages of the
/// viewport side, units in any case; a missing, negative or unreadable
/// length counts as 100 %. False, leaving width and height alone, when the
/// text's root element is not svg, its start tag does not end within the
/// text, or a length holds what only a parse can read (a CSS comment or
/// escape, an entity or character reference, a number beyond single
/// precision).
bool root_extent(std::string_view text, double &width, double &height);

}  // namespace vantrel

#endif
