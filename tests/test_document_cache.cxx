//
// Documents and the cache of parsed documents: interned texts (plain and
// deflated), one parse shared by every image of the same document, the
// process-wide budget with the least recently drawn dropped first, and
// pixels that do not depend on whether a parsed document was kept or
// parsed again.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Image.H"
#include "document/parsed.H"
#include "document/parsed_cache.H"
#include "document/text.H"
#include "document_opener.H"
#include "support/documents.H"
#include "support/files.H"
#include "support/x11.H"
#include "support/zlib.H"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vantrel::Parsed;
using vantrel::Parsed_Cache;
using vantrel::Text;
using vt::compress;
using vt::svg_doc;

unsigned long parses() { return Parsed::parse_count(); }

Parsed_Cache &shared_cache() { return Parsed_Cache::shared(); }

// The in-process document in len bytes at bytes (plain or compressed), as
// an image made from them has it.
std::shared_ptr<const vantrel::Document> document_of(const std::string &bytes) {
  vantrel::Source source;
  source.text = vantrel::text_of(bytes.data(), bytes.size());
  return vantrel::open_document(source, false);
}

// Left half opaque (51, 102, 153), right top quarter red at alpha 128 (on
// white 255, 127, 127; on black 128, 0, 0), the rest untouched. `tag` makes
// the text, and so the document, one of its own.
std::string flat_doc(const std::string &tag) {
  return svg_doc("100", "50",
                 "<!-- " + tag +
                     " --><rect x='0' y='0' width='50' height='50' "
                     "fill='rgb(51,102,153)'/><rect x='50' y='0' width='50' "
                     "height='25' fill='#ff0000' fill-opacity='0.5'/>");
}

