//
// The flattening held against cairo itself: a document drawn onto a
// transparent surface and flattened by the library's passes must look like
// the same document drawn by cairo onto a surface first painted with the
// background colour. Documents with gradients, soft shadows, group opacity
// and text, and Tango's icons where the theme is installed.
//

#include "document/pixels.H"

#include <gtest/gtest.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

struct Background {
  unsigned char r, g, b;
};

const Background backgrounds[] = {
    {255, 255, 255}, {0, 0, 0}, {212, 208, 200}, {40, 90, 200}};

// Draws the document at size x size onto a surface painted with bg (or
// left transparent when bg is null); returns cairo's words.
std::vector<uint32_t> draw(RsvgHandle *h, int size, const Background *bg) {
  std::vector<uint32_t> words;
  cairo_surface_t *s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t *cr = cairo_create(s);
  if (bg) {
    cairo_set_source_rgb(cr, bg->r / 255.0, bg->g / 255.0, bg->b / 255.0);
    cairo_paint(cr);
  }
  // The document in its own user space, stretched by the transform, as the
  // library draws it.
  double w = 0, h_ = 0;
  bool ok =
      rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &h_) && w > 0 && h_ > 0;
  if (ok) {
    cairo_scale(cr, size / w, size / h_);
    const RsvgRectangle viewport = {0, 0, w, h_};
    ok = rsvg_handle_render_document(h, cr, &viewport, nullptr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  if (ok) {
    const unsigned char *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    words.resize(size_t(size) * size);
    for (int y = 0; y < size; ++y)
      std::memcpy(&words[size_t(y) * size], data + size_t(y) * stride,
                  4 * size_t(size));
  }
  cairo_surface_destroy(s);
  return words;
}

// The largest difference of any channel between the library's flattening
// of the document on a transparent surface and cairo's drawing of it onto
// the background; counts the partly transparent pixels seen.
struct Comparison {
  int worst = 0;
  long partial = 0;
};

Comparison compare(RsvgHandle *h, int size, const Background &bg) {
  Comparison result;
  std::vector<uint32_t> alone = draw(h, size, nullptr);
  const std::vector<uint32_t> onto = draw(h, size, &bg);
  if (alone.empty() || onto.empty()) {
    result.worst = 256;
    return result;
  }
  std::vector<unsigned char> flat(alone.size() * 4);
  std::memcpy(flat.data(), alone.data(), flat.size());
  vantrel::svg_convert_flatten_pixels(flat.data(), alone.size(), bg.r, bg.g,
                                      bg.b);
  for (size_t i = 0; i < alone.size(); ++i) {
    const unsigned a = alone[i] >> 24;
    if (a == 0) continue;  // clear pixels stay clear: FLTK shows what is below
    result.partial += a != 255;
    const uint32_t v = onto[i];
    const int want[3] = {int(v >> 16 & 0xff), int(v >> 8 & 0xff),
                         int(v & 0xff)};
    for (int c = 0; c < 3; ++c)
      result.worst =
          std::max(result.worst, std::abs(flat[4 * i + c] - want[c]));
    EXPECT_EQ(flat[4 * i + 3], 255);
  }
  return result;
}

RsvgHandle *parse(const std::string &text) {
  RsvgHandle *h = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(text.data()), text.size(), nullptr);
  if (h) rsvg_handle_set_dpi(h, 100);
  return h;
}

// Shapes on whole pixels with fill-opacity k/255: cairo gives alpha k
// exactly, and one OVER is all it does, so nothing may differ.
TEST(FlatteningAgainstCairo, PixelAlignedTranslucentShapesAreExact) {
  std::string doc =
      "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
  for (int i = 0; i < 16; ++i)
    doc += "<rect x='" + std::to_string(i * 4) + "' y='0' width='4' " +
           "height='64' fill='rgb(" + std::to_string(i * 17) + ",200," +
           std::to_string(255 - i * 13) + ")' fill-opacity='" +
           std::to_string((i * 16 + 3) / 255.0) + "'/>";
  doc += "</svg>";
  RsvgHandle *h = parse(doc);
  ASSERT_NE(h, nullptr);
  for (const Background &bg : backgrounds) {
    const Comparison c = compare(h, 64, bg);
    EXPECT_GT(c.partial, 0);
    EXPECT_EQ(c.worst, 0) << "bg " << int(bg.r) << "," << int(bg.g) << ","
                          << int(bg.b);
  }
  g_object_unref(h);
}

