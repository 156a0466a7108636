//
// look_gallery: FLTK's widget kinds in their usual combinations under a
// shipped skin, measured from the window's own pixels: for a text probe
// the greatest contrast any pixel of its area has against the area's
// commonest colour (4.5:1 needed), for a part a user acts on the contrast
// of its sharpest edge (3:1 needed).
//   look_gallery light|dark|light-contrast|dark-contrast|none [OUT.ppm]
//                [--stay SECONDS] [--dialog message|choice|file|color]
//                [--page widgets|tables]
// Prints a table; with OUT.ppm also saves what the window shows. --stay
// keeps the window open afterwards (for screenshots of menus opened from
// outside); --dialog then opens one of FLTK's dialogs over it. The page
// "tables" shows what programs draw themselves: a table whose cells and
// headers it draws with fl_draw() in FLTK's named colours, a tree, a text
// editor in FL_BLACK, a tab in its own yellow with a white label and a
// label colour the program computed before the skin was applied.
//

#include "skin/fltk_look.H"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Roller.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Table_Row.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/Fl_Tree.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#if FL_API_VERSION >= 10400
#include <FL/Fl_RGB_Image.H>
#endif
#include <Fl_SVG_Skin.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using vantrel::contrast_ratio;
using vantrel::Fl_SVG_Skin;

namespace {

struct Probe {
  const char *name;
  bool text;  // else a part a user acts on
  int x, y, w, h;
};

// A table as FLTK's own example programs draw one: headers in FL_BLACK on
// a raised box, cells in FL_BLACK on FL_WHITE, the selected row in the
// selection colour.
class Table : public Fl_Table_Row {
public:
  Table(int X, int Y, int W, int H) : Fl_Table_Row(X, Y, W, H) {
    rows(5);
    cols(3);
    col_header(1);
    row_header(1);
    col_header_height(25);
    row_height_all(25);
    row_header_width(40);
    col_width_all(80);
    end();
  }

protected:
  void draw_cell(TableContext context, int R, int C, int X, int Y, int W,
                 int H) override {
    char text[32];
    switch (context) {
    case CONTEXT_COL_HEADER:
    case CONTEXT_ROW_HEADER:
      std::snprintf(text, sizeof text, "%c%d", 'A' + C, R + 1);
      if (context == CONTEXT_COL_HEADER) std::snprintf(text, 32, "Col %d", C);
      if (context == CONTEXT_ROW_HEADER) std::snprintf(text, 32, "%d", R);
      fl_push_clip(X, Y, W, H);
      fl_draw_box(FL_THIN_UP_BOX, X, Y, W, H, FL_LIGHT1);
      fl_color(FL_BLACK);
      fl_draw(text, X, Y, W, H, FL_ALIGN_CENTER);
      fl_pop_clip();
      return;
    case CONTEXT_CELL:
      std::snprintf(text, sizeof text, "cell %d", R * 10 + C);
      fl_push_clip(X, Y, W, H);
      fl_color(row_selected(R) ? selection_color() : FL_WHITE);
      fl_rectf(X, Y, W, H);
      fl_color(row_selected(R) ? FL_WHITE : FL_BLACK);
      fl_draw(text, X + 4, Y, W - 4, H, FL_ALIGN_LEFT);
      fl_color(FL_LIGHT2);
      fl_rect(X, Y, W, H);
      fl_pop_clip();
      return;
    default: return;
    }
  }
};

}  // namespace

