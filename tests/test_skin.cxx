//
// Skins: FLTK's box types drawn from SVG, read back as pixels.
//

#include "support/x11.H"

#include "skin/box_cache.H"
#include "skin/markup.H"
#include "skin/nine_slice.H"
#include "skin/sheet.H"
#include "skin/stretch.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Scroll.H>
#include <Fl_SVG_Skin.H>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using vantrel::Fl_SVG_Skin;

namespace {

// A small skin: flat boxes in the box's colour, so the colour drawn can be
// told exactly; the up box has round corners, the down box a black left
// column half a unit wide.
const char test_skin[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg"
    width="80" height="40" data-background="#203040"
    data-selection="#00ff00">
  <g id="up-box" data-slice="4" data-inset="1 2 3 4">
    <rect width="16" height="16" rx="4" fill="currentColor"/>
  </g>
  <g id="down-box" data-slice="2" transform="translate(20,0)">
    <rect width="16" height="16" fill="currentColor"/>
    <rect width="0.5" height="16" fill="#000"/>
  </g>
  <g id="custom" data-slice="0" transform="translate(40,0)">
    <rect width="16" height="16" fill="#ff00ff"/>
  </g>
  <g id="symbol-testdot" transform="translate(60,0)">
    <rect width="16" height="16" fill="none"/>
    <rect x="4" y="4" width="8" height="8" fill="currentColor"/>
  </g>
  <g id="symbol-testbar" transform="translate(0,20)">
    <rect width="16" height="16" fill="none"/>
    <rect width="4" height="16" fill="currentColor"/>
  </g>
</svg>)svg";

Fl_SVG_Skin *make_test_skin() {
  return new Fl_SVG_Skin(test_skin, sizeof test_skin - 1);
}

// Restores FLTK's boxes whatever a test left applied.
struct Skin_Test : ::testing::Test {
  void SetUp() override { vt::open_display(); }
  void TearDown() override { Fl_SVG_Skin::restore(); }
};

vt::Capture draw_box(Fl_Boxtype t, int W, int H, Fl_Color c,
                     unsigned char bg = 255) {
  return vt::capture(
      W + 4, H + 4, [&] { fl_draw_box(t, 2, 2, W, H, c); }, bg, bg, bg);
}

// Pixels darker than mid-grey in a capture.
int dark_pixels(const vt::Capture &c) {
  int n = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.at(x, y)[0] < 128 && c.at(x, y)[1] < 128 && c.at(x, y)[2] < 128)
        ++n;
  return n;
}

std::string shipped_skin(const char *name) {
  std::ifstream in(std::string(VANTREL_SKINS_DIR) + "/" + name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool same_columns(const vt::Capture &a, int ax, const vt::Capture &b, int bx,
                  int columns) {
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < columns; ++x)
      if (std::memcmp(a.at(ax + x, y), b.at(bx + x, y), 3) != 0) return false;
  return true;
}

}  // namespace

TEST(SkinSlices, CornersKeepTheirSizeAndPiecesMeetOnPixels) {
  const vantrel::Insets in{6, 6, 6, 6};
  struct Case {
    int W, H, DW, DH;
    int corner;  // pixels of each corner
    size_t count;
  } cases[] = {
      {40, 20, 40, 20, 6, 9},  {400, 20, 400, 20, 6, 9},
      {40, 20, 80, 40, 12, 9}, {12, 12, 12, 12, 6, 4},  // no middle left
      {8, 8, 8, 8, 4, 4},  // corners shrink in proportion
  };
  for (const Case &c : cases) {
    const auto slices = vantrel::nine_slices(in, 24, 24, c.W, c.H, c.DW, c.DH);
    ASSERT_EQ(slices.size(), c.count) << c.W << "x" << c.H;
    EXPECT_EQ(slices.front().dx1, c.corner);
    EXPECT_EQ(slices.back().dx0, c.DW - c.corner);
    EXPECT_EQ(slices.back().dy1, c.DH);
    long area = 0;
    for (const auto &s : slices) area += long(s.dx1 - s.dx0) * (s.dy1 - s.dy0);
    EXPECT_EQ(area, long(c.DW) * c.DH) << "the slices tile the raster";
  }
  // Insets that leave nothing to stretch, or are not numbers, do not fit.
  EXPECT_FALSE(vantrel::insets_fit({12, 0, 12, 0}, 24, 24));
  EXPECT_FALSE(vantrel::insets_fit({-1, 0, 0, 0}, 24, 24));
  EXPECT_FALSE(vantrel::insets_fit({std::nan(""), 0, 0, 0}, 24, 24));
  EXPECT_TRUE(vantrel::insets_fit({11, 11, 12, 12}, 24, 24));
}

