//
// libFuzzer target: user stylesheets and element ids (Fl_SVG_Image's
// stylesheet() and element()), and the stylesheet symbolic icons build
// from colours (symbolic_stylesheet()). The first byte chooses what the
// rest is:
//
//   0  a stylesheet over a fixed document: taken (0), kept as given up to
//      its first NUL, rendered the same every time, carried by copies, and
//      removing it gives back the document's own pixels exactly;
//   1  an element id in a fixed document: found exactly when it is one of
//      the document's ids with a box, sized to that box; refused, nothing
//      changes;
//   2  four colours (the first 12 bytes): a symbolic icon's shapes are
//      drawn in exactly those colours;
//   3  "stylesheet NUL id NUL document": any mix, nothing may break and a
//      render is the same twice.
//

#include "check.H"
#include "theme/symbolic.H"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using fuzz::check;

namespace {

// Pixel-aligned, opaque shapes, so every pixel's colour is exact; ids with
// characters that mean something in CSS selectors and URLs.
const char document[] = R"(<svg xmlns="http://www.w3.org/2000/svg"
 width="16" height="16">
 <rect id="back" width="16" height="16" fill="#808080"/>
 <rect id="r1" x="2" y="2" width="4" height="6" fill="#ff0000"/>
 <g id="g"><rect x="8" y="8" width="6" height="4" fill="#00ff00"/></g>
 <rect id="a.b" x="1" y="10" width="3" height="5" fill="#0000ff"/>
 <rect id="x:y" x="10" y="1" width="5" height="2" fill="#ffff00"/>
 <rect id="nothing" x="4" y="4" width="0" height="0"/>
</svg>)";

struct Known {
  const char *id;
  int w, h;  // its box; 0 x 0 is refused
};
const Known known[] = {{"back", 16, 16}, {"r1", 4, 6},  {"g", 6, 4},
                       {"a.b", 3, 5},    {"x:y", 5, 2}, {"nothing", 0, 0}};

// An icon in the style of symbolic icons: a plain shape and one of each
// class, each covering whole pixels.
const char symbolic_icon[] = R"(<svg xmlns="http://www.w3.org/2000/svg"
 width="8" height="8">
 <path d="M0 0h4v4H0z" fill="#bebebe"/>
 <rect class="warning" x="4" y="0" width="4" height="4" fill="#bebebe"/>
 <rect class="error" x="0" y="4" width="4" height="4" fill="#bebebe"/>
 <rect class="success" x="4" y="4" width="4" height="4" fill="#bebebe"/>
</svg>)";

std::vector<unsigned char> pixels(fuzz::Image &img, int W, int H) {
  check(img.render_(W, H) && img.array != nullptr);
  return std::vector<unsigned char>(img.array,
                                    img.array + size_t(W) * size_t(H) * 4);
}

void restyle(const std::string &css) {
  static const std::vector<unsigned char> plain = [] {
    fuzz::Image img(document, sizeof document - 1);
    return pixels(img, 16, 16);
  }();
  fuzz::Image img(document, sizeof document - 1);
  check(img.stylesheet(css.c_str()) == 0);
  const char *kept = img.stylesheet();
  check(css.empty() ? kept == nullptr : kept != nullptr && css == kept);
  check(img.w() == 16 && img.h() == 16);
  // The pixels may fail to render only if the stylesheet itself is absurd;
  // then they fail every time.
  const bool drawn = img.render_(16, 16);
  std::vector<unsigned char> styled;
  if (drawn) styled.assign(img.array, img.array + 16 * 16 * 4);

  std::unique_ptr<Fl_Image> copy(img.copy(16, 16));
  auto *c = dynamic_cast<vantrel::Fl_SVG_Image *>(copy.get());
  check(c != nullptr);
  check(css.empty() ? c->stylesheet() == nullptr
                    : c->stylesheet() != nullptr && css == c->stylesheet());
  check(fuzz::Image::render_of(*c, 16, 16) == drawn);
  if (drawn) check(std::memcmp(c->array, styled.data(), styled.size()) == 0);

  check(img.stylesheet(nullptr) == 0 && img.stylesheet() == nullptr);
  check(pixels(img, 16, 16) == plain);
  check(img.stylesheet(css.c_str()) == 0);
  check(img.render_(16, 16) == drawn);
  if (drawn) check(std::memcmp(img.array, styled.data(), styled.size()) == 0);
}

