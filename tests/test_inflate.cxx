//
// The inflater (vantrel::inflate_stream): what it makes of each kind of
// input, the size a gzip stream declares at its end, streams past 16 MiB
// that are measured before they are kept, the limit, and decompGZ() as
// the image's way to it.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Image.H"
#include "document/inflate.H"
#include "support/deflate.H"
#include "support/documents.H"
#include "support/zlib.H"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using vantrel::max_inflated_size;
using vt::compress;
using vt::inflate;
using vt::le32;
using vt::svg_doc;
using vt::varied_text;

const std::string kDoc = svg_doc(
    "100", "50", "<rect x='0' y='0' width='50' height='50' fill='#ff0000'/>");

// A document of over 128 KiB: several calls of inflate() without a
// declared size.
std::string large_doc() {
  std::string body;
  for (int i = 0; body.size() < 200000; ++i)
    body += "<rect x='" + std::to_string(i % 97) + "' y='" +
            std::to_string(i % 43) + "' width='3' height='2' fill='#123456'/>";
  return svg_doc("97", "43", body);
}

struct Case {
  const char *name;
  std::string bytes;
  std::string expected;  // the text, "(not compressed)" or "(refused)"
};

void expect_inflations(const Case *begin, const Case *end) {
  for (const Case *c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    const std::string got = inflate(c->bytes);
    EXPECT_EQ(got.size(), c->expected.size());
    EXPECT_TRUE(got == c->expected) << got.substr(0, 40);
  }
}

TEST(Inflate, EachKindOfInput) {
  const std::string gz = compress(kDoc, true);
  const std::string first = svg_doc("10", "20"), second = svg_doc("30", "40");
  const std::string with_nul =
      svg_doc("10", "20") + std::string(1, '\0') + "garbage <<<";
  const std::string large = large_doc();
  ASSERT_GT(large.size(), 32768u * 4);
  const std::string bomb_text =
      vt::kBombHead + std::string(100000, ' ') + vt::kBombTail;
  const Case cases[] = {
      {"gzip", gz, kDoc},
      {"zlib", compress(kDoc, false), kDoc},
      {"plain text", kDoc, "(not compressed)"},
      {"empty", "", "(not compressed)"},
      {"raw deflate without a header", compress(kDoc, false).substr(2),
       "(not compressed)"},
      {"gzip cut in half", gz.substr(0, gz.size() / 2), "(refused)"},
      // Only the first member is read.
      {"two gzip members", compress(first, true) + compress(second, true),
       first},
      // Every byte, a NUL too: where a document ends is the loader's call.
      {"text with a NUL inside", compress(with_nul, true), with_nul},
      {"gzip of over 128 KiB", compress(large, true), large},
      {"zlib of over 128 KiB", compress(large, false), large},
      // The deflate writer the bomb tests rely on makes valid streams.
      {"a small bomb from the deflate writer",
       vt::gzip_bomb(vt::kBombHead, 100000, vt::kBombTail), bomb_text},
  };
  expect_inflations(std::begin(cases), std::end(cases));
}

// Trusted or not, right or wrong, the size a gzip stream declares never
// changes the result: the first member's text, or a refusal.
TEST(Inflate, ResultNeverDependsOnTheDeclaredSize) {
  const std::string first = varied_text(200000);
  const std::string gz = compress(first, true);
  const std::string small_member = compress("<svg/>", true);
  const std::string large_member = compress(varied_text(900000), true);
  const uint64_t limit = max_inflated_size;
  std::string wrong_size = gz;  // one member whose trailer lies
  wrong_size.replace(wrong_size.size() - 4, 4, le32(first.size() - 1));

  const Case cases[] = {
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
      {"the member's own size is wrong", wrong_size, "(refused)"},
      {"cut short", gz.substr(0, gz.size() / 2), "(refused)"},
      {"cut before the trailer", gz.substr(0, gz.size() - 8), "(refused)"},
      {"zlib stream (declares nothing)", compress(first, false), first},
  };
  expect_inflations(std::begin(cases), std::end(cases));
}