// A box made from its element's natural-size render (stretched, or
// rendered at its size where stretching would not match) against the same
// box rendered directly at its size, nine pieces each stretched by librsvg:
// within one level everywhere, the corners identical, for every box element
// of the shipped skins at sizes from smaller than the corners to large, at
// whole and fractional scales.
TEST(SkinStretch, MatchesADirectRenderAtEverySizeAndScale) {
  const struct {
    int W, H;
  } sizes[] = {{7, 9}, {17, 13}, {40, 20}, {90, 24}, {233, 57}, {300, 240}};
  const double scales[] = {1, 1.25, 1.5, 2, 3};
  for (const char *file : {"light.svg", "dark-contrast.svg"}) {
    const std::string text = shipped_skin(file);
    std::unique_ptr<vantrel::Skin_Sheet> sheet =
        vantrel::Skin_Sheet::load(text.data(), text.size());
    ASSERT_TRUE(sheet) << file;
    int compared = 0, stretched_ones = 0;
    for (const std::string &id : sheet->ids()) {
      const vantrel::Attributes *attrs = sheet->element(id);
      const auto slice = attrs->find("data-slice");
      if (slice == attrs->end() || id.compare(0, 7, "symbol-") == 0) continue;
      double v[4];
      const int n = vantrel::parse_numbers(slice->second, v, 4);
      if (n == 1) v[1] = v[2] = v[3] = v[0];
      ASSERT_TRUE(n == 1 || n == 4) << id;
      const vantrel::Insets in{v[0], v[1], v[2], v[3]};
      vantrel::Extent e;
      ASSERT_TRUE(sheet->extent(id, e)) << id;
      for (double scale : scales) {
        for (const auto &size : sizes) {
          const int W = size.W, H = size.H;
          const int DW = int(std::lround(W * scale)),
                    DH = int(std::lround(H * scale));
          const unsigned rgb = 0x3070c000;
          vantrel::Slice_Edges to;
          ASSERT_TRUE(
              vantrel::slice_edges(in, e.width, e.height, W, H, DW, DH, to));
          std::unique_ptr<vantrel::Raster> direct =
              sheet->render(id, rgb, DW, DH,
                            vantrel::pieces_of(vantrel::nine_slices(
                                in, e.width, e.height, W, H, DW, DH)));
          std::unique_ptr<vantrel::Natural_Render> natural =
              sheet->natural(id, rgb, in, e, to,
                             vantrel::natural_middle(e.width, in.left, in.right,
                                                     double(DW) / W),
                             vantrel::natural_middle(
                                 e.height, in.top, in.bottom, double(DH) / H));
          ASSERT_TRUE(direct && natural) << id;
          bool rendered = true;
          std::unique_ptr<vantrel::Raster> made =
              sheet->box(id, rgb, in, e, *natural, to, rendered);
          ASSERT_TRUE(made) << id;
          // The plain boxes, whose slices do not change along their axes,
          // take the fast way.
          if (id == "up-box" || id == "down-box" || id == "thin-up-box" ||
              id == "thin-down-box" || id == "border-box" || id == "flat-box") {
            EXPECT_FALSE(rendered) << file << " " << id << " at " << scale;
          }
          stretched_ones += !rendered;
          int worst = 0, corner_worst = 0;
          for (int y = 0; y < DH; ++y) {
            for (int x = 0; x < DW; ++x) {
              const bool corner = (x < to.x[1] || x >= to.x[2]) &&
                                  (y < to.y[1] || y >= to.y[2]);
              const unsigned char *a = direct->data() + (y * DW + x) * 4;
              const unsigned char *b = made->data() + (y * DW + x) * 4;
              for (int k = 0; k < 4; ++k) {
                const int d = std::abs(a[k] - b[k]);
                worst = std::max(worst, d);
                if (corner) corner_worst = std::max(corner_worst, d);
              }
            }
          }
          EXPECT_LE(worst, 1)
              << file << " " << id << " " << W << "x" << H << " at " << scale;
          EXPECT_EQ(corner_worst, 0)
              << file << " " << id << " " << W << "x" << H << " at " << scale;
          ++compared;
        }
      }
    }
    EXPECT_GE(compared, 20 * 30) << file << ": every box element compared";
    EXPECT_GE(stretched_ones, compared / 2) << file;
  }
}

