//
// The demo's built-in drawings: the compressed arrays compiled into the
// program and the nine images made from them.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>
#include <zlib.h>

#include "Fl_SVG_Image.H"
#include "builtin_images.H"
#include "support/x11.H"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

struct Drawing {
  const char *file;
  const unsigned char *svgz;
  size_t len;
};

const Drawing kDrawings[] = {
    {"crash.svg", crash_svgz, crash_svgz_len},
    {"clear_btn.svg", clear_btn_svgz, clear_btn_svgz_len},
    {"blue_btn.svg", blue_btn_svgz, blue_btn_svgz_len},
    {"teal_btn.svg", teal_btn_svgz, teal_btn_svgz_len},
    {"red_btn.svg", red_btn_svgz, red_btn_svgz_len},
    {"vantrel_logo.svg", vantrel_logo_svgz, vantrel_logo_svgz_len},
};

std::string source_file(const char *name) {
  std::ifstream in(std::string(VANTREL_DEMO_DIR) + "/" + name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

uint32_t le32(const unsigned char *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// The images are made once per process, as the program does.
void make_images_once() {
  static bool made = false;
  if (!made) {
    make_builtin_images();
    made = true;
  }
}

struct Made {
  const char *name;
  vantrel::Fl_SVG_Image *const *image;
  int w, h;
};

const Made kImages[] = {
    {"button_up_image", &button_up_image, 126, 33},
    {"clear_btn_image", &clear_btn_image, 126, 33},
    {"open_down_image", &open_down_image, 126, 33},
    {"zoom_out_down_image", &zoom_out_down_image, 126, 33},
    {"red_btn_image", &red_btn_image, 126, 33},
    {"zoom_in_down_image", &zoom_in_down_image, 126, 33},
    {"preview_image", &preview_image, 319, 319},
    {"logo_image", &logo_image, 319, 319},
    {"crash_image", &crash_image, 278, 328},
};

TEST(BuiltinSvgz, EachArrayIsOneGzipMemberNamingItsFile) {
  for (const Drawing &d : kDrawings) {
    SCOPED_TRACE(d.file);
    const unsigned char *p = d.svgz;
    const size_t name_len = std::strlen(d.file);
    ASSERT_GT(d.len, 10 + name_len + 1 + 8);
    // Fixed header: magic, deflate, only FNAME among the flags.
    EXPECT_EQ(p[0], 0x1f);
    EXPECT_EQ(p[1], 0x8b);
    EXPECT_EQ(p[2], 8);
    EXPECT_EQ(p[3], 0x08);
    // No time stamp: the same drawing always gives the same bytes.
    EXPECT_EQ(le32(p + 4), 0u);
    // XFL is 0, 2 (best) or 4 (fastest); OS is Unix.
    EXPECT_TRUE(p[8] == 0 || p[8] == 2 || p[8] == 4) << int(p[8]);
    EXPECT_EQ(p[9], 3);
    // The file name, NUL-terminated, right behind the fixed header.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 10)),
              std::string(d.file));
    const size_t data = 10 + name_len + 1;

    // Raw deflate data ending exactly 8 bytes before the end of the array.
    z_stream s{};
    ASSERT_EQ(inflateInit2(&s, -15), Z_OK);
    std::string out(1 << 20, '\0');
    s.next_in = const_cast<Bytef *>(p + data);
    s.avail_in = static_cast<uInt>(d.len - data);
    s.next_out = reinterpret_cast<Bytef *>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&s, Z_FINISH);
    size_t left = s.avail_in;
    out.resize(s.total_out);
    inflateEnd(&s);
    ASSERT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(left, 8u) << "bytes after the deflate data";

    // The source file, byte for byte, and a trailer that matches it.
    const std::string src = source_file(d.file);
    ASSERT_FALSE(src.empty());
    EXPECT_TRUE(out == src)
        << "inflated " << out.size() << " bytes, file has " << src.size();
    const unsigned char *trailer = p + d.len - 8;
    EXPECT_EQ(le32(trailer),
              crc32(0, reinterpret_cast<const Bytef *>(src.data()),
                    static_cast<uInt>(src.size())));
    EXPECT_EQ(le32(trailer + 4), static_cast<uint32_t>(src.size()));
  }
}

TEST(BuiltinSvgz, GzipDecoderConsumesTheWholeArrayAsOneMember) {
  for (const Drawing &d : kDrawings) {
    SCOPED_TRACE(d.file);
    z_stream s{};
    gz_header head{};
    // zlib sets each pointer to null when its field is absent.
    Bytef name[64] = {}, extra[64] = {}, comment[64] = {};
    head.name = name;
    head.name_max = sizeof name;
    head.extra = extra;
    head.extra_max = sizeof extra;
    head.comment = comment;
    head.comm_max = sizeof comment;
    ASSERT_EQ(inflateInit2(&s, 15 + 16), Z_OK);
    ASSERT_EQ(inflateGetHeader(&s, &head), Z_OK);
    std::string out(1 << 20, '\0');
    s.next_in = const_cast<Bytef *>(d.svgz);
    s.avail_in = static_cast<uInt>(d.len);
    s.next_out = reinterpret_cast<Bytef *>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&s, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(s.avail_in, 0u);
    EXPECT_EQ(head.done, 1);
    EXPECT_EQ(head.extra, nullptr);
    EXPECT_EQ(head.comment, nullptr);
    EXPECT_EQ(head.hcrc, 0);
    EXPECT_EQ(head.name, name);
    EXPECT_STREQ(reinterpret_cast<const char *>(name), d.file);
    inflateEnd(&s);
  }
}

TEST(BuiltinSvgz, SourcesAreSvgWithTheirSizeAsPlainNumbers) {
  struct Case {
    const char *file, *w, *h;
  } cases[] = {
      {"crash.svg", "277.5", "327.5"},
      {"clear_btn.svg", "126.2625", "33.450001"},
      {"blue_btn.svg", "126.2625", "33.450001"},
      {"teal_btn.svg", "126.2625", "33.450001"},
      {"red_btn.svg", "126.2625", "33.450001"},
      {"vantrel_logo.svg", "318.75", "318.75"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string src = source_file(c.file);
    size_t root = src.find("<svg");
    ASSERT_NE(root, std::string::npos);
    const std::string tag = src.substr(root, src.find('>', root) - root);
    EXPECT_NE(tag.find("xmlns=\"http://www.w3.org/2000/svg\""),
              std::string::npos);
    EXPECT_NE(tag.find(std::string(" width=\"") + c.w + "\""),
              std::string::npos);
    EXPECT_NE(tag.find(std::string(" height=\"") + c.h + "\""),
              std::string::npos);
    // Drawn with paths only: the emblem must look the same without fonts.
    EXPECT_EQ(src.find("<text"), std::string::npos);
  }
}

TEST(BuiltinSvgz, ButtonFacesDifferOnlyInTint) {
  const std::string clear = source_file("clear_btn.svg");
  struct Case {
    const char *file, *tint;
  } cases[] = {
      {"blue_btn.svg", "#3d4bc5"},
      {"teal_btn.svg", "#3dc4c5"},
      {"red_btn.svg", "#c53d56"},
  };
  ASSERT_NE(clear.find("#d0d0d0"), std::string::npos);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string recoloured = clear;
    for (size_t at = recoloured.find("#d0d0d0"); at != std::string::npos;
         at = recoloured.find("#d0d0d0", at))
      recoloured.replace(at, 7, c.tint);
    EXPECT_TRUE(recoloured == source_file(c.file));
  }
}

TEST(BuiltinImages, EachReportsItsDocumentSizeRightAfterConstruction) {
  make_images_once();
  std::set<const vantrel::Fl_SVG_Image *> distinct;
  for (const Made &m : kImages) {
    SCOPED_TRACE(m.name);
    const vantrel::Fl_SVG_Image *img = *m.image;
    ASSERT_NE(img, nullptr);
    distinct.insert(img);
    EXPECT_EQ(img->pt_width(), m.w);
    EXPECT_EQ(img->pt_height(), m.h);
    EXPECT_EQ(img->w(), m.w);
    EXPECT_EQ(img->h(), m.h);
    EXPECT_EQ(img->bgcolor(), FL_BACKGROUND_COLOR);
  }
  // A drawing used in two roles is two images.
  EXPECT_EQ(distinct.size(), sizeof kImages / sizeof kImages[0]);
}

// Renders img at W x H through an offscreen, as a widget draws it.
void render(vantrel::Fl_SVG_Image *img, int W, int H) {
  img->size(W, H);
  vt::capture(W, H, [&] { img->draw(0, 0, W, H, 0, 0); });
}

// The pill fills nearly the whole face: its outline reaches every side
// of a 157 x 37 face, the corners outside the semicircular ends are
// transparent, and everything inside is solid. The button's shape test
// rests on exactly this.
TEST(BuiltinImages, ButtonFacesArePillsAtButtonSize) {
  make_images_once();
  vantrel::Fl_SVG_Image *faces[] = {button_up_image, clear_btn_image,
                                    open_down_image, zoom_out_down_image,
                                    red_btn_image,   zoom_in_down_image};
  const int W = 157, H = 37;
  struct Pt {
    int x, y;
  };
  const Pt outside[] = {{0, 0}, {156, 0}, {0, 36}, {156, 36},
                        {3, 3}, {153, 3}, {3, 33}, {153, 33},
                        {8, 1}, {148, 1}, {1, 8},  {155, 28}};
  const Pt inside[] = {{78, 18}, {20, 18}, {136, 18}, {4, 18},  {152, 18},
                       {78, 3},  {78, 33}, {30, 6},   {126, 30}};
  for (vantrel::Fl_SVG_Image *img : faces) {
    img->bgcolor(FL_BACKGROUND2_COLOR);
    render(img, W, H);
    ASSERT_NE(img->array, nullptr);
    for (const Pt &p : outside) {
      EXPECT_FALSE(img->hit(p.x, p.y, 120)) << p.x << "," << p.y;
      EXPECT_EQ(img->array[(p.y * W + p.x) * 4 + 3], 0) << p.x << "," << p.y;
    }
    for (const Pt &p : inside) {
      EXPECT_TRUE(img->hit(p.x, p.y, 120)) << p.x << "," << p.y;
      EXPECT_EQ(img->array[(p.y * W + p.x) * 4 + 3], 255) << p.x << "," << p.y;
    }
    // The outline spans the face: solid from the left edge to the right
    // along the middle row, and from top to bottom down the middle column.
    int left = W, right = -1, top = H, bottom = -1;
    for (int x = 0; x < W; ++x)
      if (img->hit(x, H / 2, 120)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    for (int y = 0; y < H; ++y)
      if (img->hit(W / 2, y, 120)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    EXPECT_LE(left, 1);
    EXPECT_GE(right, W - 2);
    EXPECT_LE(top, 1);
    EXPECT_GE(bottom, H - 2);
    for (int x = left; x <= right; ++x)
      EXPECT_TRUE(img->hit(x, H / 2, 120)) << "gap at " << x;
  }
}

// The emblem and the illustration stand on a transparent ground.
TEST(BuiltinImages, DrawingsHaveATransparentGroundAndASolidMiddle) {
  make_images_once();
  struct Case {
    const char *name;
    vantrel::Fl_SVG_Image *img;
    int W, H;
    int solid_x, solid_y;
  } cases[] = {
      {"preview_image", preview_image, 160, 160, 80, 80},
      {"logo_image", logo_image, 319, 319, 159, 159},
      {"crash_image", crash_image, 278, 328, 139, 140},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    render(c.img, c.W, c.H);
    ASSERT_NE(c.img->array, nullptr);
    EXPECT_FALSE(c.img->hit(0, 0, 120));
    EXPECT_FALSE(c.img->hit(c.W - 1, 0, 120));
    EXPECT_FALSE(c.img->hit(0, c.H - 1, 120));
    EXPECT_FALSE(c.img->hit(c.W - 1, c.H - 1, 120));
    EXPECT_TRUE(c.img->hit(c.solid_x, c.solid_y, 120));
  }
}

// The emblem is a disc: solid just inside its rim on all four sides,
// transparent just outside the corners of its bounding square.
TEST(BuiltinImages, EmblemIsADiscFillingItsSquare) {
  make_images_once();
  const int S = 160;
  render(preview_image, S, S);
  struct Pt {
    int x, y;
    bool solid;
  } pts[] = {
      {80, 2, true},   {80, 157, true},  {2, 80, true},    {157, 80, true},
      {20, 20, false}, {139, 20, false}, {20, 139, false}, {139, 139, false},
      {30, 30, true},  {129, 129, true},
  };
  for (const Pt &p : pts)
    EXPECT_EQ(preview_image->hit(p.x, p.y, 120), p.solid) << p.x << "," << p.y;
}

}  // namespace
