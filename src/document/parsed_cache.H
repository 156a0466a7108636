//
// The process-wide cache of parsed documents. Internal to the library.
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
  /// Tango icon's costs about 310 KiB) or a thousand symbolic ones'.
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

/// Parses a text and measures the memory the parse keeps: the allocator's
/// growth across the parse, and at least the text's length (an allocator
/// that reports nothing, as under a sanitizer, still gives a bound).
std::unique_ptr<Parsed> parse_measured(const char *text, size_t len,
                                       const std::string &css,
                                       const std::string &element,
                                       size_t *cost);

}  // namespace vantrel

#endif