// The pixel at (x, y) of the image's raster, as R, G, B, A.
std::vector<int> pixel(const vantrel::Fl_SVG_Image &img, int x, int y) {
  const unsigned char *p =
      img.array + (static_cast<size_t>(y) * img.w() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// Every test starts with the default budget and images parsed in this
// process, and leaves the budget as it found it.
class DocumentCache : public ::testing::Test {
  size_t saved_budget_ = 0;
  bool saved_isolation_ = false;

protected:
  void SetUp() override {
    saved_budget_ = vantrel::Fl_SVG_Image::parse_cache_budget();
    saved_isolation_ = vantrel::Fl_SVG_Image::isolation();
    vantrel::Fl_SVG_Image::isolation(false);
    vantrel::Fl_SVG_Image::parse_cache_budget(Parsed_Cache::default_budget);
  }
  void TearDown() override {
    vantrel::Fl_SVG_Image::parse_cache_budget(saved_budget_);
    vantrel::Fl_SVG_Image::isolation(saved_isolation_);
  }
};

// ------------------------------------------------------------ texts

TEST(DocumentText, RoundTripsPlainAndDeflated) {
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 8192; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  std::string with_nuls = vt::varied_text(20000);
  for (size_t i = 0; i < with_nuls.size(); i += 97) with_nuls[i] = '\0';
  const struct Case {
    const char *name;
    std::string text;
    bool compressed;
  } cases[] = {
      {"empty", "", false},
      {"a short document", flat_doc("short"), false},
      {"a long document", vt::varied_text(200000), true},
      {"NUL bytes inside", with_nuls, true},
      {"noise, which does not shrink", noise, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<const Text> t = Text::intern(c.text);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->length(), c.text.size());
    EXPECT_EQ(t->compressed(), c.compressed);
    if (c.compressed)
      EXPECT_LE(t->stored_size(), c.text.size() / 4 * 3);
    else
      EXPECT_EQ(t->stored_size(), c.text.size());
    std::string scratch;
    for (int twice = 0; twice < 2; ++twice) {
      const std::string_view v = t->view(scratch);
      EXPECT_EQ(v.size(), c.text.size());
      EXPECT_TRUE(v == c.text);
    }
  }
}

TEST(DocumentText, EqualBytesShareOneTextWhereverTheyCameFrom) {
  const std::string text = flat_doc("interned " + vt::varied_text(5000));
  const std::string short_text = flat_doc("interned, short");
  const std::shared_ptr<const Text> a = Text::intern(text);
  ASSERT_TRUE(a->compressed());
  EXPECT_EQ(Text::intern(std::string(text)), a);
  EXPECT_NE(Text::intern(text + " "), a);
  const std::shared_ptr<const Text> s = Text::intern(short_text);
  EXPECT_EQ(Text::intern(std::string(short_text)), s);

  // Plain, gzip and zlib buffers of the same bytes: one document, holding
  // that same Text.
  const std::string forms[] = {text, compress(text, true),
                               compress(text, false)};
  std::vector<std::shared_ptr<const vantrel::Document>> docs;
  for (const std::string &bytes : forms) {
    docs.push_back(document_of(bytes));
    ASSERT_NE(docs.back(), nullptr);
    EXPECT_EQ(docs.back(), docs.front());
    EXPECT_EQ(docs.back()->source().text, a);
  }

  // Once nobody holds it, the bytes are let go.
  docs.clear();
  EXPECT_EQ(a.use_count(), 1);

  // A document ends at its first NUL byte, whichever buffer it came in:
  // the same bytes with a NUL and more after it are still one document.
  const std::string with_nul = short_text + std::string(1, '\0') + "more";
  const std::string packed = compress(with_nul, true);
  const auto plain_doc = document_of(with_nul);
  const auto packed_doc = document_of(packed);
  ASSERT_NE(plain_doc, nullptr);
  EXPECT_EQ(packed_doc, plain_doc);
  EXPECT_EQ(plain_doc->source().text, s);
}

// ------------------------------------------------- the cache on its own

TEST(ParsedCache, DropsTheLeastRecentlyUsedFirstWithinItsBudget) {
  // Owners are only compared, so any documents do; one parse serves as
  // every entry.
  std::vector<std::shared_ptr<const vantrel::Document>> owner;
  for (int i = 0; i < 5; ++i) {
    const std::string doc = flat_doc("owner " + std::to_string(i));
    owner.push_back(document_of(doc));
    ASSERT_NE(owner.back(), nullptr);
  }
  const std::string doc = flat_doc("entry");
  const std::shared_ptr<const Parsed> parsed =
      Parsed::parse(doc.data(), doc.size(), "", "");
  ASSERT_NE(parsed, nullptr);
  auto kept = [&](Parsed_Cache &c, int i) {
    return c.find(owner[i].get()) != nullptr;
  };

  Parsed_Cache cache(30);
  EXPECT_EQ(cache.budget(), 30u);
  for (int i = 0; i < 3; ++i) cache.store(owner[i].get(), parsed, 10);
  EXPECT_EQ(cache.used(), 30u);
  EXPECT_EQ(cache.size(), 3u);
  // Using 0 makes 1 the least recently used: it goes first.
  EXPECT_TRUE(kept(cache, 0));
  cache.store(owner[3].get(), parsed, 10);
  EXPECT_FALSE(kept(cache, 1));
  EXPECT_EQ(cache.used(), 30u);
  // Most recent first now: 0, 3, 2 (each find() touched it).
  EXPECT_TRUE(kept(cache, 2));
  EXPECT_TRUE(kept(cache, 3));
  EXPECT_TRUE(kept(cache, 0));
  // Storing again replaces the entry and its cost; 2, least recent, goes.
  cache.store(owner[3].get(), parsed, 15);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.used(), 25u);
  EXPECT_FALSE(kept(cache, 2));
  // An entry over the whole budget is not kept.
  cache.store(owner[4].get(), parsed, 31);
  EXPECT_LE(cache.used(), 30u);
  EXPECT_FALSE(kept(cache, 4));

  cache.budget(0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.used(), 0u);
  cache.budget(30);
  for (int i = 0; i < 3; ++i) cache.store(owner[i].get(), parsed, 10);
  cache.forget(owner[1].get());
  EXPECT_EQ(cache.used(), 20u);
  EXPECT_FALSE(kept(cache, 1));
  cache.forget(owner[1].get());  // not kept: nothing happens
  EXPECT_EQ(cache.used(), 20u);
  // A smaller budget trims at once, least recent (0) first.
  EXPECT_TRUE(kept(cache, 2));
  cache.budget(10);
  EXPECT_EQ(cache.used(), 10u);
  EXPECT_TRUE(kept(cache, 2));
  EXPECT_FALSE(kept(cache, 0));
  // What was handed out stays usable after it was dropped.
  cache.store(owner[0].get(), Parsed::parse(doc.data(), doc.size(), "", ""), 5);
  const std::shared_ptr<const Parsed> held = cache.find(owner[0].get());
  ASSERT_NE(held, nullptr);
  cache.budget(0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(held->extent().width, 100.0);
}

// ------------------------------------------------- images sharing a parse

TEST_F(DocumentCache, ImagesOfTheSameBytesShareOneParseAndKeepTheirOwnRaster) {
  const std::string doc = flat_doc("shared");
  vt::TempFile plain_file(doc), gzip_file(compress(doc, true), ".svgz");
  const std::string gz = compress(doc, true), zl = compress(doc, false);
  const Fl_Color custom = fl_rgb_color(40, 90, 200);
  const unsigned long before = parses();
  std::unique_ptr<vantrel::Fl_SVG_Image> images[] = {
      std::make_unique<vantrel::Fl_SVG_Image>(doc.data(), doc.size(), 100, 50,
                                              FL_WHITE),
      std::make_unique<vantrel::Fl_SVG_Image>(gz.data(), gz.size(), 200, 100,
                                              FL_BLACK),
      std::make_unique<vantrel::Fl_SVG_Image>(zl.data(), zl.size(), 60, 40,
                                              custom),
      std::make_unique<vantrel::Fl_SVG_Image>(plain_file.path(), 100, 50,
                                              FL_BLACK),
      std::make_unique<vantrel::Fl_SVG_Image>(gzip_file.path(), 40, 20,
                                              FL_WHITE),
  };
  EXPECT_EQ(parses(), before + 1);
  for (auto &img : images) {
    EXPECT_TRUE(img->has_document());
    EXPECT_EQ(img->pt_width(), 100);
    EXPECT_EQ(img->pt_height(), 50);
  }

  // Each draws at its own size onto its own background, from the kept
  // parse; the others' renders leave the first one's raster as it was.
  vt::draw_offscreen(*images[0], 100, 50);
  const std::vector<unsigned char> first = vt::raster_bytes(*images[0]);
  for (auto &img : images) vt::draw_offscreen(*img, img->w(), img->h());
  EXPECT_EQ(parses(), before + 1);
  std::vector<const unsigned char *> arrays;
  for (auto &img : images) {
    SCOPED_TRACE(::testing::Message() << img->w() << "x" << img->h());
    ASSERT_NE(img->array, nullptr);
    EXPECT_TRUE(img->rendered());
    arrays.push_back(img->array);
    uchar r, g, b;
    Fl::get_color(img->bgcolor(), r, g, b);
    EXPECT_EQ(pixel(*img, img->w() / 4, img->h() / 2),
              (std::vector<int>{51, 102, 153, 255}));
    // The half-transparent red, flattened onto this image's background.
    // channel + bg * (255 - 128) / 255, rounded as cairo rounds.
    auto over = [](int channel, int bg) {
      const int t = bg * 127 + 128;
      return channel + ((t + (t >> 8)) >> 8);
    };
    EXPECT_EQ(pixel(*img, img->w() * 3 / 4, img->h() / 5),
              (std::vector<int>{over(128, r), over(0, g), over(0, b), 255}));
  }
  std::sort(arrays.begin(), arrays.end());
  EXPECT_EQ(std::unique(arrays.begin(), arrays.end()), arrays.end());
  EXPECT_EQ(vt::raster_bytes(*images[0]), first);

  // The same bytes under another stylesheet are another document; under
  // the same one again, the same.
  const unsigned long styled = parses();
  ASSERT_EQ(images[0]->stylesheet("rect { fill: #00ff00 }"), 0);
  EXPECT_EQ(parses(), styled + 1);
  ASSERT_EQ(images[1]->stylesheet("rect { fill: #00ff00 }"), 0);
  EXPECT_EQ(parses(), styled + 1);
  vt::draw_offscreen(*images[0], 100, 50);
  EXPECT_EQ(pixel(*images[0], 25, 25), (std::vector<int>{0, 255, 0, 255}));
  vt::draw_offscreen(*images[2], 60, 40);  // unchanged, no parse
  EXPECT_EQ(pixel(*images[2], 15, 20), (std::vector<int>{51, 102, 153, 255}));
  EXPECT_EQ(parses(), styled + 1);
}

TEST_F(DocumentCache, ImagesSharingAParseCanBeDeletedInAnyOrder) {
  const std::string doc = flat_doc("deleted in any order");
  const std::string gz = compress(doc, true);
  vt::TempFile file(doc);
  const size_t entries = shared_cache().size();
  for (size_t budget : {Parsed_Cache::default_budget, size_t(0)}) {
    vantrel::Fl_SVG_Image::parse_cache_budget(budget);
    int order[] = {0, 1, 2, 3};
    do {
      SCOPED_TRACE(::testing::Message()
                   << "budget " << budget << ", deleted in the order "
                   << order[0] << order[1] << order[2] << order[3]);
      std::unique_ptr<vantrel::Fl_SVG_Image> images[4];
      images[0] = std::make_unique<vantrel::Fl_SVG_Image>(
          doc.data(), doc.size(), 0, 0, FL_WHITE);
      images[1] = std::make_unique<vantrel::Fl_SVG_Image>(gz.data(), gz.size(),
                                                          0, 0, FL_BLACK);
      images[2] =
          std::make_unique<vantrel::Fl_SVG_Image>(file.path(), 0, 0, FL_WHITE);
      images[3].reset(
          dynamic_cast<vantrel::Fl_SVG_Image *>(images[0]->copy(50, 25)));
      ASSERT_NE(images[3], nullptr);
      for (auto &img : images) vt::draw_offscreen(*img, img->w(), img->h());
      int step = 0;
      for (int i : order) {
        images[i].reset();
        ++step;
        // The others still draw, each at a new size.
        for (auto &img : images) {
          if (!img) continue;
          vt::draw_offscreen(*img, img->w() + step, img->h());
          ASSERT_NE(img->array, nullptr);
          EXPECT_EQ(pixel(*img, img->w() / 4, img->h() / 2),
                    (std::vector<int>{51, 102, 153, 255}));
        }
      }
      // The last one gone, its document left the cache too.
      EXPECT_EQ(shared_cache().size(), entries);
    } while (std::next_permutation(std::begin(order), std::end(order)));
  }
  // Nobody holds the bytes any more.
  EXPECT_EQ(Text::intern(doc).use_count(), 1);
}

TEST_F(DocumentCache, ABudgetOfZeroKeepsNothingYetLoadsAndDrawsAsBefore) {
  // cache_budget(), the old name, sets and reads the same budget.
  vantrel::Fl_SVG_Image::cache_budget(1);
  EXPECT_EQ(vantrel::Fl_SVG_Image::parse_cache_budget(), 1u);
  vantrel::Fl_SVG_Image::parse_cache_budget(0);
  EXPECT_EQ(vantrel::Fl_SVG_Image::parse_cache_budget(), 0u);
  EXPECT_EQ(vantrel::Fl_SVG_Image::cache_budget(), 0u);
  const std::string doc = flat_doc("budget 0");
  unsigned long before = parses();
  vantrel::Fl_SVG_Image img(doc.data(), doc.size(), 0, 0, FL_WHITE);
  // Construction still parses: the size is known at once, and nothing is
  // kept.
  EXPECT_EQ(parses(), before + 1);
  EXPECT_TRUE(img.has_document());
  EXPECT_EQ(img.pt_width(), 100);
  EXPECT_EQ(img.pt_height(), 50);
  EXPECT_EQ(shared_cache().size(), 0u);
  EXPECT_EQ(shared_cache().used(), 0u);
  // A broken document is still an empty image at once.
  vantrel::Fl_SVG_Image broken("<svg", 4, 30, 20, FL_WHITE);
  EXPECT_FALSE(broken.has_document());
  EXPECT_EQ(broken.pt_width(), 0);

  // Every render parses again; drawing again as before does not.
  const struct Step {
    int W, H;
    Fl_Color bg;
    bool parses;
  } steps[] = {
      {100, 50, FL_WHITE, true},   {100, 50, FL_WHITE, false},
      {200, 100, FL_WHITE, true},  {200, 100, FL_BLACK, true},
      {200, 100, FL_BLACK, false},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(::testing::Message() << s.W << "x" << s.H << " on " << s.bg);
    img.bgcolor(s.bg);
    before = parses();
    vt::draw_offscreen(img, s.W, s.H);
    EXPECT_EQ(parses() - before, s.parses ? 1u : 0u);
    EXPECT_TRUE(img.rendered());
    EXPECT_EQ(pixel(img, s.W / 4, s.H / 2),
              (std::vector<int>{51, 102, 153, 255}));
    EXPECT_EQ(shared_cache().size(), 0u);
  }
  // Another image of the same bytes shares the document, kept parse or
  // not.
  before = parses();
  vantrel::Fl_SVG_Image twin(doc.data(), doc.size(), 0, 0, FL_WHITE);
  EXPECT_EQ(parses(), before);
  EXPECT_EQ(twin.pt_width(), 100);

  // With a budget again, the next parse is kept.
  vantrel::Fl_SVG_Image::parse_cache_budget(Parsed_Cache::default_budget);
  vt::draw_offscreen(img, 30, 20);
  vt::draw_offscreen(img, 40, 20);
  EXPECT_EQ(parses(), before + 1);
  EXPECT_EQ(shared_cache().size(), 1u);
}

// A document with `rects` rectangles placed by `seed`.
std::string busy_doc(int seed, int rects) {
  std::string body = "<!-- stream " + std::to_string(seed) + " -->";
  for (int i = 0; i < rects; ++i)
    body += "<rect x='" + std::to_string((seed * 7 + i * 13) % 90) + "' y='" +
            std::to_string((seed * 3 + i * 5) % 40) +
            "' width='9' height='7' fill='#" +
            std::to_string(100000 + (seed * 37 + i) % 800000) + "'/>";
  return svg_doc("100", "50", body);
}

TEST_F(DocumentCache, TheBudgetHoldsUnderAStreamOfDocuments) {
  {
    // librsvg's first parse sets up what every later one uses.
    const std::string warm = busy_doc(-1, 10);
    vantrel::Fl_SVG_Image first(warm.data(), warm.size(), 0, 0, FL_WHITE);
    vt::draw_offscreen(first, 10, 10);
  }
  // What each document costs the cache.
  vantrel::Fl_SVG_Image::parse_cache_budget(SIZE_MAX);
  const int N = 20;
  std::vector<std::string> docs;
  std::vector<std::unique_ptr<vantrel::Fl_SVG_Image>> images;
  size_t most = 0, total = 0;
  for (int i = 0; i < N; ++i) {
    docs.push_back(busy_doc(i, 100));
    const size_t used = shared_cache().used();
    images.push_back(std::make_unique<vantrel::Fl_SVG_Image>(
        docs[i].data(), docs[i].size(), 0, 0, FL_WHITE));
    ASSERT_TRUE(images[i]->has_document());
    const size_t cost = shared_cache().used() - used;
    most = std::max(most, cost);
    total += cost;
  }
  // Room for at least three of them, not for all.
  const size_t budget = 4 * most;
  ASSERT_GT(total, budget);
  vantrel::Fl_SVG_Image::parse_cache_budget(budget);
  EXPECT_LE(shared_cache().used(), budget);
  EXPECT_LT(shared_cache().size(), static_cast<size_t>(N));

  // Draws image i at a new size; whether that parsed.
  auto parsed_to_draw = [&](int i, int size) {
    const unsigned long before = parses();
    vt::draw_offscreen(*images[i], size, size);
    EXPECT_TRUE(images[i]->rendered());
    EXPECT_LE(shared_cache().used(), budget);
    return parses() != before;
  };
  int parsed = 0;
  for (int i = 0; i < N; ++i) parsed += parsed_to_draw(i, 20);
  EXPECT_GT(parsed, 0);
  EXPECT_GE(shared_cache().size(), 3u);
  EXPECT_LT(shared_cache().size(), static_cast<size_t>(N));
  // The most recently drawn are kept; long dropped ones parse again.
  EXPECT_FALSE(parsed_to_draw(N - 1, 21));
  EXPECT_FALSE(parsed_to_draw(N - 3, 21));
  EXPECT_TRUE(parsed_to_draw(0, 21));
  EXPECT_TRUE(parsed_to_draw(1, 21));
  // N - 3 was stored before N - 2 and N - 1, but drawn after them: it
  // outlives them.
  EXPECT_FALSE(parsed_to_draw(N - 3, 22));
}

// A parse costs the cache what its own text and stylesheet say, whatever
// other threads allocate meanwhile (background loads parse on several at
// once): the same documents cost the same parsed one by one and all at
// once beside a thread that allocates without pause.
TEST_F(DocumentCache, AParseCostsWhatItsOwnTextSaysWhateverOtherThreadsDo) {
  vantrel::Fl_SVG_Image::parse_cache_budget(SIZE_MAX);
  const int N = 16;
  std::vector<vantrel::Source> sources(N);
  for (int i = 0; i < N; ++i) {
    const std::string doc = busy_doc(1000 + i, 20 + 10 * i);
    sources[i].text = vantrel::text_of(doc.data(), doc.size());
    sources[i].stylesheet = i % 2 ? "rect { fill: #123456 }" : "";
  }
  const size_t before = shared_cache().used();
  size_t one_by_one = 0;
  {
    std::vector<std::shared_ptr<const vantrel::Document>> held;
    for (int i = 0; i < N; ++i) {
      const size_t used = shared_cache().used();
      held.push_back(vantrel::open_document(sources[i], false));
      ASSERT_NE(held.back(), nullptr);
      const size_t cost = shared_cache().used() - used;
      EXPECT_EQ(cost, vantrel::parse_cost(sources[i].text->length(),
                                          sources[i].stylesheet.size()));
      EXPECT_GE(cost, sources[i].text->length());
      one_by_one += cost;
    }
    EXPECT_EQ(shared_cache().used() - before, one_by_one);
  }
  EXPECT_EQ(shared_cache().used(), before);

  std::atomic<bool> done{false};
  std::thread allocator([&done] {
    while (!done) {
      std::vector<std::unique_ptr<char[]>> blocks;
      for (int i = 0; i < 64; ++i) {
        blocks.emplace_back(new char[64 << 10]);
        blocks.back()[0] = 1;
      }
    }
  });
  std::vector<std::shared_ptr<const vantrel::Document>> held(N);
  std::vector<std::thread> parsers;
  for (int t = 0; t < 4; ++t)
    parsers.emplace_back([&, t] {
      for (int i = t; i < N; i += 4)
        held[static_cast<size_t>(i)] =
            vantrel::open_document(sources[i], false);
    });
  for (std::thread &p : parsers) p.join();
  done = true;
  allocator.join();
  for (const auto &doc : held) ASSERT_NE(doc, nullptr);
  EXPECT_EQ(shared_cache().used() - before, one_by_one);
}

// What an image shows: the document's bytes, under a stylesheet and as one
// element when given.
struct Shown {
  const char *name;
  std::string bytes;
  const char *css;
  const char *element;
};

std::unique_ptr<vantrel::Fl_SVG_Image> show(const Shown &s, Fl_Color bg) {
  auto img = std::make_unique<vantrel::Fl_SVG_Image>(s.bytes.data(),
                                                     s.bytes.size(), 0, 0, bg);
  if (s.css && img->stylesheet(s.css) != 0) ADD_FAILURE() << "stylesheet";
  if (s.element && img->element(s.element) != 0) ADD_FAILURE() << "element";
  return img;
}

// Everything a render shows: its size, raster, the screen it was drawn on,
// and hit() at two thresholds.
struct Look {
  int w = 0, h = 0;
  std::vector<unsigned char> raster, screen;
  std::vector<bool> hits;
};

Look look(vantrel::Fl_SVG_Image &img, int W, int H) {
  Look l;
  l.screen = vt::draw_offscreen(img, W, H).rgb;
  l.w = img.w();
  l.h = img.h();
  l.raster = vt::raster_bytes(img);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      l.hits.push_back(img.hit(x, y, 0));
      l.hits.push_back(img.hit(x, y, 254));
    }
  return l;
}

void expect_same(const Look &a, const Look &b) {
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.h, b.h);
  EXPECT_FALSE(a.raster.empty());
  EXPECT_TRUE(a.raster == b.raster);
  EXPECT_TRUE(a.screen == b.screen);
  EXPECT_TRUE(a.hits == b.hits);
}