void choose_element(const std::string &id) {
  fuzz::Image img(document, sizeof document - 1);
  const Known *expected = nullptr;
  for (const Known &k : known)
    if (id == k.id && k.w > 0) expected = &k;
  const int got = img.element(id.c_str());
  if (id.empty()) {
    // The whole document: what it shows already.
    check(got == 0 && img.element() == nullptr);
  } else if (expected) {
    check(got == 0 && img.element() != nullptr && id == img.element());
    check(img.w() == expected->w && img.h() == expected->h);
    check(img.pt_width() == expected->w && img.pt_height() == expected->h);
    check(img.render_(expected->w, expected->h));
    // The element fills its own box: no pixel is transparent.
    for (int i = 0; i < expected->w * expected->h; ++i)
      check(img.array[i * 4 + 3] == 255);
  } else {
    check(got == -1 && img.element() == nullptr);
    check(img.w() == 16 && img.h() == 16 && img.pt_width() == 16);
  }
}

// A colour as the library passes them: 0xRRGGBB00.
uint32_t rgb(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8;
}

void symbolic(const uint8_t *data, size_t size) {
  uint8_t bytes[12] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  const std::string css = vantrel::symbolic_stylesheet(
      rgb(bytes), rgb(bytes + 3), rgb(bytes + 6), rgb(bytes + 9));
  fuzz::Image img(symbolic_icon, sizeof symbolic_icon - 1);
  check(img.stylesheet(css.c_str()) == 0);
  check(img.render_(8, 8));
  // Quadrants: foreground, warning; error, success.
  const uint8_t *want[4] = {bytes, bytes + 3, bytes + 6, bytes + 9};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t *p = img.array + (y * 8 + x) * 4;
      const uint8_t *c = want[(y / 4) * 2 + x / 4];
      check(p[0] == c[0] && p[1] == c[1] && p[2] == c[2] && p[3] == 255);
    }
}

void any_mix(const std::string &rest) {
  const size_t a = rest.find('\0');
  const std::string css = rest.substr(0, a);
  const size_t b = a == std::string::npos ? a : rest.find('\0', a + 1);
  const std::string id =
      a == std::string::npos ? std::string() : rest.substr(a + 1, b - a - 1);
  const std::string doc =
      b == std::string::npos ? document : rest.substr(b + 1);
  fuzz::Image img(doc.data(), doc.size());
  if (!img.has_document()) {
    check(img.stylesheet(css.c_str()) == -1 && img.element(id.c_str()) == -1);
    return;
  }
  check(img.stylesheet(css.c_str()) == 0);
  const bool shown = img.element(id.c_str()) == 0;
  if (!shown) check(img.element() == nullptr);
  const int W = img.w() < 1 || img.w() > 24 ? 24 : img.w();
  const int H = img.h() < 1 || img.h() > 24 ? 24 : img.h();
  if (!img.render_(W, H)) return;
  const std::vector<unsigned char> first(img.array,
                                         img.array + size_t(W) * H * 4);
  img.bgcolor(FL_BLACK);
  img.render_(W, H);
  img.bgcolor(FL_BACKGROUND_COLOR);
  check(img.render_(W, H) &&
        std::memcmp(img.array, first.data(), first.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] % 4) {
  case 0: restyle(rest.substr(0, rest.find('\0'))); break;
  case 1: choose_element(rest.substr(0, rest.find('\0'))); break;
  case 2: symbolic(data + 1, size - 1); break;
  case 3: any_mix(rest); break;
  }
  return 0;
}
