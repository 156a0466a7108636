//
// The fast pixel passes against the flattening rule, over every
// (channel, alpha, background) combination, and against the
// un-premultiplying rule, over every (channel, alpha) combination in every
// lane of a vector, through both the vector blocks and the pixel-by-pixel
// path: the passes as the library runs them, and each copy (baseline,
// AVX2, AVX-512) the processor can run. Which copy the library runs is
// checked too.
//

#include "document/pixels.H"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vantrel::Pixel_isa;

// The passes under test: the ones the library runs (copy -1) or the copy
// for Pixel_isa(copy).
const int dispatched = -1;

std::string copy_name(int copy) {
  return copy == dispatched ? "dispatched"
                            : vantrel::pixel_isa_name(Pixel_isa(copy));
}

void flatten(int copy, unsigned char *p, size_t n, const unsigned char bg[3]) {
  if (copy == dispatched)
    vantrel::svg_flatten_pixels(p, n, bg[0], bg[1], bg[2]);
  else
    vantrel::svg_flatten_pixels(Pixel_isa(copy), p, n, bg[0], bg[1], bg[2]);
}

void convert_flatten(int copy, unsigned char *p, size_t n,
                     const unsigned char bg[3]) {
  if (copy == dispatched)
    vantrel::svg_convert_flatten_pixels(p, n, bg[0], bg[1], bg[2]);
  else
    vantrel::svg_convert_flatten_pixels(Pixel_isa(copy), p, n, bg[0], bg[1],
                                        bg[2]);
}

void convert(int copy, unsigned char *p, size_t n) {
  if (copy == dispatched)
    vantrel::svg_convert_pixels(p, n);
  else
    vantrel::svg_convert_pixels(Pixel_isa(copy), p, n);
}

void unpremultiply(int copy, unsigned char *p, size_t n) {
  if (copy == dispatched)
    vantrel::svg_unpremultiply_pixels(p, n);
  else
    vantrel::svg_unpremultiply_pixels(Pixel_isa(copy), p, n);
}

void convert_unpremultiply(int copy, unsigned char *p, size_t n) {
  if (copy == dispatched)
    vantrel::svg_convert_unpremultiply_pixels(p, n);
  else
    vantrel::svg_convert_unpremultiply_pixels(Pixel_isa(copy), p, n);
}

bool usable(int copy) {
  return copy == dispatched || vantrel::pixel_isa_usable(Pixel_isa(copy));
}

// The rule as written down: the premultiplied channel over the background,
// bg * (255 - alpha) / 255 rounded as cairo's OVER operator rounds it,
// capped at 255; pixels with alpha 0 or 255 keep their channels.
unsigned char plain(unsigned char channel, unsigned char alpha,
                    unsigned char bg) {
  if (alpha == 0 || alpha == 255) return channel;
  const int t = bg * (255 - alpha) + 128;
  const int v = channel + ((t + (t >> 8)) >> 8);
  return static_cast<unsigned char>(v > 255 ? 255 : v);
}

// The un-premultiplying rule as written down: channel * 255 / alpha rounded
// to the nearest integer, capped at 255; pixels with alpha 0 or 255 keep
// their channels.
unsigned char plain_unpremultiply(unsigned char channel, unsigned char alpha) {
  if (alpha == 0 || alpha == 255) return channel;
  const int v = (channel * 255 + alpha / 2) / alpha;
  return static_cast<unsigned char>(v > 255 ? 255 : v);
}

// R, G, B, A bytes with the un-premultiplying rule applied to each pixel.
std::vector<unsigned char>
plain_unpremultiplied(const std::vector<unsigned char> &rgba) {
  std::vector<unsigned char> out(rgba);
  for (size_t i = 0; i < out.size(); i += 4)
    for (int ch = 0; ch < 3; ++ch)
      out[i + ch] = plain_unpremultiply(rgba[i + ch], rgba[i + 3]);
  return out;
}

// One pixel per (channel, alpha) for a background value b. Each channel
// runs through all 256 values against its own background component, so
// over all b every channel meets every (channel, alpha, bg) combination.
struct Case {
  unsigned char bg[3];
  std::vector<unsigned char> rgba;      // input bytes R, G, B, A
  std::vector<unsigned char> expected;  // flattened
};