TEST(SkinMarkup, IdsAndAttributesPastCommentsAndDoctype) {
  const vantrel::Markup m = vantrel::scan_markup(
      "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'b'>]>"
      "<svg a='1'><!-- <g id='no'/> --><g id=\"x\" data-slice=\"1 2\"/>"
      "<![CDATA[<g id='no2'/>]]></svg>");
  EXPECT_TRUE(m.well_formed);
  EXPECT_EQ(m.root.at("a"), "1");
  ASSERT_EQ(m.by_id.size(), 1u);
  EXPECT_EQ(m.by_id.at("x").at("data-slice"), "1 2");
  EXPECT_FALSE(vantrel::scan_markup("<svg><g id='x' bad></svg>").well_formed);
  EXPECT_FALSE(vantrel::scan_markup("<svg><g>").well_formed);
  double v[4];
  EXPECT_EQ(vantrel::parse_numbers("1, 2.5 3 4", v, 4), 4);
  EXPECT_EQ(v[1], 2.5);
  EXPECT_EQ(vantrel::parse_numbers("1 2 3 4 5", v, 4), 0);
  EXPECT_EQ(vantrel::parse_numbers("1 x", v, 4), 0);
}

TEST_F(Skin_Test, CornersAreTheSameAtEveryWidth) {
  Fl_SVG_Skin light(Fl_SVG_Skin::Builtin::light);
  ASSERT_EQ(light.fail(), 0);
  light.apply();
  for (Fl_Boxtype t : {FL_UP_BOX, FL_DOWN_BOX, FL_ROUNDED_BOX}) {
    const vt::Capture narrow = draw_box(t, 40, 20, FL_BACKGROUND_COLOR);
    const vt::Capture wide = draw_box(t, 400, 20, FL_BACKGROUND_COLOR);
    // Left and right 10 columns (the corners and then some edge), and the
    // skin drew something other than the white behind.
    EXPECT_TRUE(same_columns(narrow, 0, wide, 0, 12)) << int(t);
    EXPECT_TRUE(same_columns(narrow, narrow.w - 12, wide, wide.w - 12, 12))
        << int(t);
    EXPECT_FALSE(wide.is(wide.w / 2, 3, 255, 255, 255)) << int(t);
    // The top edge is stretched: the same pixels all along it.
    EXPECT_TRUE(same_columns(wide, 100, wide, 300, 1)) << int(t);
  }
}

TEST_F(Skin_Test, ColoursFollowTheWidget) {
  std::unique_ptr<Fl_SVG_Skin> skin(make_test_skin());
  ASSERT_EQ(skin->fail(), 0);
  skin->apply();
  Fl_Window win(200, 60);
  Fl_Button button(10, 10, 120, 40);
  button.color(fl_rgb_color(200, 40, 30));
  button.selection_color(fl_rgb_color(20, 90, 220));
  win.end();
  vt::show_and_wait(win);
  const auto centre = [&] {
    button.redraw();
    const vt::Capture c = vt::read_window(win, 70, 30, 1, 1);
    return std::vector<unsigned char>(c.at(0, 0), c.at(0, 0) + 3);
  };
  EXPECT_EQ(centre(), (std::vector<unsigned char>{200, 40, 30}));
  button.value(1);  // pressed: the down box in the selection colour
  EXPECT_EQ(centre(), (std::vector<unsigned char>{20, 90, 220}));
  button.value(0);
  button.deactivate();
  uchar r, g, b;
  Fl::get_color(fl_inactive(button.color()), r, g, b);
  EXPECT_EQ(centre(), (std::vector<unsigned char>{r, g, b}));
  win.hide();
}

TEST_F(Skin_Test, SoftEdgesBlendWithWhatIsBelow) {
  std::unique_ptr<Fl_SVG_Skin> skin(make_test_skin());
  skin->apply();
  const vt::Capture on_white = draw_box(FL_UP_BOX, 40, 20, FL_BLACK, 255);
  const vt::Capture on_black = draw_box(FL_UP_BOX, 40, 20, FL_BLACK, 0);
  // The rounded corner's outermost pixel is transparent, its edge partly.
  EXPECT_TRUE(on_white.is(2, 2, 255, 255, 255));
  EXPECT_TRUE(on_black.is(2, 2, 0, 0, 0));
  const unsigned char *edge = on_white.at(3, 3);
  EXPECT_GT(edge[0], 0);
  EXPECT_LT(edge[0], 255) << "an edge pixel blended with white";
  EXPECT_TRUE(on_black.is(3, 3, 0, 0, 0));
  EXPECT_TRUE(on_white.is(20, 12, 0, 0, 0));
}

