//
// The pixel passes against the rules they implement, written down plainly
// here: one table of {pass, rule}. Every pass meets every (channel, alpha)
// pair in every lane of a vector and, where it flattens, every (channel,
// alpha, background) combination, through both the vector blocks and the
// pixel-by-pixel path: as the library runs it, and in each copy (baseline,
// AVX2, AVX-512) the processor can run. Which copy the library runs is
// checked too.
//

#include "document/pixels.H"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vantrel::Pixel_isa;

// The copy under test: the one the library runs, or Pixel_isa(copy).
const int dispatched = -1;

std::string copy_name(int copy) {
  return copy == dispatched ? "dispatched"
                            : vantrel::pixel_isa_name(Pixel_isa(copy));
}

// --- the rules, as written down ----------------------------------------------

// cairo's rounded division of a product of bytes by 255.
unsigned div255(unsigned product) {
  const unsigned t = product + 128;
  return (t + (t >> 8)) >> 8;
}

// The premultiplied channel over the background, bg * (255 - alpha) / 255
// rounded as cairo's OVER operator rounds it, capped at 255.
unsigned char over(unsigned channel, unsigned alpha, unsigned bg) {
  const unsigned v = channel + div255(bg * (255 - alpha));
  return static_cast<unsigned char>(v > 255 ? 255 : v);
}

bool partial(unsigned alpha) { return alpha != 0 && alpha != 255; }

// Flattening: partly transparent pixels over the background, made opaque;
// the others keep their bytes. in and out are R, G, B, A.
void flatten_rule(const unsigned char in[4], const unsigned char bg[3],
                  unsigned char out[4]) {
  const unsigned a = in[3];
  for (int c = 0; c < 3; ++c)
    out[c] = partial(a) ? over(in[c], a, bg[c]) : in[c];
  out[3] = partial(a) ? 255 : in[3];
}

