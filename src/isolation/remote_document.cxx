//
// Documents parsed and rendered in the render helper process.
//

#include "remote_document.H"

#include "client.H"

#include <new>

namespace vantrel {

const Opener &remote_opener() { return opener_of<Remote_Document>(); }

std::shared_ptr<const Remote_Document>
Remote_Document::open(const Source &source) {
  Helper_Client &client = Helper_Client::shared();
  std::optional<Helper_Client::Loaded> loaded = client.load(source);
  if (!loaded) return nullptr;
  try {
    return std::shared_ptr<const Remote_Document>(
        new Remote_Document(source, loaded->extent, loaded->id));
  } catch (const std::bad_alloc &) {
    client.forget(loaded->id);
    return nullptr;
  }
}

Remote_Document::~Remote_Document() { Helper_Client::shared().forget(id_); }

std::unique_ptr<Raster> Remote_Document::render(int W, int H) const {
  try {
    return Helper_Client::shared().render(id_, W, H);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // namespace vantrel