TEST_F(Skin_Test, RedrawingRendersNothingAgain) {
  Fl_SVG_Skin light(Fl_SVG_Skin::Builtin::light);
  light.apply();
  Fl_Window win(400, 300);
  for (int i = 0; i < 40; ++i) {
    Fl_Button *b =
        new Fl_Button(10 + (i % 4) * 95, 10 + (i / 4) * 28, 90, 24, "Button");
    if (i % 3 == 0) b->color(FL_RED);
  }
  win.end();
  vt::show_and_wait(win);
  vt::read_window(win, 0, 0, 10, 10);
  const unsigned long first = Fl_SVG_Skin::renders();
  win.redraw();
  vt::read_window(win, 0, 0, 10, 10);
  EXPECT_EQ(Fl_SVG_Skin::renders(), first);
  EXPECT_GT(Fl_SVG_Skin::box_cache_used(), 0u);
  win.hide();
}

TEST_F(Skin_Test, ApplyAndRestore) {
  Fl_Box_Draw_F *up = Fl::get_boxtype(FL_UP_BOX);
  const int dx = Fl::box_dx(FL_UP_BOX), dh = Fl::box_dh(FL_UP_BOX);
  const Fl_Color bg = Fl::get_color(FL_BACKGROUND_COLOR);
  const vt::Capture fltk = draw_box(FL_UP_BOX, 40, 20, FL_BACKGROUND_COLOR);
  {
    std::unique_ptr<Fl_SVG_Skin> skin(make_test_skin());
    skin->apply();
    EXPECT_EQ(Fl_SVG_Skin::applied(), skin.get());
    EXPECT_NE(Fl::get_boxtype(FL_UP_BOX), up);
    EXPECT_EQ(Fl::box_dx(FL_UP_BOX), 1);
    EXPECT_EQ(Fl::box_dh(FL_UP_BOX), 4);
    EXPECT_EQ(Fl::get_color(FL_BACKGROUND_COLOR), 0x20304000u);
    EXPECT_EQ(Fl::get_color(FL_SELECTION_COLOR), 0x00ff0000u);
    // Another skin restores first: the saved boxes stay FLTK's.
    Fl_SVG_Skin light(Fl_SVG_Skin::Builtin::light);
    light.apply();
    skin->apply();
    Fl_SVG_Skin::restore();
    EXPECT_EQ(Fl_SVG_Skin::applied(), nullptr);
    EXPECT_EQ(Fl::get_boxtype(FL_UP_BOX), up);
    EXPECT_EQ(Fl::box_dx(FL_UP_BOX), dx);
    EXPECT_EQ(Fl::box_dh(FL_UP_BOX), dh);
    EXPECT_EQ(Fl::get_color(FL_BACKGROUND_COLOR), bg);
    const vt::Capture back = draw_box(FL_UP_BOX, 40, 20, FL_BACKGROUND_COLOR);
    EXPECT_EQ(back.rgb, fltk.rgb);
    // Deleting an applied skin restores too.
    skin->apply();
  }
  EXPECT_EQ(Fl::get_boxtype(FL_UP_BOX), up);
}

TEST_F(Skin_Test, FreeSlotsAndSymbols) {
  std::unique_ptr<Fl_SVG_Skin> skin(make_test_skin());
  const Fl_Boxtype slot = Fl_Boxtype(FL_FREE_BOXTYPE + 3);
  EXPECT_EQ(skin->box(slot, "custom"), 0);
  EXPECT_EQ(skin->fail(), 0);
  skin->apply();
  EXPECT_TRUE(draw_box(slot, 30, 10, FL_BLACK).is(17, 7, 255, 0, 255));
  // @testdot: a square in the middle half of the symbol's box, in the
  // label's colour.
  const vt::Capture c = vt::capture(40, 40, [] {
    fl_draw_symbol("@testdot", 0, 0, 40, 40, fl_rgb_color(0, 0, 255));
  });
  EXPECT_TRUE(c.is(20, 20, 0, 0, 255));
  EXPECT_TRUE(c.is(2, 2, 255, 255, 255));
  // @testbar is a bar along the left edge; turned as FLTK turns "@2>"
  // (to point down), it lies along the top edge.
  for (const char *label : {"@testbar", "@2testbar"}) {
    const bool turned = label[1] == '2';
    const vt::Capture bar = vt::capture(40, 40, [label] {
      fl_draw_symbol(label, 0, 0, 40, 40, fl_rgb_color(0, 0, 255));
    });
    EXPECT_EQ(bar.is(3, 20, 0, 0, 255), !turned) << label;
    EXPECT_EQ(bar.is(20, 3, 0, 0, 255), turned) << label;
    EXPECT_TRUE(bar.is(20, 20, 255, 255, 255)) << label;
  }
}

