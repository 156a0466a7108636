//
// decompGZ() with the size a gzip stream declares at its end: trusted or
// not, right or wrong, the result is always the first member's text (or
// null for a broken stream), exactly as without it.
//

#include "Fl_SVG_Image.H"
#include "test_support.H"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using vt::inflate;
using vt::Inflater;

// Varied text of n bytes (several calls of inflate() through a 32 KiB
// buffer).
std::string text_of(size_t n) {
  std::string s;
  uint32_t x = 2463534242u;  // xorshift32
  while (s.size() < n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s += "<path d='M" + std::to_string(x % 800) + " " +
         std::to_string((x >> 10) % 600) + "'/>\n";
  }
  s.resize(n);
  return s;
}

// Four little-endian bytes, as a gzip trailer stores the inflated size.
std::string le32(uint64_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

TEST(InflateSizeHint, ResultNeverDependsOnTheDeclaredSize) {
  const std::string first = text_of(200000);
  const std::string gz = vt::compress(first, true);
  const std::string small_member = vt::compress("<svg/>", true);
  const std::string large_member = vt::compress(text_of(900000), true);
  const uint64_t limit = Inflater::max_inflated_size;
  std::string wrong_size = gz;  // one member whose trailer lies
  wrong_size.replace(wrong_size.size() - 4, 4, le32(first.size() - 1));

  struct Case {
    const char *name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"declared size right", gz, first},
      {"a second, smaller member declares less", gz + small_member, first},
      {"a second, larger member declares more", gz + large_member, first},
      {"trailing bytes declare 0", gz + le32(0), first},
      {"trailing bytes declare 1", gz + le32(1), first},
      {"trailing bytes declare the limit", gz + le32(limit), first},
      {"trailing bytes declare more than the limit", gz + le32(limit + 1),
       first},
      {"trailing bytes declare 4 GiB - 1", gz + le32(0xffffffffu), first},
      // zlib checks a member's own declared size against what it inflated.
      {"the member's own size is wrong", wrong_size, "(null)"},
      {"cut short", gz.substr(0, gz.size() / 2), "(null)"},
      {"cut before the trailer", gz.substr(0, gz.size() - 8), "(null)"},
      {"zlib stream (declares nothing)", vt::compress(first, false), first},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = inflate(c.bytes);
    EXPECT_EQ(got.size(), c.expected.size());
    EXPECT_TRUE(got == c.expected);
  }
}

// Past 16 MiB of output the rest of a stream is measured first; a declared
// size that runs out before that point hands over to it cleanly, and a
// stream over the limit is refused whatever size it declares.
TEST(InflateSizeHint, LargeStreamsThatDeclareTooLittle) {
  const uint64_t limit = Inflater::max_inflated_size;
  const std::string large = text_of((size_t(17) << 20) + 321);
  const std::string gz = vt::compress(large, true, 1);
  const std::string bomb = vt::compress(std::string(limit + 1, ' '), true, 1);
  struct Case {
    const char *name;
    std::string bytes;
    bool inflates;  // to exactly `large`
  } cases[] = {
      {"over 16 MiB, declared right", gz, true},
      {"over 16 MiB, trailing bytes declare 1 MiB", gz + le32(1 << 20), true},
      {"over the limit, trailing bytes declare 1 MiB", bomb + le32(1 << 20),
       false},
      {"over the limit, trailing bytes declare the limit", bomb + le32(limit),
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char *out = Inflater::decompGZ(c.bytes.data(), c.bytes.size());
    if (c.inflates) {
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(std::strlen(out), large.size());
      EXPECT_TRUE(large.compare(0, std::string::npos, out) == 0);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    delete[] out;
  }
}

}  // namespace
