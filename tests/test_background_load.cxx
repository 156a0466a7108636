//
// Images loaded on worker threads (Fl_SVG_Image::Load::in_background): a
// window's first paint shows nothing where they are, then each appears as
// its pixels are ready, the same pixels as an image loaded at once;
// failures, images deleted or restyled while their load runs, and drawing
// elsewhere than into a window.
//

#include "support/files.H"
#include "support/x11.H"

#include "Fl_SVG_Image.H"

#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using vantrel::Fl_SVG_Image;
using Load = Fl_SVG_Image::Load;

// A 24 x 24 document: a disc of the given colour on a transparent ground.
std::string disc(unsigned rgb) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%06x", rgb & 0xffffff);
  return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='24' "
                     "height='24'><circle cx='12' cy='12' r='10' fill='") +
         colour + "'/></svg>";
}

// Runs FLTK's loop until done() holds or 20 seconds pass.
template <class Done> bool wait_until(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.005);
  }
  Fl::flush();
  return true;
}

// Boxes in a row, each showing one image.
struct Row {
  Fl_Window win;
  std::vector<Fl_Box *> boxes;
  explicit Row(int n) : win(n * 30 + 10, 40, "background") {
    win.color(FL_WHITE);
    for (int i = 0; i < n; ++i)
      boxes.push_back(new Fl_Box(FL_NO_BOX, 10 + 30 * i, 8, 24, 24, nullptr));
    win.end();
  }
};

TEST(BackgroundLoad, FirstPaintShowsNothingThenEachImageAsItsPixelsAreReady) {
  vt::open_display();
  const int n = 16;
  std::vector<std::unique_ptr<vt::TempFile>> files;
  std::vector<std::unique_ptr<Fl_SVG_Image>> images;
  Row row(n);
  vt::show_and_wait(row.win);
  for (int i = 0; i < n; ++i) {
    files.push_back(
        std::make_unique<vt::TempFile>(disc(0x102030u * (i + 1) + 0x400000u)));
    images.push_back(std::make_unique<Fl_SVG_Image>(
        files.back()->path(), 24, 24, FL_WHITE, Load::in_background));
    row.boxes[i]->image(images.back().get());
  }
  // The first paint with the images, without running FLTK's loop (whose
  // timeout would let a second paint take the workers' results): it handed
  // every image to the workers and drew nothing.
  row.win.redraw();
  Fl::flush();
  const vt::Capture first = vt::read_window(row.win, 0, 0, row.win.w(), 40);
  int drawn = 0;
  for (size_t i = 0; i < first.rgb.size(); ++i) drawn += first.rgb[i] != 255;
  EXPECT_EQ(drawn, 0);
  for (const auto &img : images) EXPECT_FALSE(img->rendered());

  // Each is shown once ready, without anything but FLTK's loop running.
  ASSERT_TRUE(wait_until([&] {
    for (const auto &img : images)
      if (!img->rendered()) return false;
    return true;
  }));
  const vt::Capture later = vt::read_window(row.win, 0, 0, row.win.w(), 40);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    Fl_SVG_Image now(files[i]->path(), 24, 24, FL_WHITE);
    const vt::Capture want = vt::draw_offscreen(now, 24, 24);
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        for (int k = 0; k < 3; ++k)
          wrong += std::abs(int(later.at(10 + 30 * i + x, 8 + y)[k]) -
                            int(want.at(x, y)[k])) > 2;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(images[i]->pt_width(), 24);
  }
  row.win.hide();
}

TEST(BackgroundLoad, FailuresShowThePlaceholderOnceTheWorkersGiveUp) {
  vt::open_display();
  vt::TempFile broken("<svg xmlns='http://www.w3.org/2000/svg'");
  vt::TempFile text("plain text, not a document");
  const struct {
    const char *path;
    int fail;
  } cases[] = {
      {broken.path(), int(Fl_Image::ERR_FORMAT)},
      {text.path(), int(Fl_Image::ERR_FORMAT)},
      {"/nonexistent/icon.svg", int(Fl_Image::ERR_FILE_ACCESS)},
  };
  Row row(3);
  std::vector<std::unique_ptr<Fl_SVG_Image>> images;
  for (int i = 0; i < 3; ++i) {
    images.push_back(std::make_unique<Fl_SVG_Image>(
        cases[i].path, 24, 24, FL_WHITE, Load::in_background));
    row.boxes[i]->image(images.back().get());
  }
  vt::show_and_wait(row.win);
  ASSERT_TRUE(wait_until([&] {
    for (const auto &img : images)
      if (img->has_document()) return false;
    return true;
  }));
  const vt::Capture shot = vt::read_window(row.win, 0, 0, row.win.w(), 40);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(images[i]->fail(), cases[i].fail);
    // The placeholder's black outline, at the image's corner.
    EXPECT_TRUE(shot.is(10 + 30 * i, 8, 0, 0, 0));
    EXPECT_TRUE(shot.is(10 + 30 * i + 23, 8 + 23, 0, 0, 0));
  }
  row.win.hide();
}

TEST(BackgroundLoad, ImagesDeletedOrRestyledWhileTheirLoadRuns) {
  vt::open_display();
  vt::TempFile file(disc(0xff0000));
  const int n = 40;
  Row row(n);
  std::vector<std::unique_ptr<Fl_SVG_Image>> images;
  for (int i = 0; i < n; ++i) {
    images.push_back(std::make_unique<Fl_SVG_Image>(
        file.path(), 24, 24, FL_WHITE, Load::in_background));
    row.boxes[i]->image(images.back().get());
  }
  vt::show_and_wait(row.win);
  // Restyled: the load under the former stylesheet is forgotten.
  images[0]->stylesheet("circle { fill: #0000ff }");
  // Deleted: the workers' results go nowhere.
  for (int i = 1; i < n; ++i) {
    row.boxes[i]->image(nullptr);
    images[i].reset();
  }
  row.win.redraw();
  ASSERT_TRUE(wait_until([&] { return images[0]->rendered(); }));
  EXPECT_STREQ(images[0]->stylesheet(), "circle { fill: #0000ff }");
  const vt::Capture shot = vt::read_window(row.win, 10, 8, 24, 24);
  EXPECT_TRUE(shot.is(12, 12, 0, 0, 255));
  row.win.hide();
}

TEST(BackgroundLoad, OffscreenDrawsAndCopiesLoadAtOnce) {
  vt::open_display();
  vt::TempFile file(disc(0x00ff00));
  Fl_SVG_Image drawn(file.path(), 24, 24, FL_WHITE, Load::in_background);
  EXPECT_TRUE(vt::draw_offscreen(drawn, 24, 24).is(12, 12, 0, 255, 0));
  EXPECT_TRUE(drawn.rendered());

  Fl_SVG_Image copied(file.path(), 24, 24, FL_WHITE, Load::in_background);
  std::unique_ptr<Fl_Image> copy(copied.copy(12, 12));
  ASSERT_NE(copy->data(), nullptr);
  const unsigned char *centre =
      reinterpret_cast<const unsigned char *>(copy->data()[0]) +
      (6 * 12 + 6) * 4;
  EXPECT_EQ(centre[0], 0);
  EXPECT_EQ(centre[1], 255);
  EXPECT_EQ(centre[3], 255);
}

}  // namespace