// Shows win, gives focus its focus, reads the window's pixels back and
// prints each probe's contrast; saves, stays and opens a dialog as asked.
// 0 when every probe meets its goal.
int show_and_measure(Fl_Double_Window &win, Fl_Widget *focus,
                     const std::vector<Probe> &probes, int argc, char **argv) {
  win.end();
  win.show();
  for (int i = 0; i < 20; ++i) Fl::wait(0.05);
  if (focus) focus->take_focus();
  for (int i = 0; i < 10; ++i) Fl::wait(0.05);
  Fl::flush();

  // The window's device pixels: S of them a unit (FLTK 1.4's scaling).
  int W = win.w(), H = win.h(), S = 1;
  std::vector<unsigned char> px;
#if FL_API_VERSION >= 10400
  {
    std::unique_ptr<Fl_RGB_Image> shot(fl_capture_window(&win, 0, 0, W, H));
    if (!shot || !shot->data() || shot->d() < 3) return 2;
    S = std::max(1, shot->data_w() / W);
    const int ld = shot->ld() ? shot->ld() : shot->data_w() * shot->d();
    const unsigned char *p =
        reinterpret_cast<const unsigned char *>(shot->data()[0]);
    W = shot->data_w();
    H = shot->data_h();
    px.resize(size_t(W) * H * 3);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        std::memcpy(&px[(size_t(y) * W + x) * 3],
                    p + size_t(y) * ld + size_t(x) * shot->d(), 3);
  }
#else
  px.resize(size_t(W) * H * 3);
  win.make_current();
  fl_read_image(px.data(), 0, 0, W, H);
#endif
  const auto at = [&](int x, int y) {
    const unsigned char *p = &px[(size_t(y) * W + x) * 3];
    return unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8;
  };
  std::printf("%-26s %-5s %8s %s\n", "probe", "kind", "contrast", "goal");
  int failed = 0;
  std::printf("scale %d\n", S);
  for (Probe p : probes) {
    p.x *= S;
    p.y *= S;
    p.w *= S;
    p.h *= S;
    std::map<unsigned, int> count;
    for (int y = p.y; y < p.y + p.h; ++y)
      for (int x = p.x; x < p.x + p.w; ++x) ++count[at(x, y)];
    unsigned bg = 0;
    int best = 0;
    for (const auto &e : count)
      if (e.second > best) {
        best = e.second;
        bg = e.first;
      }
    double c = 1;
    if (p.text) {
      for (const auto &e : count) c = std::max(c, contrast_ratio(e.first, bg));
    } else {
      // A part's sharpest edge: pixels up to two apart (an antialiased
      // edge spreads over two).
      for (int y = p.y; y < p.y + p.h; ++y)
        for (int x = p.x; x < p.x + p.w; ++x)
          for (int d = 1; d <= 2; ++d) {
            if (x + d < p.x + p.w)
              c = std::max(c, contrast_ratio(at(x, y), at(x + d, y)));
            if (y + d < p.y + p.h)
              c = std::max(c, contrast_ratio(at(x, y), at(x, y + d)));
          }
    }
    const double goal = p.text ? 4.5 : 3.0;
    if (c < goal) ++failed;
    std::printf("%-26s %-5s %8.2f %s\n", p.name, p.text ? "text" : "part", c,
                c >= goal ? "ok" : "BELOW");
  }
  if (argc > 2) {
    if (FILE *f = std::fopen(argv[2], "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", W, H);
      std::fwrite(px.data(), 1, px.size(), f);
      std::fclose(f);
    }
  }
  double stay = 0;
  const char *dialog = nullptr;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--stay") == 0) stay = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--dialog") == 0) dialog = argv[i + 1];
  }
  Fl::add_timeout(stay, [](void *) { std::exit(0); });
  if (dialog && std::strcmp(dialog, "message") == 0) {
    fl_message("A message from the program.");
  } else if (dialog && std::strcmp(dialog, "choice") == 0) {
    fl_choice("Save the changes?", "Cancel", "Save", "Discard");
  } else if (dialog && std::strcmp(dialog, "file") == 0) {
    Fl_File_Chooser chooser("/usr/share", "*", Fl_File_Chooser::SINGLE,
                            "Open a file");
    chooser.show();
    while (chooser.shown()) Fl::wait();
  } else if (dialog && std::strcmp(dialog, "color") == 0) {
    uchar r = 200, g = 80, b = 40;
    fl_color_chooser("A colour", r, g, b);
  }
  while (stay > 0) Fl::wait();
  return failed ? 1 : 0;
}

// The page of what programs draw themselves.
int table_page(int argc, char **argv, Fl_Color computed) {
  Fl_Double_Window win(0, 0, 520, 330, "look gallery: tables");
  Table table(10, 10, 300, 180);
  table.selection_color(FL_SELECTION_COLOR);
  table.select_row(1);
  Fl_Tree tree(320, 10, 190, 180);
  tree.showroot(0);
  tree.add("Fruit/Apple");
  tree.add("Fruit/Pear");
  tree.add("Vegetables/Carrot");
  tree.add("Vegetables/Leek");
  tree.close("Vegetables");
  Fl_Text_Buffer buffer;
  buffer.text("Editor text in FL_BLACK\nsecond line");
  Fl_Text_Editor editor(10, 200, 300, 70);
  editor.buffer(&buffer);
  editor.textcolor(FL_BLACK);
  Fl_Tabs tabs(320, 200, 190, 70);
  Fl_Group yellow(320, 225, 190, 45, "Yellow");
  yellow.color(FL_YELLOW);
  yellow.selection_color(FL_YELLOW);
  yellow.labelcolor(FL_WHITE);
  yellow.end();
  Fl_Group plain(320, 225, 190, 45, "Plain");
  plain.end();
  tabs.end();
  // As FLTK's documentation shows: the selected tab in its group's colour.
  tabs.selection_color(FL_YELLOW);
  Fl_Box dim(10, 280, 300, 40, "A label in a colour computed before");
  dim.labelcolor(computed);
  win.end();
  const std::vector<Probe> probes = {
      {"table column header", true, 55, 13, 70, 20},
      {"table row header", true, 13, 38, 36, 20},
      {"table cell", true, 55, 38, 70, 20},
      {"table selected row", true, 55, 63, 70, 20},
      {"tree item", true, 345, 13, 120, 16},
      {"tree open/close mark", false, 322, 12, 32, 18},
      {"editor FL_BLACK text", true, 14, 203, 200, 16},
      {"tab label on FL_YELLOW", true, 324, 203, 52, 20},
      {"label computed before", true, 20, 288, 280, 24},
  };
  return show_and_measure(win, &editor, probes, argc, argv);
}