TEST_F(DocumentCache, PixelsAfterTheParseWasDroppedEqualThoseFromAKeptOne) {
  const std::string gradients =
      svg_doc("48", "48",
              "<defs><linearGradient id='l' x1='0' y1='0' x2='1' y2='1'>"
              "<stop offset='0' stop-color='#204a87'/>"
              "<stop offset='1' stop-color='#fce94f' stop-opacity='0.4'/>"
              "</linearGradient><radialGradient id='r'>"
              "<stop offset='0' stop-color='#fff' stop-opacity='0.8'/>"
              "<stop offset='1' stop-color='#fff' stop-opacity='0'/>"
              "</radialGradient></defs>"
              "<circle cx='24' cy='24' r='20' fill='url(#l)' stroke='#000' "
              "stroke-width='1.5' stroke-opacity='0.6'/>"
              "<ellipse cx='20' cy='16' rx='12' ry='8' fill='url(#r)'/>");
  const std::string blurred =
      svg_doc("40", "30",
              "<filter id='b'><feGaussianBlur stdDeviation='2'/></filter>"
              "<rect x='8' y='6' width='24' height='18' fill='#3d4bc5' "
              "filter='url(#b)'/>");
  const std::string two_groups = svg_doc(
      "60", "30",
      "<g id='left'><rect width='30' height='30' fill='#c00'/></g>"
      "<g id='right' transform='translate(30,0)'><circle cx='15' cy='15' "
      "r='13' fill='#0a0' fill-opacity='0.6'/></g>");
  const Shown shown[] = {
      {"gradients and opacity", gradients, nullptr, nullptr},
      {"a blur", blurred, nullptr, nullptr},
      {"the demo's crash.svg (kept deflated)",
       read_file(std::string(VANTREL_DEMO_DIR) + "/crash.svg"), nullptr,
       nullptr},
      {"gzip, under a stylesheet", compress(gradients, true),
       "circle { stroke: #c00; stroke-width: 4 }", nullptr},
      {"one element", two_groups, nullptr, "right"},
  };
  ASSERT_TRUE(Text::intern(shown[2].bytes)->compressed());
  const struct Size { int W, H; } sizes[] = {{24, 24}, {37, 19}, {160, 160}};
  const Fl_Color backgrounds[] = {FL_WHITE, FL_BLACK,
                                  fl_rgb_color(40, 90, 200)};
  for (const Shown &s : shown) {
    ASSERT_GT(s.bytes.size(), 0u) << s.name;
    for (const Size &size : sizes)
      for (Fl_Color bg : backgrounds) {
        SCOPED_TRACE(::testing::Message() << s.name << ", " << size.W << "x"
                                          << size.H << " on " << bg);
        vantrel::Fl_SVG_Image::parse_cache_budget(Parsed_Cache::default_budget);
        std::unique_ptr<vantrel::Fl_SVG_Image> img = show(s, bg);
        ASSERT_TRUE(img->has_document());
        unsigned long before = parses();
        const Look kept = look(*img, size.W, size.H);
        EXPECT_EQ(parses(), before);

        // Every parsed document dropped: the same image drawn afresh, and
        // another image of the same document, each parse it again.
        vantrel::Fl_SVG_Image::parse_cache_budget(0);
        img->size(1, 1);
        before = parses();
        const Look again = look(*img, size.W, size.H);
        EXPECT_EQ(parses(), before + 1);
        std::unique_ptr<vantrel::Fl_SVG_Image> other = show(s, bg);
        before = parses();
        const Look fresh = look(*other, size.W, size.H);
        EXPECT_EQ(parses(), before + 1);
        expect_same(kept, again);
        expect_same(kept, fresh);
      }
  }
}

}  // namespace