void make_case(unsigned b, Case &k) {
  k.bg[0] = static_cast<unsigned char>(b);
  k.bg[1] = static_cast<unsigned char>(255 - b);
  k.bg[2] = static_cast<unsigned char>(b ^ 0xa5);
  // 256 * 256 pixels plus a tail that is not a whole block.
  const size_t npix = 256 * 256 + 21;
  k.rgba.resize(npix * 4);
  k.expected.resize(npix * 4);
  for (size_t i = 0; i < npix; ++i) {
    const unsigned c = (i / 256) % 256, a = i % 256;
    const unsigned char in[4] = {
        static_cast<unsigned char>(c), static_cast<unsigned char>(255 - c),
        static_cast<unsigned char>(c ^ 0x5a), static_cast<unsigned char>(a)};
    std::memcpy(&k.rgba[4 * i], in, 4);
    const bool partial = a != 0 && a != 255;
    for (int ch = 0; ch < 3; ++ch)
      k.expected[4 * i + ch] = plain(in[ch], in[3], k.bg[ch]);
    k.expected[4 * i + 3] = partial ? 255 : in[3];
  }
}

// The same pixels as cairo writes them: native-endian words A, R, G, B.
void as_cairo_words(const std::vector<unsigned char> &rgba,
                    std::vector<unsigned char> &out) {
  out.resize(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const uint32_t v = uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 |
                       uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
    std::memcpy(&out[i], &v, 4);
  }
}