TEST_F(Skin_Test, BrokenSkinsGiveFltksOwnBoxes) {
  Fl_Box_Draw_F *up = Fl::get_boxtype(FL_UP_BOX);
  Fl_Box_Draw_F *down = Fl::get_boxtype(FL_DOWN_BOX);
  const std::string head = "<svg xmlns='http://www.w3.org/2000/svg' "
                           "width='40' height='20'>";
  const std::string good_down =
      "<g id='down-box'><rect width='16' height='16'/></g>";
  struct Case {
    const char *what;
    std::string text;
    bool down_drawn;  // the well-made down box still comes from the skin
  } cases[] = {
      {"not SVG", "<html><body/></html>", false},
      {"broken XML", head + "<g id='up-box'><rect></svg>", false},
      {"no box at all", head + "<rect width='4' height='4'/></svg>", false},
      {"insets wider than the box",
       head +
           "<g id='up-box' data-slice='9'><rect width='16' height='16'/>"
           "</g>" +
           good_down + "</svg>",
       true},
      {"negative inset",
       head +
           "<g id='up-box' data-slice='-2'><rect width='16' "
           "height='16'/></g>" +
           good_down + "</svg>",
       true},
      {"inset not a number",
       head +
           "<g id='up-box' data-slice='a b c d'><rect width='16' "
           "height='16'/></g>" +
           good_down + "</svg>",
       true},
      {"absurd FLTK room",
       head +
           "<g id='up-box' data-inset='1 1 900 2'><rect width='16' "
           "height='16'/></g>" +
           good_down + "</svg>",
       true},
      {"FLTK room wider than the element",
       head +
           "<g id='up-box' data-inset='30 30 60 60'><rect width='16' "
           "height='16'/></g>" +
           good_down + "</svg>",
       true},
      {"empty element", head + "<g id='up-box'/>" + good_down + "</svg>", true},
  };
  for (const Case &c : cases) {
    Fl_SVG_Skin skin(c.text.data(), c.text.size());
    EXPECT_EQ(skin.fail(), +Fl_Image::ERR_FORMAT) << c.what;
    EXPECT_FALSE(skin.draws(FL_UP_BOX)) << c.what;
    EXPECT_EQ(skin.draws(FL_DOWN_BOX), c.down_drawn) << c.what;
    skin.apply();
    EXPECT_EQ(Fl::get_boxtype(FL_UP_BOX), up) << c.what;
    EXPECT_EQ(Fl::get_boxtype(FL_DOWN_BOX) != down, c.down_drawn) << c.what;
    // FLTK's own up box draws its frame: never an empty widget.
    EXPECT_FALSE(draw_box(FL_UP_BOX, 40, 20, FL_BACKGROUND_COLOR)
                     .is(2, 2, 255, 255, 255))
        << c.what;
    Fl_SVG_Skin::restore();
  }
  Fl_SVG_Skin missing("/nonexistent/skin.svg");
  EXPECT_EQ(missing.fail(), +Fl_Image::ERR_FILE_ACCESS);
  std::unique_ptr<Fl_SVG_Skin> skin(make_test_skin());
  EXPECT_EQ(skin->box(FL_FREE_BOXTYPE, "no-such-element"), -1);
  EXPECT_EQ(skin->fail(), +Fl_Image::ERR_FORMAT);
}