// Un-premultiplying: channel * 255 / alpha rounded to the nearest integer,
// capped at 255, for partly transparent pixels; alpha stays.
void unpremultiply_rule(const unsigned char in[4], const unsigned char *,
                        unsigned char out[4]) {
  const unsigned a = in[3];
  for (int c = 0; c < 3; ++c) {
    const unsigned v = partial(a) ? (in[c] * 255 + a / 2) / a : in[c];
    out[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
  }
  out[3] = in[3];
}

// Flattening straight colour: premultiplied again (c * alpha / 255 as
// cairo rounds it), then flattened.
void flatten_straight_rule(const unsigned char in[4], const unsigned char bg[3],
                           unsigned char out[4]) {
  const unsigned a = in[3];
  for (int c = 0; c < 3; ++c)
    out[c] = partial(a) ? over(div255(in[c] * a), a, bg[c]) : in[c];
  out[3] = partial(a) ? 255 : in[3];
}

// --- the passes
// ----------------------------------------------------------------

struct Pass {
  const char *name;
  // Runs the pass over n pixels at p in place, onto bg where it flattens.
  void (*run)(int copy, unsigned char *p, size_t n, const unsigned char bg[3]);
  // What the pass makes of one pixel, given as R, G, B, A bytes.
  void (*rule)(const unsigned char in[4], const unsigned char bg[3],
               unsigned char out[4]);
  bool from_cairo;  // it reads cairo's words (else R, G, B, A bytes)
  bool per_copy;    // compiled once per instruction set
  bool flattens;    // the background matters
};

const Pass passes[] = {
    {"svg_convert_flatten_pixels",
     [](int copy, unsigned char *p, size_t n, const unsigned char bg[3]) {
       if (copy == dispatched)
         vantrel::svg_convert_flatten_pixels(p, n, bg[0], bg[1], bg[2]);
       else
         vantrel::svg_convert_flatten_pixels(Pixel_isa(copy), p, n, bg[0],
                                             bg[1], bg[2]);
     },
     flatten_rule, true, true, true},
    {"svg_convert_unpremultiply_pixels",
     [](int copy, unsigned char *p, size_t n, const unsigned char *) {
       if (copy == dispatched)
         vantrel::svg_convert_unpremultiply_pixels(p, n);
       else
         vantrel::svg_convert_unpremultiply_pixels(Pixel_isa(copy), p, n);
     },
     unpremultiply_rule, true, true, false},
    {"svg_flatten_straight_pixels",
     [](int, unsigned char *p, size_t n, const unsigned char bg[3]) {
       vantrel::svg_flatten_straight_pixels(p, n, bg[0], bg[1], bg[2]);
     },
     flatten_straight_rule, false, false, true},
};

// The copies this processor can run of a pass, the dispatched one first.
std::vector<int> copies_of(const Pass &pass) {
  std::vector<int> copies{dispatched};
  if (pass.per_copy)
    for (int copy = 0; copy < vantrel::pixel_isa_count; ++copy)
      if (vantrel::pixel_isa_usable(Pixel_isa(copy))) copies.push_back(copy);
  return copies;
}

// R, G, B, A bytes as cairo writes them: native-endian words A, R, G, B.
std::vector<unsigned char>
as_cairo_words(const std::vector<unsigned char> &rgba) {
  std::vector<unsigned char> out(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const uint32_t v = uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 |
                       uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
    std::memcpy(&out[i], &v, 4);
  }
  return out;
}

// The pass's input for pixels given as R, G, B, A bytes.
std::vector<unsigned char> input_of(const Pass &pass,
                                    const std::vector<unsigned char> &rgba) {
  return pass.from_cairo ? as_cairo_words(rgba) : rgba;
}

// The rule applied to every pixel.
std::vector<unsigned char> by_rule(const Pass &pass,
                                   const std::vector<unsigned char> &rgba,
                                   const unsigned char bg[3]) {
  std::vector<unsigned char> out(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) pass.rule(&rgba[i], bg, &out[i]);
  return out;
}

// Runs the pass over buf in one call (vector blocks, then a short tail)
// or in calls of fewer pixels than a block (pixel by pixel).
void run(const Pass &pass, int copy, std::vector<unsigned char> &buf,
         const unsigned char bg[3], bool small_calls) {
  const size_t npix = buf.size() / 4;
  const size_t step = small_calls ? 13 : npix;
  for (size_t i = 0; i < npix; i += step)
    pass.run(copy, &buf[4 * i], std::min(step, npix - i), bg);
}

// Where got first differs from want, said for a failure; empty if nowhere.
std::string difference(const std::vector<unsigned char> &got,
                       const std::vector<unsigned char> &want,
                       const std::vector<unsigned char> &rgba) {
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "pixel " + std::to_string(i / 4) + " byte " +
             std::to_string(i % 4) + " (from " + std::to_string(rgba[i]) +
             ", alpha " + std::to_string(rgba[i / 4 * 4 + 3]) + "): got " +
             std::to_string(got[i]) + ", want " + std::to_string(want[i]);
  return "";
}

// Every (channel, alpha) pair, channels above alpha too, the pair of
// pixel i being the pair of i + shift counted from (0, 0) in order of
// channel then alpha: over shifts 0 to 31 each pair meets every column of
// a block of 32 pixels, and so every lane of a vector. Each colour byte
// runs through all 256 values. A tail makes the pixel count no whole
// number of blocks.
std::vector<unsigned char> every_pair(unsigned shift) {
  const size_t npix = 256 * 256 + 21;
  std::vector<unsigned char> rgba(npix * 4);
  for (size_t i = 0; i < npix; ++i) {
    const unsigned c = ((i + shift) / 256) % 256, a = (i + shift) % 256;
    rgba[4 * i] = static_cast<unsigned char>(c);
    rgba[4 * i + 1] = static_cast<unsigned char>(255 - c);
    rgba[4 * i + 2] = static_cast<unsigned char>(c ^ 0x5a);
    rgba[4 * i + 3] = static_cast<unsigned char>(a);
  }
  return rgba;
}

// A background per round: over rounds 0 to 255 each channel of every pixel
// meets every background value.
void background_of(unsigned round, unsigned char bg[3]) {
  bg[0] = static_cast<unsigned char>(round);
  bg[1] = static_cast<unsigned char>(255 - round);
  bg[2] = static_cast<unsigned char>(round ^ 0xa5);
}

TEST(PixelPasses, EveryCopyMatchesTheRuleForEveryCombination) {
  for (const Pass &pass : passes) {
    std::string names;
    for (int copy : copies_of(pass)) names += " " + copy_name(copy);
    std::printf("%s:%s\n", pass.name, names.c_str());
    // Rounds: every background where it matters, every shift in any case.
    const unsigned rounds = pass.flattens ? 256 : 32;
    std::vector<unsigned char> got;  // reused: no page faults per round
    for (unsigned round = 0; round < rounds; ++round) {
      unsigned char bg[3];
      background_of(round, bg);
      const std::vector<unsigned char> rgba = every_pair(round % 32);
      const std::vector<unsigned char> want = by_rule(pass, rgba, bg);
      const std::vector<unsigned char> input = input_of(pass, rgba);
      for (int copy : copies_of(pass))
        for (bool small_calls : {false, true}) {
          got = input;
          run(pass, copy, got, bg, small_calls);
          const std::string wrong = difference(got, want, rgba);
          ASSERT_EQ(wrong, "")
              << pass.name << ", " << copy_name(copy)
              << (small_calls ? ", pixel by pixel" : "") << ", round " << round;
        }
    }
  }
}

// A block whose pixels are all opaque or clear but one is left alone by
// the vector test for partial pixels only if that test misses the one:
// each alpha next to the ends of the range (and one in the middle), in
// every column of a block, beside a block with no partial pixel.
TEST(PixelPasses, OnePartialPixelAmongOpaqueAndClearOnesIsProcessed) {
  const size_t npix = 64;  // two blocks
  const unsigned char bg[3] = {40, 90, 250};
  for (const Pass &pass : passes)
    for (int copy : copies_of(pass))
      for (unsigned a : {1u, 2u, 127u, 128u, 253u, 254u})
        for (size_t at = 0; at < npix; ++at) {
          std::vector<unsigned char> rgba(npix * 4);
          for (size_t i = 0; i < npix; ++i) {
            const unsigned char alpha = i == at ? a : i % 3 ? 255 : 0;
            const unsigned char px[4] = {static_cast<unsigned char>(alpha / 2),
                                         static_cast<unsigned char>(alpha / 3),
                                         static_cast<unsigned char>(alpha / 5),
                                         alpha};
            std::memcpy(&rgba[4 * i], px, 4);
          }
          std::vector<unsigned char> got = input_of(pass, rgba);
          pass.run(copy, got.data(), npix, bg);
          ASSERT_EQ(difference(got, by_rule(pass, rgba, bg), rgba), "")
              << pass.name << ", " << copy_name(copy) << ", alpha " << a
              << " at pixel " << at;
        }
}

// Runs of opaque, clear and partial pixels of any colour bytes (valid
// premultiplied colour or not), so that blocks of every kind occur.
std::vector<unsigned char> mixed_runs(size_t npix) {
  std::vector<unsigned char> rgba(npix * 4);
  uint32_t x = 12345u;
  for (size_t i = 0; i < npix; ++i) {
    x = x * 1103515245u + 12345u;
    const unsigned run = (i / 40) % 3;
    const uint32_t a = run == 0 ? 255 : run == 1 ? 0 : (x >> 8) % 256;
    const unsigned char px[4] = {static_cast<unsigned char>(x >> 24),
                                 static_cast<unsigned char>(x >> 16),
                                 static_cast<unsigned char>((x >> 4) % (a + 1)),
                                 static_cast<unsigned char>(a)};
    std::memcpy(&rgba[4 * i], px, 4);
  }
  return rgba;
}

TEST(PixelPasses, MixedRunsOfPixelsFollowTheRule) {
  const std::vector<unsigned char> rgba = mixed_runs(4096 + 5);
  const unsigned char bg[3] = {12, 200, 99};
  for (const Pass &pass : passes) {
    const std::vector<unsigned char> want = by_rule(pass, rgba, bg);
    for (int copy : copies_of(pass)) {
      std::vector<unsigned char> got = input_of(pass, rgba);
      pass.run(copy, got.data(), rgba.size() / 4, bg);
      EXPECT_EQ(difference(got, want, rgba), "")
          << pass.name << ", " << copy_name(copy);
    }
  }
}

// A copy's pixels keep their alpha until it is drawn; drawn flattened,
// its straight colour is flattened, which must give exactly what
// flattening cairo's own words gives.
TEST(PixelPasses, FlatteningStraightColourEqualsFlatteningCairosWords) {
  const unsigned char backgrounds[][3] = {
      {255, 255, 255}, {0, 0, 0}, {212, 208, 200}, {40, 90, 201}};
  // Every valid premultiplied channel value c <= A of every alpha.
  std::vector<unsigned char> rgba;
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned c = 0; c <= a; ++c) {
      const unsigned char px[4] = {
          static_cast<unsigned char>(c), static_cast<unsigned char>(a - c),
          static_cast<unsigned char>(c / 2), static_cast<unsigned char>(a)};
      rgba.insert(rgba.end(), px, px + 4);
    }
  const size_t n = rgba.size() / 4;
  for (const auto &bg : backgrounds) {
    std::vector<unsigned char> straight = as_cairo_words(rgba);
    std::vector<unsigned char> flat = straight;
    vantrel::svg_convert_unpremultiply_pixels(straight.data(), n);
    vantrel::svg_flatten_straight_pixels(straight.data(), n, bg[0], bg[1],
                                         bg[2]);
    vantrel::svg_convert_flatten_pixels(flat.data(), n, bg[0], bg[1], bg[2]);
    EXPECT_EQ(difference(straight, flat, rgba), "")
        << "on " << int(bg[0]) << ", " << int(bg[1]) << ", " << int(bg[2]);
  }
}

// The library runs the fastest copy the processor can run; an emulated
// processor's expected choice comes from scripts/check-cpus.sh.
TEST(PixelDispatch, RunsTheFastestUsableCopy) {
  const Pixel_isa chosen = vantrel::pixel_isa();
  EXPECT_TRUE(vantrel::pixel_isa_usable(Pixel_isa::baseline));
  EXPECT_TRUE(vantrel::pixel_isa_usable(chosen));
  for (int i = int(chosen) + 1; i < vantrel::pixel_isa_count; ++i)
    EXPECT_FALSE(vantrel::pixel_isa_usable(Pixel_isa(i))) << copy_name(i);
#if !defined(__x86_64__)
  EXPECT_EQ(chosen, Pixel_isa::baseline);
#endif
  if (const char *want = std::getenv("VANTREL_EXPECT_PIXEL_ISA")) {
    EXPECT_EQ(copy_name(int(chosen)), want);
  }
}

}  // namespace