// Index of the first differing byte, or -1.
long first_difference(const std::vector<unsigned char> &a,
                      const std::vector<unsigned char> &b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

// Runs pass over buf either in one call (vector blocks, then a short tail)
// or in calls of fewer pixels than a block (pixel by pixel).
template <typename Pass>
void run(Pass pass, std::vector<unsigned char> &buf, bool small_calls) {
  const size_t npix = buf.size() / 4;
  const size_t step = small_calls ? 13 : npix;
  for (size_t i = 0; i < npix; i += step)
    pass(&buf[4 * i], std::min(step, npix - i));
}

// The copies this processor can run, the dispatched passes first.
std::vector<int> usable_copies() {
  std::vector<int> copies;
  for (int copy = dispatched; copy < vantrel::pixel_isa_count; ++copy)
    if (usable(copy)) copies.push_back(copy);
  return copies;
}

TEST(PixelPasses, EveryCopyMatchesTheRuleForEveryCombination) {
  const std::vector<int> copies = usable_copies();
  std::string names;
  for (int copy : copies) names += " " + copy_name(copy);
  std::printf("checking:%s\n", names.c_str());
  Case k;
  std::vector<unsigned char> flat, both;  // reused: no page faults per case
  for (unsigned b = 0; b < 256; ++b) {
    make_case(b, k);
    for (int copy : copies) {
      for (bool small_calls : {false, true}) {
        const std::string where = copy_name(copy) +
                                  (small_calls ? ", pixel by pixel" : "") +
                                  ", bg " + std::to_string(b);
        flat = k.rgba;
        run([&](unsigned char *p, size_t n) { flatten(copy, p, n, k.bg); },
            flat, small_calls);
        long at = first_difference(flat, k.expected);
        ASSERT_EQ(at, -1) << "svg_flatten_pixels, " << where << ", pixel "
                          << at / 4 << " byte " << at % 4 << ": got "
                          << int(flat[at]) << " want " << int(k.expected[at]);

        as_cairo_words(k.rgba, both);
        run([&](unsigned char *p,
                size_t n) { convert_flatten(copy, p, n, k.bg); },
            both, small_calls);
        at = first_difference(both, k.expected);
        ASSERT_EQ(at, -1) << "svg_convert_flatten_pixels, " << where
                          << ", pixel " << at / 4 << " byte " << at % 4
                          << ": got " << int(both[at]) << " want "
                          << int(k.expected[at]);
      }
    }
  }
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

// Fast enough to run everywhere, sanitizers and valgrind included.
TEST(PixelPasses, UnpremultiplyingMatchesTheRuleForEveryCombination) {
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned c = 0; c < 256; ++c)
      ASSERT_EQ(
          vantrel::svg_unpremultiply_channel(static_cast<unsigned char>(c),
                                             static_cast<unsigned char>(a)),
          plain_unpremultiply(static_cast<unsigned char>(c),
                              static_cast<unsigned char>(a)))
          << "svg_unpremultiply_channel, channel " << c << " alpha " << a;

  const std::vector<int> copies = usable_copies();
  std::vector<unsigned char> words, got;
  for (unsigned shift = 0; shift < 32; ++shift) {
    const std::vector<unsigned char> rgba = every_pair(shift);
    const std::vector<unsigned char> expected = plain_unpremultiplied(rgba);
    as_cairo_words(rgba, words);
    for (int copy : copies) {
      // Calls smaller than a block go pixel by pixel whatever the shift.
      for (bool small_calls : {false, true}) {
        if (small_calls && shift > 0) continue;
        const std::string where = copy_name(copy) +
                                  (small_calls ? ", pixel by pixel" : "") +
                                  ", shift " + std::to_string(shift);
        got = rgba;
        run([&](unsigned char *p, size_t n) { unpremultiply(copy, p, n); }, got,
            small_calls);
        long at = first_difference(got, expected);
        ASSERT_EQ(at, -1) << "svg_unpremultiply_pixels, " << where << ", pixel "
                          << at / 4 << " byte " << at % 4 << " (alpha "
                          << int(rgba[at / 4 * 4 + 3]) << "): got "
                          << int(got[at]) << " from " << int(rgba[at])
                          << ", want " << int(expected[at]);

        got = words;
        run([&](unsigned char *p,
                size_t n) { convert_unpremultiply(copy, p, n); },
            got, small_calls);
        at = first_difference(got, expected);
        ASSERT_EQ(at, -1) << "svg_convert_unpremultiply_pixels, " << where
                          << ", pixel " << at / 4 << " byte " << at % 4
                          << " (alpha " << int(rgba[at / 4 * 4 + 3])
                          << "): got " << int(got[at]) << " from "
                          << int(rgba[at]) << ", want " << int(expected[at]);
      }
    }
  }
}

// A block whose pixels are all opaque or clear but one is left alone by
// the vector test for partial pixels only if that test misses the one:
// each alpha next to the ends of the range (and one in the middle), in
// every column of a block.
TEST(PixelPasses, OnePartialPixelAmongOpaqueAndClearOnesIsProcessed) {
  const size_t npix = 64;  // two blocks
  const unsigned char bg[3] = {40, 90, 250};
  for (int copy : usable_copies()) {
    for (unsigned a : {1u, 2u, 127u, 128u, 253u, 254u}) {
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
        std::vector<unsigned char> want = plain_unpremultiplied(rgba), got;
        const std::string where = copy_name(copy) + ", alpha " +
                                  std::to_string(a) + " at pixel " +
                                  std::to_string(at);

        got = rgba;
        unpremultiply(copy, got.data(), npix);
        ASSERT_EQ(first_difference(got, want), -1)
            << "svg_unpremultiply_pixels, " << where;
        as_cairo_words(rgba, got);
        convert_unpremultiply(copy, got.data(), npix);
        ASSERT_EQ(first_difference(got, want), -1)
            << "svg_convert_unpremultiply_pixels, " << where;

        for (int ch = 0; ch < 3; ++ch)
          want[4 * at + ch] = plain(rgba[4 * at + ch], a, bg[ch]);
        want[4 * at + 3] = 255;
        got = rgba;
        flatten(copy, got.data(), npix, bg);
        ASSERT_EQ(first_difference(got, want), -1)
            << "svg_flatten_pixels, " << where;
        as_cairo_words(rgba, got);
        convert_flatten(copy, got.data(), npix, bg);
        ASSERT_EQ(first_difference(got, want), -1)
            << "svg_convert_flatten_pixels, " << where;
      }
    }
  }
}

// Cairo's words of a raster with runs of opaque, clear and partial pixels
// (valid premultiplied colours), so that blocks of every kind occur.
std::vector<unsigned char> mixed_runs(size_t npix) {
  std::vector<unsigned char> words(npix * 4);
  uint32_t x = 12345u;
  for (size_t i = 0; i < npix; ++i) {
    x = x * 1103515245u + 12345u;
    const unsigned run = (i / 40) % 3;
    const uint32_t a = run == 0 ? 255 : run == 1 ? 0 : (x >> 8) % 256;
    const uint32_t v = a << 24 | ((x >> 4) % (a + 1)) << 16 |
                       ((x >> 12) % (a + 1)) << 8 | (x >> 20) % (a + 1);
    std::memcpy(&words[4 * i], &v, 4);
  }
  return words;
}

