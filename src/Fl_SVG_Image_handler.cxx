//
// fl_register_svg_images(): SVG documents through Fl_Shared_Image, so that
// FLTK's own image users (file chooser previews, help views, anything
// calling Fl_Shared_Image::get()) show them.
//

#include "Fl_SVG_Image.H"

#include "document/inflate.H"
#include "document/root.H"
#include "document/source_reader.H"

#include <FL/Fl_Shared_Image.H>

#include <memory>
#include <string_view>

namespace vantrel {

namespace {

// Bytes read first to tell SVG from everything else, before a whole file
// is read: enough for a root element behind a usual prologue, little
// beside an image that another handler will load.
const size_t sniff_size = 4096;

// The SVG text in the file, inflated if it was compressed; null when the
// file is not a regular file, cannot be read, does not inflate, or does
// not hold an XML document whose root element is <svg>. Only a file that
// starts like SVG text or like a compressed stream is read in full.
std::unique_ptr<char[]> read_svg_text(const char *name, size_t *length) {
  Source_Reader reader(name, size_t(max_inflated_size));
  const std::string_view start = reader.start(sniff_size);
  if (start.empty()) return nullptr;
  const bool compressed = looks_compressed(start.data(), start.size());
  if (!compressed && find_root(start) == Root::other) return nullptr;
  Source_Bytes bytes = reader.all();
  if (bytes.error != Read_Error::none) return nullptr;
  std::unique_ptr<char[]> text = std::move(bytes.data);
  size_t total = bytes.size;
  if (compressed) {
    Inflation inflation = inflate_stream(text.get(), total);
    if (inflation.kind != Inflation::Kind::inflated) return nullptr;
    text = std::move(inflation.text);
    total = inflation.length;
  }
  if (find_root(std::string_view(text.get(), total)) != Root::svg)
    return nullptr;
  *length = total;
  return text;
}

// The Fl_Shared_Image handler. FLTK 1.3.8 passes 64 as headerlen however
// short the file, leaving the rest of header stale: the file is read here
// instead.
Fl_Image *svg_handler(const char *name, uchar * /*header*/, int /*headerlen*/) {
  if (!name) return nullptr;
  size_t length = 0;
  std::unique_ptr<char[]> text = read_svg_text(name, &length);
  if (!text) return nullptr;
  Fl_SVG_Image loaded(text.get(), length, 0, 0, FL_BACKGROUND_COLOR);
  text.reset();
  if (!loaded.has_document()) return nullptr;
  // A help page, a preview or a widget may have any colour: the edges keep
  // their alpha and FLTK blends them with what lies behind.
  loaded.flatten(false);
  // Fl_Shared_Image takes the size and pixels from the image it is given:
  // a copy, which shares the parsed document, comes back rendered.
  Fl_SVG_Image *image = static_cast<Fl_SVG_Image *>(loaded.copy());
  if (!image->rendered()) {
    delete image;
    return nullptr;
  }
  return image;
}

// Fl_Shared_Image tries its handlers in the order they were added and keeps
// the first image one returns. FLTK 1.4's images library loads SVG too: the
// library's handler is moved to the front, so that it loads every SVG file
// whichever was registered first.
class Handler_Order : public Fl_Shared_Image {
public:
  static void put_first(Fl_Shared_Handler handler) {
    for (int i = 0; i < num_handlers_; ++i) {
      if (handlers_[i] != handler) continue;
      for (; i > 0; --i) handlers_[i] = handlers_[i - 1];
      handlers_[0] = handler;
      return;
    }
  }
};

}  // namespace

void fl_register_svg_images() {
  Fl_Shared_Image::add_handler(svg_handler);
  Handler_Order::put_first(svg_handler);
}

}  // namespace vantrel