// Antialiased edges, gradients into transparency, a blurred shadow, group
// opacity and text: cairo composites some of these in groups of its own,
// which rounds a little differently from one OVER.
const char *const drawings[] = {
    R"(<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'>
  <defs><radialGradient id='g' cx='24' cy='24' r='20'
      gradientUnits='userSpaceOnUse'>
    <stop offset='0' stop-color='#fce94f'/>
    <stop offset='1' stop-color='#c4a000' stop-opacity='0'/></radialGradient>
  <linearGradient id='l' x1='0' y1='0' x2='1' y2='1'>
    <stop offset='0' stop-color='#fff' stop-opacity='0.9'/>
    <stop offset='1' stop-color='#3465a4' stop-opacity='0.2'/></linearGradient>
  </defs>
  <circle cx='24' cy='24' r='21.3' fill='url(#g)'/>
  <path d='M5.5 40 L24 6.3 L42.7 40 Z' fill='url(#l)' stroke='#204a87'
        stroke-width='1.3'/></svg>)",
    R"(<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'>
  <defs><filter id='b' x='-0.5' y='-0.5' width='2' height='2'>
    <feGaussianBlur stdDeviation='2.5'/></filter></defs>
  <ellipse cx='24' cy='40' rx='18' ry='4' fill='#000' opacity='0.4'
           filter='url(#b)'/>
  <g opacity='0.7'><rect x='8.5' y='8.5' width='31' height='27' rx='4'
     fill='#73d216' stroke='#4e9a06'/>
  <circle cx='30' cy='20' r='9.7' fill='#ef2929' fill-opacity='0.6'/></g>
  </svg>)",
    R"(<svg xmlns='http://www.w3.org/2000/svg' width='96' height='32'>
  <text x='4' y='23' font-family='sans-serif' font-size='19'
        fill='#2e3436'>Vantrel</text>
  <text x='10' y='29' font-family='serif' font-size='9' fill='#cc0000'
        fill-opacity='0.5'>edges</text></svg>)",
};

TEST(FlatteningAgainstCairo, DrawingsWithinCairosOwnRounding) {
  for (const char *text : drawings) {
    RsvgHandle *h = parse(text);
    ASSERT_NE(h, nullptr);
    for (int size : {24, 48, 61})
      for (const Background &bg : backgrounds) {
        const Comparison c = compare(h, size, bg);
        EXPECT_GT(c.partial, 0);
        EXPECT_LE(c.worst, 4) << "size " << size << ", bg " << int(bg.r) << ","
                              << int(bg.g) << "," << int(bg.b) << "\n"
                              << text;
      }
    g_object_unref(h);
  }
}

// Tango's icons (tango-icon-theme), as a new user would draw them: every
// tenth one in the scalable folders, at toolbar and dialog sizes.
TEST(FlatteningAgainstCairo, TangoIconsWithinCairosOwnRounding) {
  const std::string root = "/usr/share/icons/Tango/scalable/";
  std::vector<std::string> icons;
  for (const char *folder : {"actions", "apps", "devices", "mimetypes",
                             "places", "status", "categories", "emblems"}) {
    DIR *dir = opendir((root + folder).c_str());
    if (!dir) continue;
    while (dirent *e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0)
        icons.push_back(root + folder + "/" + name);
    }
    closedir(dir);
  }
  if (icons.empty()) GTEST_SKIP() << "Tango's icons are not installed";
  std::sort(icons.begin(), icons.end());
  int worst = 0, checked = 0;
  for (size_t i = 0; i < icons.size(); i += 10) {
    RsvgHandle *h = rsvg_handle_new_from_file(icons[i].c_str(), nullptr);
    if (!h) continue;
    rsvg_handle_set_dpi(h, 100);
    for (int size : {24, 48})
      for (const Background &bg : backgrounds) {
        const Comparison c = compare(h, size, bg);
        EXPECT_LE(c.worst, 4) << icons[i] << " at " << size;
        worst = std::max(worst, c.worst);
      }
    ++checked;
    g_object_unref(h);
  }
  EXPECT_GT(checked, 10);
  std::printf("%d icons, worst difference %d\n", checked, worst);
}

}  // namespace