// Past 16 MiB of output the rest of a stream is measured and then inflated
// again from a copy of the inflater: the result must be the same text, a
// declared size that runs out before that point hands over to it cleanly,
// and broken streams or streams over the limit are still refused.
TEST(Inflate, LargeStreamsInflateWholeOrNotAtAll) {
  const std::string text = varied_text((size_t(20) << 20) + 12345);
  const std::string gz = compress(text, true, 1);
  std::string corrupt = gz;
  corrupt[corrupt.size() - 8] ^= 1;  // CRC
  std::string corrupt_late = gz;
  corrupt_late[corrupt_late.size() * 9 / 10] ^= 0x55;  // data past 16 MiB
  const std::string bomb = vt::gzip_bomb("", max_inflated_size + 1, "");

  struct Large {
    const char *name;
    std::string bytes;
    bool inflates;  // to exactly `text`
  } cases[] = {
      {"gzip, declared right", gz, true},
      {"zlib", compress(text, false, 1), true},
      {"gzip then a second member", gz + compress(kDoc, true, 1), true},
      {"trailing bytes declare 1 MiB", gz + le32(1 << 20), true},
      {"gzip cut short past 16 MiB", gz.substr(0, gz.size() * 9 / 10), false},
      {"gzip cut before its trailer", gz.substr(0, gz.size() - 4), false},
      {"gzip with a bad CRC", corrupt, false},
      {"gzip corrupted past 16 MiB", corrupt_late, false},
      {"over the limit, trailing bytes declare 1 MiB", bomb + le32(1 << 20),
       false},
      {"over the limit, trailing bytes declare the limit",
       bomb + le32(max_inflated_size), false},
  };
  for (const Large &c : cases) {
    SCOPED_TRACE(c.name);
    const vantrel::Inflation r =
        vantrel::inflate_stream(c.bytes.data(), c.bytes.size());
    if (c.inflates) {
      ASSERT_EQ(r.kind, vantrel::Inflation::Kind::inflated);
      EXPECT_EQ(r.length, text.size());
      EXPECT_EQ(r.text[r.length], '\0');
      EXPECT_TRUE(std::memcmp(r.text.get(), text.data(), text.size()) == 0);
    } else {
      EXPECT_EQ(r.kind, vantrel::Inflation::Kind::refused);
      EXPECT_EQ(r.text, nullptr);
    }
  }
}

TEST(Inflate, TheLimitIsExact) {
  const size_t limit = max_inflated_size;
  const std::string at_limit = vt::gzip_bomb("", limit, "");
  EXPECT_EQ(inflate(at_limit), std::string(limit, ' '));
  EXPECT_EQ(inflate(vt::gzip_bomb("", limit + 1, "")), "(refused)");

  // A smaller limit, with and without a declared size to go by.
  const std::string text = varied_text(100000);
  const std::string gz = compress(text, true), zl = compress(text, false);
  for (const std::string *bytes : {&gz, &zl}) {
    SCOPED_TRACE(bytes == &gz ? "gzip" : "zlib");
    EXPECT_EQ(inflate(*bytes, text.size()), text);
    EXPECT_EQ(inflate(*bytes, text.size() - 1), "(refused)");
    EXPECT_EQ(inflate(*bytes, 0), "(refused)");
  }
}

// decompGZ() stays the image's protected way to the inflater.
struct ImageInflater : vantrel::Fl_SVG_Image {
  using vantrel::Fl_SVG_Image::decompGZ;
  using vantrel::Fl_SVG_Image::max_inflated_size;
};

TEST(Inflate, DecompGZHandsBackTheInflatersResult) {
  static_assert(ImageInflater::max_inflated_size == max_inflated_size,
                "one limit");
  const std::string gz = compress(kDoc, true);
  const std::string inputs[] = {
      gz,
      compress(kDoc, false),
      compress(kDoc + std::string(1, '\0') + "after", true),
      kDoc,
      gz.substr(0, gz.size() / 2),
  };
  for (const std::string &in : inputs) {
    const vantrel::Inflation r = vantrel::inflate_stream(in.data(), in.size());
    char *out = ImageInflater::decompGZ(in.data(), in.size());
    if (r.kind == vantrel::Inflation::Kind::inflated) {
      ASSERT_NE(out, nullptr);
      // The same bytes and the NUL after them.
      EXPECT_TRUE(std::memcmp(out, r.text.get(), r.length + 1) == 0);
    } else {
      EXPECT_EQ(out, nullptr);
    }
    delete[] out;
  }
}

}  // namespace
