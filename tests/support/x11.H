//
// Test support: the display (an X server, or with FLTK 1.4 a Wayland
// compositor), and reading back what was drawn on it (offscreen, as a
// widget draws an image, or in a shown window).
//

#ifndef vantrel_test_support_x11_H
#define vantrel_test_support_x11_H

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Image.H"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#if FL_API_VERSION >= 10400
#include <FL/Fl_RGB_Image.H>
#endif

#include <functional>
#include <memory>
#include <vector>

namespace vt {

/// Opens the X display once (the tests run under Xvfb).
inline void open_display() {
  static bool opened = false;
  if (!opened) {
    fl_open_display();
    opened = true;
  }
}

/// RGB pixels read back from an offscreen drawing.
struct Capture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char *at(int x, int y) const { return &rgb[(y * w + x) * 3]; }
  bool is(int x, int y, int r, int g, int b) const {
    const unsigned char *p = at(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
  }
};

/// Clears a W x H offscreen to (br, bg, bb), runs draw() on it and reads
/// back what was drawn.
inline Capture capture(int W, int H, const std::function<void()> &draw,
                       unsigned char br = 255, unsigned char bg = 255,
                       unsigned char bb = 255) {
  open_display();
  Fl_Offscreen off = fl_create_offscreen(W, H);
  fl_begin_offscreen(off);
  fl_color(br, bg, bb);
  fl_rectf(0, 0, W, H);
  draw();
  Capture c;
  c.w = W;
  c.h = H;
  c.rgb.resize(static_cast<size_t>(W) * H * 3);
  fl_read_image(c.rgb.data(), 0, 0, W, H);
  fl_end_offscreen();
  fl_delete_offscreen(off);
  return c;
}

/// Draws img at WP x HP onto white and tells whether what appeared is
/// FLTK's empty-image placeholder: a black outline of the image's W x H
/// (whatever size was asked for) with both diagonals.
inline ::testing::AssertionResult
draws_placeholder(vantrel::Fl_SVG_Image &img, int W, int H, int WP, int HP) {
  const Capture c =
      capture(W + 10, H + 10, [&] { img.draw(0, 0, WP, HP, 0, 0); });
  const bool ok = c.is(0, 0, 0, 0, 0) && c.is(W - 1, 0, 0, 0, 0) &&
                  c.is(0, H - 1, 0, 0, 0) && c.is(W - 1, H - 1, 0, 0, 0) &&
                  c.is(W / 2, 0, 0, 0, 0) &&
                  c.is(W / 2, H / 4, 255, 255, 255) &&  // off the diagonals
                  c.is(W + 5, H + 5, 255, 255, 255);    // outside
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no placeholder outline drawn";
}

/// The same, drawn at the image's own size.
inline ::testing::AssertionResult draws_placeholder(vantrel::Fl_SVG_Image &img,
                                                    int W, int H) {
  return draws_placeholder(img, W, H, W, H);
}

/// Draws img at W x H into an offscreen, as a widget draws it, and returns
/// what appeared there (on white).
inline Capture draw_offscreen(vantrel::Fl_SVG_Image &img, int W, int H) {
  return capture(W, H, [&] { img.draw(0, 0, W, H, 0, 0); });
}

/// The image's raster (R, G, B, A bytes of w() x h() pixels); empty when
/// it has none.
inline std::vector<unsigned char>
raster_bytes(const vantrel::Fl_SVG_Image &img) {
  if (!img.array) return {};
  return std::vector<unsigned char>(
      img.array, img.array + static_cast<size_t>(img.w()) * img.h() * 4);
}

/// Draws img at W x H into an offscreen and returns its raster.
inline std::vector<unsigned char> drawn_raster(vantrel::Fl_SVG_Image &img,
                                               int W, int H) {
  draw_offscreen(img, W, H);
  return raster_bytes(img);
}

/// Whether FLTK draws through Wayland (FLTK 1.4 in a Wayland session)
/// rather than X11.
inline bool on_wayland() {
#if FL_API_VERSION >= 10400 && defined(FLTK_USE_WAYLAND)
  open_display();
  return fl_wl_display() != nullptr;
#else
  return false;
#endif
}

/// Waits until the X server has handled every request sent (drawing
/// included). Under Wayland FLTK draws into buffers of its own, which
/// are read back directly: nothing to wait for.
inline void sync_display() {
  if (!on_wayland()) XSync(fl_display, False);
}

/// How many device pixels one unit spans in the shown window win: FLTK's
/// scale of its screen (FLTK 1.4) times, under Wayland, the compositor's
/// buffer scale of the window.
inline double window_scale(Fl_Window &win) {
#if FL_API_VERSION >= 10400
  double s = Fl::screen_scale(win.screen_num());
#if defined(FLTK_USE_WAYLAND)
  if (on_wayland()) s *= fl_wl_buffer_scale(&win);
#endif
  return s;
#else
  (void)win;
  return 1.0;
#endif
}

/// Shows the window and returns once it is mapped and drawn.
inline void show_and_wait(Fl_Window &win) {
  win.show();
  win.wait_for_expose();
  Fl::flush();
  sync_display();
  Fl::check();
}

/// What the shown window win shows at (X, Y, W, H), once what is pending
/// is drawn (FLTK's loop is not run: no timeout fires meanwhile).
inline Capture read_window(Fl_Window &win, int X, int Y, int W, int H) {
  Fl::flush();
  sync_display();
  win.make_current();
  Capture shot;
  shot.w = W;
  shot.h = H;
  shot.rgb.resize(static_cast<size_t>(W) * H * 3);
  fl_read_image(shot.rgb.data(), X, Y, W, H);
  return shot;
}

/// The device pixels of (X, Y, W, H) units of the shown window win, as
/// 0xRRGGBB (with FLTK 1.3, one pixel a unit).
struct Device {
  int w = 0, h = 0;
  std::vector<unsigned long> px;
  unsigned long at(int x, int y) const { return px[size_t(y) * w + x]; }
};

inline Device read_device(Fl_Window &win, int X, int Y, int W, int H) {
  Fl::flush();
  sync_display();
  Device d;
#if FL_API_VERSION >= 10400
  // FLTK's own reading of a window, at its device resolution.
  std::unique_ptr<Fl_RGB_Image> shot(fl_capture_window(&win, X, Y, W, H));
  if (!shot || !shot->data() || shot->d() < 3) return d;
  d.w = shot->data_w();
  d.h = shot->data_h();
  const int ld = shot->ld() ? shot->ld() : d.w * shot->d();
  const unsigned char *p =
      reinterpret_cast<const unsigned char *>(shot->data()[0]);
  d.px.resize(size_t(d.w) * d.h);
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) {
      const unsigned char *q = p + size_t(y) * ld + size_t(x) * shot->d();
      d.px[size_t(y) * d.w + x] =
          (unsigned long)q[0] << 16 | (unsigned long)q[1] << 8 | q[2];
    }
#else
  const Capture c = read_window(win, X, Y, W, H);
  d.w = c.w;
  d.h = c.h;
  d.px.resize(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char *q = c.at(x, y);
      d.px[size_t(y) * W + x] =
          (unsigned long)q[0] << 16 | (unsigned long)q[1] << 8 | q[2];
    }
#endif
  return d;
}

}  // namespace vt

#endif
