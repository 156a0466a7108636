//
// The parse cache: the process-wide cache of parsed documents, within
// Fl_SVG_Image::parse_cache_budget(). Internal to the library.
//

#ifndef vantrel_document_parsed_cache_H
#define vantrel_document_parsed_cache_H

#include "parsed.H"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vantrel {

class Document;

/// Parsed documents kept between renders, least recently used first out,
/// within a budget of bytes. A document whose parsed form was dropped
/// parses its text again when it next renders.
class Parsed_Cache {
  struct Entry {
    const Document *owner;
    std::shared_ptr<const Parsed> parsed;
    size_t cost;
  };
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<const Document *, std::list<Entry>::iterator> index_;
  size_t budget_;
  size_t used_ = 0;

  void trim_();  // drops the least recently used entries over the budget

public:
  /// The default budget: 12 MiB, some forty full-colour icons' parses (a
  /// Tango icon's costs about 280 KiB) or a thousand symbolic ones'.
  static constexpr size_t default_budget = size_t(12) << 20;

  explicit Parsed_Cache(size_t budget = default_budget) : budget_(budget) {}

  /// The cache every document of this process uses.
  static Parsed_Cache &shared();

  /// The parsed form kept for owner, now the most recently used; null when
  /// none is kept.
  std::shared_ptr<const Parsed> find(const Document *owner);
  /// Keeps parsed for owner, costing cost bytes, and drops the least
  /// recently used entries until the budget holds. An entry over the whole
  /// budget on its own is not kept, and the others stay.
  void store(const Document *owner, std::shared_ptr<const Parsed> parsed,
             size_t cost);
  /// Drops what is kept for owner.
  void forget(const Document *owner);

  void budget(size_t bytes);
  size_t budget() const;
  /// Bytes that the kept entries cost.
  size_t used() const;
  /// Number of kept entries.
  size_t size() const;
};

/// The bytes librsvg keeps for a parse of a text of text_length bytes under
/// a stylesheet of stylesheet_length bytes, estimated from their lengths
/// alone: parse_cost_factor times their sum. It depends on nothing else
/// in the process, so it holds while other threads allocate (background
/// loads parse on several at once) and with any allocator.
size_t parse_cost(size_t text_length, size_t stylesheet_length);

/// Bytes kept per byte of text. Measured once with librsvg 2.54 (the
/// allocator's growth across each parse, the parses kept): 10.2 over the
/// 846 Tango icons (27.9 KB of text each on average, 5.4 to 15 per icon),
/// 7.1 over Adwaita's 648 SVG icons (1.1 KB each). The larger documents,
/// which the budget is about, set it.
constexpr size_t parse_cost_factor = 10;

/// Parses a text and gives its parse_cost().
std::unique_ptr<Parsed> parse_with_cost(const char *text, size_t len,
                                        const std::string &css,
                                        const std::string &element,
                                        size_t *cost);

}  // namespace vantrel

#endif