// Large boxes are drawn in bands around a centre FLTK fills: the same
// pixels as their whole raster drawn as one image.
TEST_F(Skin_Test, LargeBoxesDrawAsTheirWholeRaster) {
  Fl_SVG_Skin light(Fl_SVG_Skin::Builtin::light);
  light.apply();
  const std::string text = shipped_skin("light.svg");
  std::unique_ptr<vantrel::Skin_Sheet> sheet =
      vantrel::Skin_Sheet::load(text.data(), text.size());
  ASSERT_TRUE(sheet);
  const vantrel::Insets in{6, 6, 6, 6};  // the light skin's up and down box
  for (const auto &c : {std::make_pair(FL_DOWN_BOX, "down-box"),
                        std::make_pair(FL_UP_BOX, "up-box")}) {
    vantrel::Extent e;
    ASSERT_TRUE(sheet->extent(c.second, e));
    for (const auto &size :
         {std::make_pair(300, 260), std::make_pair(700, 90),
          // kept whole, its opaque centre drawn apart from its edges
          std::make_pair(200, 100)}) {
      const int W = size.first, H = size.second;
      const Fl_Color colour =
          c.first == FL_DOWN_BOX ? FL_BACKGROUND2_COLOR : FL_BACKGROUND_COLOR;
      const vt::Capture drawn = draw_box(c.first, W, H, colour);
      vantrel::Slice_Edges to;
      ASSERT_TRUE(vantrel::slice_edges(in, e.width, e.height, W, H, W, H, to));
      std::unique_ptr<vantrel::Natural_Render> natural =
          sheet->natural(c.second, Fl::get_color(colour) & 0xffffff00u, in, e,
                         to, vantrel::natural_middle(e.width, 6, 6, 1),
                         vantrel::natural_middle(e.height, 6, 6, 1));
      ASSERT_TRUE(natural);
      EXPECT_TRUE(natural->stretches && natural->solid) << c.second;
      bool rendered = true;
      std::unique_ptr<vantrel::Raster> whole =
          sheet->box(c.second, Fl::get_color(colour) & 0xffffff00u, in, e,
                     *natural, to, rendered);
      ASSERT_TRUE(whole);
      Fl_RGB_Image image(whole->data(), W, H, 4);
      const vt::Capture expected = vt::capture(
          W + 4, H + 4, [&image] { image.draw(2, 2); }, 255, 255, 255);
      EXPECT_EQ(drawn.rgb, expected.rgb) << c.second << " " << W << "x" << H;
    }
  }
}

TEST_F(Skin_Test, BoxTakesEffectAtTheNextApply) {
  std::unique_ptr<Fl_SVG_Skin> skin(make_test_skin());
  skin->apply();
  // The up box's rounded corner leaves its first pixel white; "custom" is a
  // magenta square.
  const auto rounded = [](int W) {
    return draw_box(FL_UP_BOX, W, 30, FL_BLACK).is(2, 2, 255, 255, 255);
  };
  const auto custom = [](int W) {
    return draw_box(FL_UP_BOX, W, 30, FL_BLACK).is(2, 2, 255, 0, 255);
  };
  ASSERT_TRUE(rounded(80));
  ASSERT_EQ(skin->box(FL_UP_BOX, "custom"), 0);
  // A size drawn before and a new one: both as before until apply().
  for (int W : {80, 81}) EXPECT_TRUE(rounded(W)) << W;
  skin->apply();
  for (int W : {80, 81}) EXPECT_TRUE(custom(W)) << W;
}

// A skin never takes over a symbol FLTK defines: FLTK's draws while the
// skin is applied and after restore(), and the element fails.
TEST_F(Skin_Test, FltksOwnSymbolsStay) {
  for (const char *name : {"menu", "->", "search", "circle", "plus"}) {
    const std::string label = std::string("@") + name;
    const auto dark = [&label] {
      return dark_pixels(vt::capture(40, 40, [&label] {
        fl_draw_symbol(label.c_str(), 0, 0, 40, 40, FL_BLACK);
      }));
    };
    const int before = dark();
    ASSERT_GT(before, 20) << name;
    const std::string text =
        std::string("<svg xmlns='http://www.w3.org/2000/svg' width='40' "
                    "height='20'><g id='up-box'><rect width='16' "
                    "height='16'/></g><g id='symbol-") +
        name + "'><rect width='16' height='16' fill='none'/></g></svg>";
    Fl_SVG_Skin skin(text.data(), text.size());
    EXPECT_EQ(skin.fail(), +Fl_Image::ERR_FORMAT) << name;
    EXPECT_TRUE(skin.draws(FL_UP_BOX)) << name;
    skin.apply();
    EXPECT_EQ(dark(), before) << name << " while applied";
    Fl_SVG_Skin::restore();
    EXPECT_EQ(dark(), before) << name << " after restore()";
  }
}

