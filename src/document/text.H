//
// The text of a document, kept for the life of every image that shows it.
// Internal to the library.
//

#ifndef vantrel_document_text_H
#define vantrel_document_text_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

/// A document's SVG text, stored deflated where that pays. Texts are
/// interned: equal bytes give the same Text, so images made from the same
/// document, whatever file or buffer it came from, keep one copy.
class Text {
  std::string stored_;  // the text, or its zlib stream when compressed_
  size_t length_;
  size_t hash_;
  bool compressed_;
  std::weak_ptr<const Text> weak_self_;

  Text(std::string stored, size_t length, size_t hash, bool compressed)
      : stored_(std::move(stored)), length_(length), hash_(hash),
        compressed_(compressed) {}
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  friend struct Text_Registry;

public:
  /// The Text holding these bytes, shared with every other holder of the
  /// same bytes. Null only when memory runs out.
  static std::shared_ptr<const Text> intern(std::string_view text);
  ~Text();

  /// The text: a view of the stored bytes, or of scratch after inflating
  /// them into it. Empty only for an empty text, or when memory runs out.
  std::string_view view(std::string &scratch) const;

  size_t length() const { return length_; }
  /// Bytes kept for the text (less than length() when compressed).
  size_t stored_size() const { return stored_.size(); }
  bool compressed() const { return compressed_; }
};

}  // namespace vantrel

#endif