int main(int argc, char **argv) {
  const char *which = argc > 1 ? argv[1] : "light";
  std::unique_ptr<Fl_SVG_Skin> skin;
  const struct {
    const char *name;
    Fl_SVG_Skin::Builtin b;
  } names[] = {{"light", Fl_SVG_Skin::Builtin::light},
               {"dark", Fl_SVG_Skin::Builtin::dark},
               {"light-contrast", Fl_SVG_Skin::Builtin::light_contrast},
               {"dark-contrast", Fl_SVG_Skin::Builtin::dark_contrast}};
  for (const auto &n : names)
    if (std::strcmp(which, n.name) == 0) skin.reset(new Fl_SVG_Skin(n.b));
  const char *page = "widgets";
  for (int i = 3; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--page") == 0) page = argv[i + 1];
  const bool tables = std::strcmp(page, "tables") == 0;
  // A colour a program computes from FLTK's before the skin is applied
  // (a dimmed label): a value, which no skin maps.
  const Fl_Color computed =
      fl_color_average(FL_BLACK, FL_BACKGROUND_COLOR, .7f);
  if (skin) skin->apply();
  if (tables) return table_page(argc, argv, computed);

  Fl_Double_Window win(0, 0, 520, 330, "look gallery");
  Fl_Menu_Bar bar(0, 0, 520, 25);
  bar.add("File/Open");
  bar.add("Edit/Copy");
  Fl_Button button(10, 35, 90, 26, "Button");
  Fl_Return_Button ret(110, 35, 100, 26, "Close");
  Fl_Light_Button light(220, 35, 90, 26, "Light");
  light.value(1);
  Fl_Check_Button check(10, 70, 90, 24, "Check");
  Fl_Check_Button ticked(110, 70, 90, 24, "Ticked");
  ticked.value(1);
  Fl_Round_Button radio(220, 70, 90, 24, "Radio");
  radio.value(1);
  Fl_Input input(60, 105, 150, 26, "Input");
  input.value("Text here");
  Fl_Choice choice(250, 105, 75, 26, "Pick");
  choice.add("First");
  choice.add("Second");
  choice.value(0);
  Fl_Slider slider(10, 145, 200, 20);
  slider.type(FL_HOR_NICE_SLIDER);
  slider.value(0.4);
  Fl_Scrollbar scroll(10, 175, 200, 16);
  scroll.type(FL_HORIZONTAL);
  scroll.value(20, 20, 0, 100);
  Fl_Roller roller(220, 145, 90, 20);
  roller.type(FL_HORIZONTAL);
  Fl_Browser browser(10, 200, 200, 70);
  browser.add("A browser line");
  browser.add("Second line");
  browser.select(2);
  Fl_Tabs tabs(330, 35, 180, 110);
  Fl_Group tab1(330, 60, 180, 85, "Tab one");
  tab1.end();
  Fl_Group tab2(330, 60, 180, 85, "Two");
  tab2.end();
  tabs.end();
  Fl_Text_Buffer buffer;
  buffer.text("Editor text in FL_BLACK");
  Fl_Text_Display editor(220, 200, 290, 70);
  editor.buffer(&buffer);
  editor.textcolor(FL_BLACK);
  Fl_Box own(10, 280, 240, 40, "A label in FL_BLACK");
  own.labelcolor(FL_BLACK);
  Fl_Box red(260, 280, 250, 40, "FL_DARK_RED on FL_WHITE");
  red.box(FL_FLAT_BOX);
  red.color(FL_WHITE);
  red.labelcolor(FL_DARK_RED);
  win.end();
  const std::vector<Probe> probes = {
      {"menu bar title", true, 4, 3, 40, 19},
      {"button label", true, 14, 39, 82, 18},
      {"return button label", true, 114, 39, 60, 18},
      {"return button arrow", false, 183, 38, 23, 20},
      {"light button lamp", false, 222, 40, 12, 16},
      {"check box (unticked)", false, 10, 73, 17, 18},
      {"check box tick", false, 110, 73, 17, 18},
      {"check label", true, 32, 72, 60, 20},
      {"radio dot", false, 220, 73, 17, 18},
      {"input label", true, 14, 108, 44, 20},
      {"input text", true, 64, 108, 120, 20},
      {"choice text", true, 254, 108, 46, 20},
      {"choice arrow", false, 303, 108, 18, 20},
      {"nice slider knob", false, 84, 147, 16, 17},
      {"scroll bar knob", false, 58, 176, 40, 14},
      {"scroll bar arrow", false, 12, 177, 12, 12},
      {"roller", false, 222, 146, 86, 18},
      {"browser line", true, 14, 202, 150, 16},
      {"browser selected line", true, 14, 218, 150, 16},
      {"tab label", true, 334, 38, 60, 20},
      {"editor FL_BLACK text", true, 224, 203, 200, 18},
      {"label FL_BLACK", true, 30, 288, 200, 24},
      {"FL_DARK_RED on FL_WHITE", true, 270, 288, 230, 24},
  };
  return show_and_measure(win, &input, probes, argc, argv);
}