// Applied before Fl::scheme() and the first show(argc, argv) (which loads
// the scheme again), the skin still draws the boxes, in its colours.
TEST_F(Skin_Test, HoldsThroughSchemeAndShowWithArguments) {
  std::unique_ptr<Fl_SVG_Skin> skin(make_test_skin());
  skin->apply();
  Fl_Box_Draw_F *skinned = Fl::get_boxtype(FL_UP_BOX);
  Fl::scheme("gtk+");
  Fl_Box_Draw_F *gtk = Fl::get_boxtype(FL_UP_BOX);
  ASSERT_NE(gtk, skinned);
  Fl_Window win(200, 60);
  Fl_Button button(10, 10, 120, 40);
  button.color(fl_rgb_color(200, 40, 30));
  win.end();
  char arg0[] = "test_skin";
  char *argv[] = {arg0, nullptr};
  win.show(1, argv);
  win.wait_for_expose();
  Fl::check();
  EXPECT_EQ(Fl::get_boxtype(FL_UP_BOX), skinned);
  EXPECT_EQ(Fl::get_color(FL_BACKGROUND_COLOR), 0x20304000u);
  EXPECT_EQ(Fl_SVG_Skin::applied(), skin.get());
  // The button's centre in its colour, its rounded corner showing the
  // skin's background.
  const vt::Capture c = vt::read_window(win, 0, 0, 200, 60);
  EXPECT_TRUE(c.is(70, 30, 200, 40, 30));
  EXPECT_TRUE(c.is(10, 10, 0x20, 0x30, 0x40));
  // restore() gives back what FLTK set last: the scheme's box.
  Fl_SVG_Skin::restore();
  EXPECT_EQ(Fl::get_boxtype(FL_UP_BOX), gtk);
  Fl::scheme("none");
  win.hide();
}

// A window of a browser, an input, buttons and a scroll area resized
// through 50 sizes: the long boxes that grow with it are made at each draw
// and never kept whole, so every raster of the first paint is still kept
// at the end, and the box cache grows by little.
TEST_F(Skin_Test, ResizingKeepsTheSmallWidgetsRasters) {
  Fl_SVG_Skin light(Fl_SVG_Skin::Builtin::light);
  light.apply();
  Fl_Double_Window win(800, 600);
  Fl_Browser browser(10, 10, 500, 480);
  for (int i = 0; i < 40; ++i) browser.add("A row of the browser");
  Fl_Input input(10, 500, 500, 26);
  Fl_Scroll scroll(520, 10, 270, 480);
  new Fl_Box(FL_UP_BOX, 530, 20, 400, 900, "Content");
  scroll.end();
  for (int i = 0; i < 6; ++i)
    new Fl_Button(10 + i * 100, 540, 90, 26, "Button");
  // A large box of an element rendered at each size (in the light skin its
  // curves cross its slice lines): kept, so a redraw renders it no more.
  Fl_Box engraved(FL_ENGRAVED_BOX, 520, 500, 270, 28, "Engraved");
  win.end();
  win.resizable(&browser);
  vt::show_and_wait(win);
  vt::read_window(win, 0, 0, 4, 4);
  const vantrel::Box_Cache &cache = vantrel::Box_Cache::shared();
  const size_t used = Fl_SVG_Skin::box_cache_used();
  const unsigned long renders = Fl_SVG_Skin::renders();
  for (int i = 1; i <= 50; ++i) {
    win.size(800 + i * 7, 600 + i * 5);
    win.redraw();
    Fl::check();
    vt::read_window(win, 0, 0, 4, 4);
  }
  EXPECT_EQ(Fl_SVG_Skin::renders(), renders) << "no element rendered again";
  EXPECT_LT(Fl_SVG_Skin::box_cache_used(), used + (size_t(1) << 20));
  win.size(800, 600);
  win.redraw();
  Fl::check();
  vt::read_window(win, 0, 0, 4, 4);
  const unsigned long stores = cache.stores();
  const unsigned long rendered = Fl_SVG_Skin::renders();
  win.redraw();
  vt::read_window(win, 0, 0, 4, 4);
  EXPECT_EQ(cache.stores(), stores) << "the first paint's rasters are kept";
  EXPECT_EQ(Fl_SVG_Skin::renders(), rendered) << "a redraw renders nothing";
  win.hide();
}

#if FL_API_VERSION >= 10400
// Draws image (of device pixels) at (x, y) in units.
struct Image_Widget : Fl_Widget {
  Fl_RGB_Image *image;
  Image_Widget(int X, int Y, int W, int H, Fl_RGB_Image *i)
      : Fl_Widget(X, Y, W, H), image(i) {}
  void draw() override { image->draw(x(), y()); }
};

