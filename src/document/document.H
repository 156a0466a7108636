//
// Documents: what an image draws, parsed and ready to render at any size.
// Internal to the library.
//

#ifndef vantrel_document_document_H
#define vantrel_document_document_H

#include "parsed.H"
#include "raster.H"
#include "text.H"

#include <cstddef>
#include <memory>
#include <string>

namespace vantrel {

/// Everything that decides what a document draws: its text, a user
/// stylesheet (empty: none) and the id of the one element to show (empty:
/// the whole document).
struct Source {
  std::shared_ptr<const Text> text;
  std::string stylesheet;
  std::string element;
};

/// A document that parsed, with its intrinsic size. Documents are shared:
/// every image showing the same source holds the same Document. Where its
/// parsed form lives is the subclass's business (this process's parsed
/// cache, or a helper process).
class Document {
  Source source_;
  Extent extent_;

  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;

protected:
  Document(Source source, Extent extent)
      : source_(std::move(source)), extent_(extent) {}

public:
  virtual ~Document() = default;

  const Source &source() const { return source_; }
  /// The exact intrinsic size (of the element, when one is shown).
  Extent extent() const { return extent_; }
  /// The intrinsic size in whole pixels.
  int width() const { return round_size(extent_.width); }
  int height() const { return round_size(extent_.height); }

  /// Whether it is parsed and rendered in a helper process.
  virtual bool isolated() const = 0;

  /// Renders the document stretched from width() x height() to W x H into
  /// a new raster of cairo's ARGB32 pixels (premultiplied, native-endian
  /// words). Null when W x H is not Raster::allowed() (refused before any
  /// memory is taken) or rendering fails.
  virtual std::unique_ptr<Raster> render(int W, int H) const = 0;
};

/// Makes documents of one kind (parsed in this process, or elsewhere).
/// Openers live as long as the program: the registry of open documents
/// tells documents of different kinds apart by their opener's address.
class Opener {
public:
  virtual ~Opener() = default;
  /// A new document for source; null when it does not parse (or its
  /// element does not exist).
  virtual std::shared_ptr<const Document> open(const Source &source) const = 0;
};

/// The opener of one Document subclass, D, whose static D::open(source)
/// makes its documents. One object per subclass: see opener_of().
template <class D> class Opener_Of : public Opener {
public:
  std::shared_ptr<const Document> open(const Source &source) const override {
    return D::open(source);
  }
};

/// The one opener of Document subclass D.
template <class D> const Opener &opener_of() {
  static const Opener_Of<D> opener;
  return opener;
}

/// The interned text of a document in len bytes at bytes: SVG text, or
/// the same compressed with a gzip or zlib wrapper (either text ends at its
/// first NUL). Null when they do not inflate.
std::shared_ptr<const Text> text_of(const char *bytes, size_t len);

/// The document for a source: the one that opener already opened for it,
/// or a new one. Null when it does not parse (or its element does not
/// exist).
std::shared_ptr<const Document> open_document(const Source &source,
                                              const Opener &opener);

}  // namespace vantrel

#endif