TEST(PixelPasses, OnePassEqualsConversionThenUnpremultiplying) {
  const size_t npix = 4096 + 5;
  const std::vector<unsigned char> words = mixed_runs(npix);
  for (int copy : usable_copies()) {
    SCOPED_TRACE(copy_name(copy));
    std::vector<unsigned char> two = words, one = words;
    convert(copy, two.data(), npix);
    const std::vector<unsigned char> want = plain_unpremultiplied(two);
    unpremultiply(copy, two.data(), npix);
    convert_unpremultiply(copy, one.data(), npix);
    EXPECT_EQ(first_difference(one, two), -1);
    EXPECT_EQ(first_difference(one, want), -1);
  }
}

TEST(PixelPasses, OnePassEqualsConversionThenFlattening) {
  // Converted and flattened both ways.
  const size_t npix = 4096 + 5;
  const std::vector<unsigned char> words = mixed_runs(npix);
  for (int copy : usable_copies()) {
    SCOPED_TRACE(copy_name(copy));
    std::vector<unsigned char> two = words, one = words;
    const unsigned char bg[3] = {12, 200, 99};
    convert(copy, two.data(), npix);
    flatten(copy, two.data(), npix, bg);
    convert_flatten(copy, one.data(), npix, bg);
    EXPECT_EQ(first_difference(one, two), -1);
    // And the flattening did something: every alpha is now 0 or 255.
    for (size_t i = 0; i < npix; ++i)
      ASSERT_TRUE(one[4 * i + 3] == 0 || one[4 * i + 3] == 255) << i;
  }
}

// A copy's pixels keep their alpha until it is drawn; drawn flattened,
// its straight colour is premultiplied again and flattened, which must give
// exactly what flattening cairo's own bytes gives.
TEST(PixelPasses, FlatteningStraightColourEqualsFlatteningCairosBytes) {
  const unsigned char backgrounds[][3] = {
      {255, 255, 255}, {0, 0, 0}, {212, 208, 200}, {40, 90, 201}};
  for (const auto &bg : backgrounds) {
    std::vector<unsigned char> straight, flat;
    // Every valid premultiplied channel value c <= A of every alpha.
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned c = 0; c <= a; ++c) {
        const unsigned char px[4] = {
            static_cast<unsigned char>(c), static_cast<unsigned char>(a - c),
            static_cast<unsigned char>(c / 2), static_cast<unsigned char>(a)};
        straight.insert(straight.end(), px, px + 4);
        flat.insert(flat.end(), px, px + 4);
      }
    const size_t n = flat.size() / 4;
    vantrel::svg_unpremultiply_pixels(straight.data(), n);
    vantrel::svg_flatten_straight_pixels(straight.data(), n, bg[0], bg[1],
                                         bg[2]);
    vantrel::svg_flatten_pixels(flat.data(), n, bg[0], bg[1], bg[2]);
    size_t wrong = 0;
    for (size_t i = 0; i < flat.size(); ++i) wrong += straight[i] != flat[i];
    EXPECT_EQ(wrong, 0u) << "on " << int(bg[0]) << ", " << int(bg[1]) << ", "
                         << int(bg[2]);
  }
}

TEST(PixelPasses, ConversionOfEveryCopyIsTheWordSwizzle) {
  // Pixels of every kind, through the vector loop and its tail.
  const size_t npix = 1000 + 3;
  std::vector<unsigned char> words(npix * 4), want(npix * 4);
  for (size_t i = 0; i < npix; ++i) {
    const uint32_t v = static_cast<uint32_t>(i * 2654435761u);
    std::memcpy(&words[4 * i], &v, 4);
    const unsigned char rgba[4] = {
        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
        static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 24)};
    std::memcpy(&want[4 * i], rgba, 4);
  }
  for (int copy : usable_copies()) {
    std::vector<unsigned char> got = words;
    convert(copy, got.data(), npix);
    EXPECT_EQ(first_difference(got, want), -1) << copy_name(copy);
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