// The window's pixels at device resolution: d() bytes a pixel, rows packed.
std::vector<uchar> device_pixels(Fl_Window &win) {
  vt::show_and_wait(win);
  Fl::flush();
  win.make_current();
  Fl_RGB_Image *shot = fl_capture_window(&win, 0, 0, win.w(), win.h());
  std::vector<uchar> out;
  if (!shot) return out;
  const uchar *p = reinterpret_cast<const uchar *>(shot->data()[0]);
  out.assign(p, p + size_t(shot->data_w()) * shot->data_h() * shot->d());
  delete shot;
  win.hide();
  return out;
}

// At scale 2 a large box (drawn from corners and edge tiles) and a kept
// one with an opaque centre (drawn in parts) show the device pixels of
// the whole stretched raster, drawn as one image.
TEST_F(Skin_Test, BoxesInPartsAtScaleTwoShowTheirWholeRaster) {
  Fl_SVG_Skin light(Fl_SVG_Skin::Builtin::light);
  light.apply();
  Fl::screen_scale(0, 2.0f);
  const std::string text = shipped_skin("light.svg");
  std::unique_ptr<vantrel::Skin_Sheet> sheet =
      vantrel::Skin_Sheet::load(text.data(), text.size());
  ASSERT_TRUE(sheet);
  const vantrel::Insets in{6, 6, 6, 6};
  for (const auto &c : {std::make_pair(FL_DOWN_BOX, "down-box"),
                        std::make_pair(FL_UP_BOX, "up-box")}) {
    vantrel::Extent e;
    ASSERT_TRUE(sheet->extent(c.second, e));
    for (const auto &size :
         {std::make_pair(600, 170), std::make_pair(200, 100)}) {
      const int W = size.first, H = size.second;
      const Fl_Color colour =
          c.first == FL_DOWN_BOX ? FL_BACKGROUND2_COLOR : FL_BACKGROUND_COLOR;
      const unsigned rgb = Fl::get_color(colour) & 0xffffff00u;
      vantrel::Slice_Edges to;
      ASSERT_TRUE(
          vantrel::slice_edges(in, e.width, e.height, W, H, 2 * W, 2 * H, to));
      std::unique_ptr<vantrel::Natural_Render> natural = sheet->natural(
          c.second, rgb, in, e, to, vantrel::natural_middle(e.width, 6, 6, 2),
          vantrel::natural_middle(e.height, 6, 6, 2));
      ASSERT_TRUE(natural);
      EXPECT_TRUE(natural->uniform && natural->solid) << c.second;
      bool rendered = true;
      std::unique_ptr<vantrel::Raster> whole =
          sheet->box(c.second, rgb, in, e, *natural, to, rendered);
      ASSERT_TRUE(whole);
      Fl_RGB_Image image(whole->data(), 2 * W, 2 * H, 4);
      image.scale(W, H, 0, 1);
      Fl_Window drawn(W + 4, H + 4);
      Fl_Box box(c.first, 2, 2, W, H, nullptr);
      box.color(colour);
      drawn.end();
      Fl_Window expected(W + 4, H + 4);
      Image_Widget shown(2, 2, W, H, &image);
      expected.end();
      const std::vector<uchar> a = device_pixels(drawn);
      const std::vector<uchar> b = device_pixels(expected);
      ASSERT_EQ(a.size(), size_t(2 * (W + 4)) * 2 * (H + 4) * 3);
      EXPECT_TRUE(a == b) << c.second << " " << W << "x" << H;
    }
  }
  Fl::screen_scale(0, 1.0f);
}

TEST_F(Skin_Test, DevicePixelsAtScaleTwo) {
  std::unique_ptr<Fl_SVG_Skin> skin(make_test_skin());
  skin->apply();
  Fl::screen_scale(0, 2.0f);
  Fl_Window win(100, 40);
  Fl_Box box(FL_DOWN_BOX, 10, 10, 40, 20, nullptr);
  box.color(fl_rgb_color(255, 255, 255));
  win.end();
  vt::show_and_wait(win);
  // The black half-unit column is one device pixel, crisp, beside white:
  // read back at device resolution (FLTK 1.4 reads units, so read the
  // window's pixels through an image of twice the size).
  Fl::flush();
  win.make_current();
  Fl_RGB_Image *shot = fl_capture_window(&win, 10, 10, 4, 4);
  ASSERT_NE(shot, nullptr);
  ASSERT_EQ(shot->data_w(), 8);
  const uchar *p = reinterpret_cast<const uchar *>(shot->data()[0]);
  const int d = shot->d();
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[d], 255) << "the second device pixel is white";
  delete shot;
  win.hide();
  Fl::screen_scale(0, 1.0f);
}
#endif
