//
// Isolated images: documents parsed and rendered in the helper process
// vantrel-render. They give the pixels, sizes and failures of in-process
// images; every way the helper can die ends in an empty image (or the
// placeholder) while the program goes on, and later images draw; the
// sandbox refuses what it must.
//
// The helpers these tests start honour test hooks (magic comments that
// make them die on command, and the sandbox probe).
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "support/documents.H"
#include "support/images.H"
#include "support/process.H"
#include "support/sandbox_probe.H"
#include "support/test_helper.H"
#include "support/x11.H"
#include "support/zlib.H"

#include "document/document.H"
#include "isolation/channel.H"
#include "isolation/client.H"
#include "isolation/helper_paths.H"
#include "isolation/process.H"
#include "isolation/protocol.H"

#include <FL/Fl_Image.H>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using vantrel::Helper_Client;
namespace hp = vantrel::helper_protocol;
using std::chrono::milliseconds;

Helper_Client &client() { return Helper_Client::shared(); }

using vt::make_image;
using vt::pixels;

// A document whose helper-side test hook does `what` at `stage`.
std::string hook_doc(const std::string &stage, const std::string &what) {
  return vt::svg_doc("20", "20",
                     vt::hook_comment(stage, what) +
                         "<rect width='10' height='10' fill='red'/>");
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// Waits until process pid has ended (a zombie, or gone).
bool wait_ended(pid_t pid, milliseconds limit = milliseconds(3000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string stat =
        read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (stat.empty() || paren == std::string::npos ||
        stat.compare(paren + 2, 1, "Z") == 0)
      return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

const std::string plain_doc =
    vt::svg_doc("64", "48",
                "<circle cx='32' cy='24' r='20' fill='#2a6fb0'/>"
                "<rect x='2' y='2' width='20' height='10' fill='#e8262d' "
                "fill-opacity='0.5'/>");

// The source a document's bytes make (as an image made from them has).
vantrel::Source source_of(const std::string &doc) {
  vantrel::Source source;
  source.text = vantrel::text_of(doc.data(), doc.size());
  return source;
}

class Isolation : public ::testing::Test {
protected:
  void SetUp() override {
    vt::use_test_helper();
    client().time_limit(milliseconds(5000));
    client().memory_limit(Helper_Client::default_memory_limit);
  }
};

// --- same results as in process ---------------------------------------------

const char png_3x3[] =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAMAAAADCAYAAABWKLW/"
    "AAAAHklEQVR4nGNgaGA48R+IQTQDQ8N/IOf/CRDNgCwDAFBOEYOZHRg0AAAAAElFTkSuQmCC";

struct Doc_Case {
  const char *name;
  std::string text;
};

std::vector<Doc_Case> documents() {
  return {
      {"antialiased shapes",
       vt::svg_doc("100", "80",
                   "<circle cx='40' cy='40' r='33.3' fill='#080' "
                   "stroke='#00f' stroke-width='3.5' opacity='0.7'/>"
                   "<path d='M5 75 Q50 0 95 75' fill='none' stroke='red'/>")},
      {"gradients",
       vt::svg_doc("90", "60",
                   "<defs><linearGradient id='g'><stop offset='0' "
                   "stop-color='#f00'/><stop offset='1' stop-color='#00f' "
                   "stop-opacity='0.3'/></linearGradient><radialGradient "
                   "id='r'><stop offset='0' stop-color='#ff0'/><stop "
                   "offset='1' stop-color='#0a0'/></radialGradient></defs>"
                   "<rect width='90' height='30' fill='url(#g)'/>"
                   "<ellipse cx='45' cy='45' rx='40' ry='14' "
                   "fill='url(#r)'/>")},
      {"text", vt::svg_doc("120", "40",
                           "<text x='4' y='18' font-family='sans-serif' "
                           "font-size='16'>Vantrel</text><text x='4' y='36' "
                           "font-family='serif' font-weight='bold' "
                           "font-style='italic'>isolated</text>")},
      {"blur and lighting filters",
       vt::svg_doc("80", "80",
                   "<filter id='b'><feGaussianBlur stdDeviation='5'/></filter>"
                   "<filter id='l'><feDiffuseLighting><feDistantLight "
                   "azimuth='45' elevation='30'/></feDiffuseLighting></filter>"
                   "<rect x='10' y='10' width='40' height='40' fill='#c0c' "
                   "filter='url(#b)'/><circle cx='60' cy='60' r='15' "
                   "filter='url(#l)'/>")},
      {"embedded PNG image",
       vt::svg_doc("30", "30",
                   std::string("<image width='30' height='30' href='") +
                       png_3x3 + "'/>")},
      {"clip, mask, pattern, use",
       vt::svg_doc("60", "60",
                   "<defs><clipPath id='c'><circle cx='30' cy='30' r='25'/>"
                   "</clipPath><mask id='m'><rect width='60' height='30' "
                   "fill='white'/></mask><pattern id='p' width='8' height='8' "
                   "patternUnits='userSpaceOnUse'><rect width='4' height='4' "
                   "fill='#369'/></pattern><rect id='s' width='10' "
                   "height='10'/></defs><rect width='60' height='60' "
                   "fill='url(#p)' clip-path='url(#c)'/><rect width='60' "
                   "height='60' fill='#f80' mask='url(#m)' opacity='0.5'/>"
                   "<use href='#s' x='45' y='45' fill='#0f0'/>")},
      {"viewBox stretched",
       "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='20' "
       "viewBox='0 0 10 10' preserveAspectRatio='none'><circle cx='5' cy='5' "
       "r='4'/></svg>"},
      {"no size (the 450 px viewport)",
       "<svg xmlns='http://www.w3.org/2000/svg'><rect x='100' y='100' "
       "width='250' height='250' fill='#123'/></svg>"},
      {"zero size", vt::svg_doc("0", "0")},
  };
}

TEST_F(Isolation, SamePixelsSizesAndFailuresAsInProcess) {
  const int sizes[][2] = {{0, 0}, {1, 1}, {37, 91}, {256, 256}, {513, 301}};
  for (const Doc_Case &doc : documents()) {
    SCOPED_TRACE(doc.name);
    std::unique_ptr<vantrel::Fl_SVG_Image> local = make_image(doc.text, false);
    std::unique_ptr<vantrel::Fl_SVG_Image> remote = make_image(doc.text, true);
    EXPECT_FALSE(local->isolated());
    EXPECT_TRUE(remote->isolated());
    ASSERT_EQ(remote->has_document(), local->has_document());
    EXPECT_EQ(remote->pt_width(), local->pt_width());
    EXPECT_EQ(remote->pt_height(), local->pt_height());
    EXPECT_EQ(remote->w(), local->w());
    EXPECT_EQ(remote->h(), local->h());
    for (const auto &size : sizes) {
      const int W = size[0] ? size[0] : local->w();
      const int H = size[1] ? size[1] : local->h();
      if (W <= 0 || H <= 0) continue;
      SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
      const std::vector<unsigned char> want = pixels(*local, W, H);
      EXPECT_EQ(pixels(*remote, W, H), want);
    }
  }
}

TEST_F(Isolation, DocumentsThatFailFailTheSameWay) {
  const std::string bad[] = {
      "", "not SVG at all", "<svg xmlns='http://www.w3.org/2000/svg'",
      std::string("\x1f\x8b\x08\x00garbage", 12), "<html></html>"};
  for (const std::string &doc : bad) {
    SCOPED_TRACE(doc);
    EXPECT_FALSE(make_image(doc, false)->has_document());
    std::unique_ptr<vantrel::Fl_SVG_Image> remote = make_image(doc, true);
    EXPECT_FALSE(remote->has_document());
    EXPECT_EQ(remote->pt_width(), 0);
  }
  // Compressed documents are inflated before the helper sees them.
  const std::string gz = vt::compress(plain_doc, true);
  EXPECT_EQ(pixels(*make_image(gz, true), 64, 48),
            pixels(*make_image(plain_doc, false), 64, 48));
}

TEST_F(Isolation, StylesheetElementEffectsAndHitFollow) {
  const std::string doc = vt::svg_doc(
      "80", "40",
      "<g id='left'><rect width='40' height='40' fill='#c00'/></g>"
      "<g id='right' transform='translate(40,0)'><circle cx='20' cy='20' "
      "r='15' fill='currentColor'/></g>");
  std::unique_ptr<vantrel::Fl_SVG_Image> local = make_image(doc, false);
  std::unique_ptr<vantrel::Fl_SVG_Image> remote = make_image(doc, true);
  for (vantrel::Fl_SVG_Image *image : {local.get(), remote.get()}) {
    ASSERT_EQ(image->stylesheet("svg { color: #0a0 } rect { fill: #00f }"), 0);
    image->color_average(FL_RED, 0.6f);
  }
  EXPECT_STREQ(remote->stylesheet(), local->stylesheet());
  EXPECT_EQ(pixels(*remote, 80, 40), pixels(*local, 80, 40));

  for (vantrel::Fl_SVG_Image *image : {local.get(), remote.get()}) {
    EXPECT_EQ(image->element("nope"), -1);
    ASSERT_EQ(image->element("right"), 0);
    image->desaturate();
  }
  EXPECT_EQ(remote->pt_width(), local->pt_width());
  EXPECT_EQ(remote->pt_height(), local->pt_height());
  const int W = local->w() * 3, H = local->h() * 2;
  std::unique_ptr<vantrel::Fl_SVG_Image> lc(
      static_cast<vantrel::Fl_SVG_Image *>(local->copy(W, H)));
  std::unique_ptr<vantrel::Fl_SVG_Image> rc(
      static_cast<vantrel::Fl_SVG_Image *>(remote->copy(W, H)));
  EXPECT_EQ(rc->rendered(), lc->rendered());
  ASSERT_TRUE(lc->array && rc->array);
  EXPECT_EQ(std::vector<unsigned char>(rc->array, rc->array + W * H * 4),
            std::vector<unsigned char>(lc->array, lc->array + W * H * 4));
  int hits = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      EXPECT_EQ(rc->hit(x, y, 0), lc->hit(x, y, 0)) << x << ", " << y;
      hits += lc->hit(x, y, 0);
    }
  EXPECT_GT(hits, 0);
  EXPECT_LT(hits, W * H);
}

TEST_F(Isolation, ABudgetOfNothingStillRenders) {
  // The helper then keeps no parsed document and parses again each time.
  const size_t budget = vantrel::Fl_SVG_Image::parse_cache_budget();
  vantrel::Fl_SVG_Image::parse_cache_budget(0);
  std::unique_ptr<vantrel::Fl_SVG_Image> local = make_image(plain_doc, false);
  std::unique_ptr<vantrel::Fl_SVG_Image> remote = make_image(plain_doc, true);
  EXPECT_EQ(pixels(*remote, 64, 48), pixels(*local, 64, 48));
  EXPECT_EQ(pixels(*remote, 32, 24), pixels(*local, 32, 24));
  vantrel::Fl_SVG_Image::parse_cache_budget(budget);
}

TEST_F(Isolation, RasterBeyondTheMemoryLimitRenders) {
  // The raster is the program's shared memory, outside the helper's limit.
  client().memory_limit(size_t(48) << 20);
  std::unique_ptr<vantrel::Fl_SVG_Image> local = make_image(plain_doc, false);
  std::unique_ptr<vantrel::Fl_SVG_Image> remote = make_image(plain_doc, true);
  const std::vector<unsigned char> got = pixels(*remote, 4096, 4096);
  ASSERT_FALSE(got.empty());
  EXPECT_TRUE(got == pixels(*local, 4096, 4096));
}

TEST_F(Isolation, ThreadsShareTheHelper) {
  const std::string docs[] = {plain_doc, documents()[0].text};
  std::vector<unsigned char> want[2];
  for (int i = 0; i < 2; ++i)
    want[i] = pixels(*make_image(docs[i], false), 100, 80);
  bool same[2] = {false, false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      std::unique_ptr<vantrel::Fl_SVG_Image> image = make_image(docs[i], true);
      same[i] = true;
      for (int n = 0; n < 20; ++n)
        same[i] = same[i] && pixels(*image, 100, 80) == want[i];
    });
  for (std::thread &t : threads) t.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}

// --- deaths ------------------------------------------------------------------

struct Death {
  std::string name;
  std::string doc;
  bool at_load;  // the helper dies parsing it (else rendering it)
};

std::vector<Death> deaths() {
  std::vector<Death> list;
  for (const char *what :
       {"abort", "segfault", "stack-overflow", "spin", "allocate"}) {
    list.push_back({std::string("load:") + what, hook_doc("load", what), true});
    list.push_back(
        {std::string("render:") + what, hook_doc("render", what), false});
  }
  for (const char *file :
       {"feTile_over_empty_flood.svg", "feTile_filter_region_off_canvas.svg"}) {
    const std::string doc =
        read_file(std::string(VANTREL_ABORTS_DIR) + "/" + file);
    // Later releases of librsvg render these: only a document that still
    // ends librsvg in process can end the helper.
    if (!doc.empty() &&
        !vt::dies_in_child([&] { pixels(*make_image(doc, false), 20, 20); },
                           30)) {
      std::printf("[ SKIPPED  ] librsvg renders %s in process\n", file);
      continue;
    }
    list.push_back({std::string("librsvg: ") + file, doc, false});
  }
  return list;
}

TEST_F(Isolation, EachWayToDieLeavesAnEmptyImageAndALivingProgram) {
  const milliseconds limit(300);
  client().time_limit(limit);
  client().memory_limit(size_t(256) << 20);
  std::unique_ptr<vantrel::Fl_SVG_Image> local = make_image(plain_doc, false);
  const std::vector<unsigned char> want = pixels(*local, 64, 48);
  for (const Death &death : deaths()) {
    SCOPED_TRACE(death.name);
    ASSERT_FALSE(death.doc.empty());
    // Loaded before the helper dies: drawn again by its successor.
    std::unique_ptr<vantrel::Fl_SVG_Image> survivor =
        make_image(plain_doc, true);
    ASSERT_EQ(pixels(*survivor, 64, 48), want);
    const pid_t first = client().pid();
    ASSERT_NE(first, 0);

    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<vantrel::Fl_SVG_Image> victim = make_image(death.doc, true);
    if (death.at_load) {
      EXPECT_FALSE(victim->has_document());
      EXPECT_EQ(victim->pt_width(), 0);
      EXPECT_EQ(victim->w(), 0);
    } else {
      ASSERT_TRUE(victim->has_document());
      EXPECT_GT(victim->w(), 0);
      EXPECT_TRUE(pixels(*victim, 20, 20).empty());
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(client().pid(), 0) << "the helper is gone";
    if (death.name.find("spin") != std::string::npos) {
      EXPECT_GE(took, limit) << "ended by the time limit";
    }
    EXPECT_LT(took, milliseconds(4000));

    // Later images load in a new helper, and earlier ones draw as before.
    std::unique_ptr<vantrel::Fl_SVG_Image> later = make_image(plain_doc, true);
    EXPECT_EQ(pixels(*later, 64, 48), want);
    const pid_t second = client().pid();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(pixels(*survivor, 64, 48), want);
    EXPECT_EQ(pixels(*survivor, 13, 7), pixels(*local, 13, 7));

    // The document that killed a helper is never sent to another one.
    if (!death.at_load) {
      EXPECT_TRUE(pixels(*victim, 20, 20).empty());
      EXPECT_TRUE(pixels(*victim, 40, 40).empty());
      EXPECT_EQ(client().pid(), second);
    }
  }
}

// A helper that stops serving without dying by itself (its main thread
// killed by an x32 call, silent, stopped by itself, answering late, its
// serving thread gone): each helper costs one time limit at most, the
// document is blamed after two fresh helpers, and no helper is left.
TEST_F(Isolation, AHelperThatStopsServingInAnyWayIsBlamedOnItsDocument) {
  const milliseconds limit(300);
  client().time_limit(limit);
  const std::vector<unsigned char> want =
      pixels(*make_image(plain_doc, false), 64, 48);
  for (const char *what : {"x32", "silent", "stop", "late", "lose-thread"})
    for (const char *stage : {"load", "render"}) {
      SCOPED_TRACE(std::string(stage) + ":" + what);
      const std::string doc = hook_doc(stage, what);
      std::unique_ptr<vantrel::Fl_SVG_Image> survivor =
          make_image(plain_doc, true);
      ASSERT_EQ(pixels(*survivor, 64, 48), want);
      const pid_t first = client().pid();
      const auto start = std::chrono::steady_clock::now();
      std::unique_ptr<vantrel::Fl_SVG_Image> victim = make_image(doc, true);
      const bool at_load = std::string(stage) == "load";
      EXPECT_EQ(victim->has_document(), !at_load);
      if (!at_load) {
        EXPECT_TRUE(pixels(*victim, 20, 20).empty());
      }
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_TRUE(client().failed(source_of(doc))) << "blamed";
      // Two helpers, one time limit each at most (and their start-ups).
      EXPECT_LT(took, 2 * limit + milliseconds(2000));
      EXPECT_TRUE(wait_ended(first)) << "the first helper is gone";
      EXPECT_EQ(client().pid(), 0) << "and so is the second";
      // Not sent again; the others draw in a new helper.
      ASSERT_TRUE(vantrel::Fl_SVG_Image::isolation(true));
      const pid_t third = client().pid();
      std::unique_ptr<vantrel::Fl_SVG_Image> again(
          new vantrel::Fl_SVG_Image(doc.data(), doc.size(), 0, 0, FL_WHITE));
      vantrel::Fl_SVG_Image::isolation(false);
      EXPECT_EQ(again->has_document(), !at_load);
      EXPECT_TRUE(pixels(*again, 20, 20).empty());
      EXPECT_EQ(client().pid(), third) << "not sent again";
      EXPECT_EQ(pixels(*survivor, 64, 48), want);
    }
}

// After Helper_Client::max_lost_in_row helpers lost in a row, isolated
// images fail at once, starting none, until the program asks for
// isolation again.
TEST_F(Isolation, HelpersLostInARowStopUntilIsolationIsAskedAgain) {
  const std::vector<unsigned char> want =
      pixels(*make_image(plain_doc, false), 64, 48);
  ASSERT_TRUE(vantrel::Fl_SVG_Image::isolation(true));
  // Distinct documents that each end two helpers.
  for (int i = 0; i < Helper_Client::max_lost_in_row / 2; ++i) {
    const std::string doc =
        vt::svg_doc("20", "20",
                    vt::hook_comment("load", "abort") + "<rect width='" +
                        std::to_string(i + 1) + "' height='4'/>");
    EXPECT_FALSE(vantrel::Fl_SVG_Image(doc.data(), doc.size(), 0, 0, FL_WHITE)
                     .has_document());
  }
  EXPECT_TRUE(client().gave_up());
  std::unique_ptr<vantrel::Fl_SVG_Image> innocent(new vantrel::Fl_SVG_Image(
      plain_doc.data(), plain_doc.size(), 0, 0, FL_WHITE));
  EXPECT_TRUE(innocent->isolated());
  EXPECT_TRUE(pixels(*innocent, 64, 48).empty()) << "failed at once";
  EXPECT_EQ(client().pid(), 0) << "no helper was started";
  EXPECT_FALSE(client().failed(source_of(plain_doc)));
  // Asked again: helpers start, and the image that found none loads.
  EXPECT_TRUE(vantrel::Fl_SVG_Image::isolation(true));
  EXPECT_FALSE(client().gave_up());
  EXPECT_EQ(pixels(*innocent, 64, 48), want);
  vantrel::Fl_SVG_Image::isolation(false);
}

TEST_F(Isolation, ADeadDocumentDrawsThePlaceholder) {
  std::unique_ptr<vantrel::Fl_SVG_Image> victim =
      make_image(hook_doc("render", "abort"), true);
  ASSERT_TRUE(victim->has_document());
  // An image with nothing to render at the same size draws the same.
  std::unique_ptr<vantrel::Fl_SVG_Image> empty =
      make_image(plain_doc, false, 20, 20);
  empty->destroy();
  const vt::Capture got = vt::capture(40, 40, [&] { victim->draw(10, 10); });
  const vt::Capture placeholder =
      vt::capture(40, 40, [&] { empty->draw(10, 10); });
  EXPECT_EQ(got.rgb, placeholder.rgb);
  const vt::Capture nothing = vt::capture(40, 40, [] {});
  EXPECT_NE(got.rgb, nothing.rgb) << "something is drawn";
}

TEST_F(Isolation, AHelperKilledFromOutsideIsReplacedUnnoticed) {
  const std::string other = documents()[2].text;  // text
  std::unique_ptr<vantrel::Fl_SVG_Image> a = make_image(plain_doc, true);
  std::unique_ptr<vantrel::Fl_SVG_Image> b = make_image(other, true);
  const std::vector<unsigned char> a_before = pixels(*a, 64, 48);
  const std::vector<unsigned char> b_before = pixels(*b, 120, 40);
  ASSERT_FALSE(a_before.empty());
  ASSERT_FALSE(b_before.empty());
  for (int round = 0; round < 2; ++round) {
    const pid_t pid = client().pid();
    ASSERT_NE(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(wait_ended(pid));
    EXPECT_EQ(pixels(*a, 64, 48), a_before);
    EXPECT_EQ(pixels(*b, 120, 40), b_before);
    EXPECT_NE(client().pid(), pid);
    EXPECT_NE(client().pid(), 0);
  }
  // Copies share the reloaded document.
  std::unique_ptr<Fl_Image> copy(a->copy());
  EXPECT_TRUE(static_cast<vantrel::Fl_SVG_Image *>(copy.get())->rendered());
}

TEST_F(Isolation, AHelperKilledFromOutsideMidRenderGetsASecondTry) {
  // kill -9 (or the system out of memory) while a helper renders does not
  // mark the document dead: it is rendered again in a new helper.
  const std::string doc = hook_doc("render", "slow");
  std::unique_ptr<vantrel::Fl_SVG_Image> image = make_image(doc, true);
  const pid_t pid = client().pid();
  ASSERT_NE(pid, 0);
  std::thread killer([pid] {
    std::this_thread::sleep_for(milliseconds(150));
    kill(pid, SIGKILL);
  });
  const std::vector<unsigned char> got = pixels(*image, 20, 20);
  killer.join();
  EXPECT_EQ(got, pixels(*make_image(doc, false), 20, 20));
  EXPECT_NE(client().pid(), pid);
}

// A helper stopped (SIGSTOP), or ended by a signal other than SIGKILL,
// from outside while a document is in hand: the document is not blamed.
// It renders in a fresh helper, and so does every later render of it.
TEST_F(Isolation, AHelperStoppedOrSignalledFromOutsideBlamesNoDocument) {
  client().time_limit(milliseconds(1500));
  struct {
    const char *name;
    std::string doc;
    int signal;
    int after_ms;  // into the render; -1: before it is asked for
  } table[] = {
      {"stopped before the request", plain_doc, SIGSTOP, -1},
      {"stopped mid render", hook_doc("render", "slow"), SIGSTOP, 150},
      {"terminated mid render", hook_doc("render", "slow"), SIGTERM, 150},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.name);
    const std::vector<unsigned char> want =
        pixels(*make_image(row.doc, false), 20, 20);
    ASSERT_FALSE(want.empty());
    std::unique_ptr<vantrel::Fl_SVG_Image> image = make_image(row.doc, true);
    ASSERT_TRUE(image->has_document());
    const pid_t pid = client().pid();
    ASSERT_NE(pid, 0);
    if (row.after_ms < 0) {
      ASSERT_EQ(kill(pid, row.signal), 0);
    }
    std::thread sender([&row, pid] {
      if (row.after_ms < 0) return;
      std::this_thread::sleep_for(milliseconds(row.after_ms));
      kill(pid, row.signal);
    });
    const std::vector<unsigned char> got = pixels(*image, 20, 20);
    sender.join();
    EXPECT_EQ(got, want) << "the document in flight rendered";
    EXPECT_NE(client().pid(), pid) << "in a new helper";
    EXPECT_TRUE(wait_ended(pid));
    EXPECT_FALSE(client().failed(source_of(row.doc)));
    for (int i = 0; i < 31; ++i)
      ASSERT_EQ(pixels(*image, 20, 20), want) << "later render " << i;
    EXPECT_EQ(pixels(*make_image(row.doc, true), 20, 20), want);
  }
}

TEST_F(Isolation, TheHelperEndsWithItsProgram) {
  // A program that ends while its helper spins on a render: the helper must
  // not spin on for ever.
  client().stop();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    close(fds[0]);
    client().time_limit(milliseconds(60000));
    std::unique_ptr<vantrel::Fl_SVG_Image> image =
        make_image(hook_doc("render", "spin"), true);
    const pid_t helper = client().pid();
    std::thread([&image] { pixels(*image, 20, 20); }).detach();
    std::this_thread::sleep_for(milliseconds(300));
    if (write(fds[1], &helper, sizeof helper) != sizeof helper) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  pid_t helper = 0;
  ASSERT_EQ(read(fds[0], &helper, sizeof helper),
            static_cast<ssize_t>(sizeof helper));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  ASSERT_NE(helper, 0);
  EXPECT_TRUE(wait_ended(helper));
}

TEST_F(Isolation, AForkedChildGetsAHelperOfItsOwn) {
  std::unique_ptr<vantrel::Fl_SVG_Image> image = make_image(plain_doc, true);
  const std::vector<unsigned char> want = pixels(*image, 64, 48);
  const pid_t parent_helper = client().pid();
  ASSERT_NE(parent_helper, 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    // The document loaded by the parent, drawn by the child's own helper.
    const bool same =
        pixels(*image, 64, 48) == want && pixels(*image, 64, 48) == want;
    const pid_t report[2] = {client().pid(), same ? 1 : 0};
    _exit(write(fds[1], report, sizeof report) == sizeof report ? 0 : 1);
  }
  close(fds[1]);
  pid_t report[2] = {0, 0};
  ASSERT_EQ(read(fds[0], report, sizeof report),
            static_cast<ssize_t>(sizeof report));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(report[1], 1) << "the child's pixels";
  EXPECT_NE(report[0], 0);
  EXPECT_NE(report[0], parent_helper);
  EXPECT_TRUE(wait_ended(report[0])) << "the child's helper ends with it";
  // The parent's helper was left alone.
  EXPECT_EQ(client().pid(), parent_helper);
  EXPECT_EQ(pixels(*image, 64, 48), want);
  EXPECT_EQ(pixels(*image, 32, 24),
            pixels(*make_image(plain_doc, false), 32, 24));
}

// --- failed sources
// -----------------------------------------------------------

TEST_F(Isolation, AFailedSourceIsNotSentAgain) {
  client().time_limit(milliseconds(300));
  struct {
    const char *name;
    std::string doc;
    bool parses;  // it loads, and kills the helper rendering
  } table[] = {
      {"spins parsing", hook_doc("load", "spin"), false},
      {"aborts parsing", hook_doc("load", "abort"), false},
      {"does not parse", "<svg xmlns='http://www.w3.org/2000/svg'", false},
      {"spins rendering", hook_doc("render", "spin"), true},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(client().failed(source_of(row.doc)));
    {
      std::unique_ptr<vantrel::Fl_SVG_Image> first = make_image(row.doc, true);
      EXPECT_EQ(first->has_document(), row.parses);
      if (row.parses) {
        EXPECT_TRUE(pixels(*first, 20, 20).empty());
      }
    }
    EXPECT_TRUE(client().failed(source_of(row.doc)));
    // A helper runs, and the same bytes again never reach it: it is not
    // killed, and the image is as the first was, without pixels.
    std::unique_ptr<vantrel::Fl_SVG_Image> probe = make_image(plain_doc, true);
    const pid_t pid = client().pid();
    ASSERT_NE(pid, 0);
    std::unique_ptr<vantrel::Fl_SVG_Image> second = make_image(row.doc, true);
    EXPECT_EQ(second->has_document(), row.parses);
    if (row.parses) {
      EXPECT_EQ(second->w(), 20);
      EXPECT_TRUE(pixels(*second, 20, 20).empty());
    }
    EXPECT_EQ(client().pid(), pid) << "the helper was not killed again";
    // Drawing does not send it either.
    vt::capture(40, 40, [&] { second->draw(0, 0, 20, 20); });
    EXPECT_EQ(second->has_document(), row.parses);
    EXPECT_EQ(client().pid(), pid);
  }
  // New limits give every source another chance.
  client().time_limit(milliseconds(5000));
  for (const auto &row : table)
    EXPECT_FALSE(client().failed(source_of(row.doc)));
}

// --- a helper that breaks the protocol
// ----------------------------------------

// Sockets and process descriptors this process has open: what talking to
// a helper takes (the shared memory blocks of rasters are kept for reuse).
int open_descriptors() {
  int n = 0;
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (const dirent *e = readdir(dir)) {
    char target[256] = {};
    const std::string path = std::string("/proc/self/fd/") + e->d_name;
    if (readlink(path.c_str(), target, sizeof target - 1) < 0) continue;
    const std::string t = target;
    n += t.rfind("socket:", 0) == 0 || t == "anon_inode:[pidfd]";
  }
  closedir(dir);
  return n;
}

// Makes the client start the fake helper misbehaving in `mode` from now
// on; the destructor goes back to the real one.
class Fake_Helper {
public:
  explicit Fake_Helper(const char *mode) {
    setenv("VANTREL_RENDER_HELPER",
           vt::named_link(VANTREL_FAKE_HELPER, mode).c_str(), 1);
    client().stop();
  }
  ~Fake_Helper() { vt::use_test_helper(); }
};

// A distinct document of a known text length.
std::string numbered_doc(int i) {
  return vt::svg_doc("24", "24",
                     "<rect width='" + std::to_string(1 + i % 24) +
                         "' height='24' fill='#" +
                         std::to_string(100 + i % 900) + "'/><!--" +
                         std::to_string(i) + "-->");
}

TEST_F(Isolation, RepliesOutOfTurnReplaceTheHelper) {
  vt::capture(1, 1, [] {});  // the X connection, kept
  client().stop();
  const int fds = open_descriptors();
  struct {
    const char *mode;
    bool loads;  // the next helper answers in turn first
  } table[] = {{"mismatch", false}, {"extra", true}, {"unasked", false}};
  for (const auto &row : table) {
    SCOPED_TRACE(row.mode);
    std::vector<std::unique_ptr<vantrel::Fl_SVG_Image>> images;
    std::vector<pid_t> helpers;
    {
      Fake_Helper fake(row.mode);
      for (int i = 0; i < 4; ++i) {
        const std::string doc = numbered_doc(i);
        images.push_back(make_image(doc, true));
        vantrel::Fl_SVG_Image &image = *images.back();
        ASSERT_TRUE(image.isolated());
        // Never the size of a reply to another request.
        EXPECT_EQ(image.has_document(), row.loads);
        if (image.has_document()) {
          EXPECT_EQ(image.w(), static_cast<int>(doc.size()));
          EXPECT_EQ(image.h(), 10);
        }
        EXPECT_FALSE(client().failed(source_of(doc))) << "not its fault";
        if (client().pid()) helpers.push_back(client().pid());
      }
      if (row.loads) {
        // Each load after the first found the last reply's stray twin.
        ASSERT_GE(helpers.size(), 2u);
        EXPECT_TRUE(wait_ended(helpers.front()));
      }
    }
    for (pid_t pid : helpers)
      if (pid != helpers.back() || !row.loads) {
        EXPECT_TRUE(wait_ended(pid));
      }
    if (!row.loads) {
      // Not remembered as failed: with a helper that works they draw.
      const std::vector<unsigned char> want =
          pixels(*make_image(numbered_doc(2), false), 24, 24);
      ASSERT_FALSE(want.empty());
      EXPECT_EQ(pixels(*images[2], 24, 24), want);
      vt::capture(40, 40, [&] { images[2]->draw(0, 0); });
      EXPECT_EQ(images[2]->w(), 24);
      EXPECT_TRUE(images[2]->has_document());
    }
  }
  client().stop();
  EXPECT_EQ(open_descriptors(), fds);
}

TEST_F(Isolation, AHelperThatStopsReadingCannotHangTheProgram) {
  client().stop();
  const int fds = open_descriptors();
  client().time_limit(milliseconds(300));
  pid_t helper = 0;
  {
    Fake_Helper fake("stop-reading");
    std::vector<std::unique_ptr<vantrel::Fl_SVG_Image>> images;
    for (int i = 0; i < 1000; ++i) {
      images.push_back(make_image(numbered_doc(i), true));
      ASSERT_TRUE(images.back()->has_document());
    }
    helper = client().pid();
    ASSERT_NE(helper, 0);
    // Deleting them sends a forget each, which the helper never reads.
    std::atomic<bool> done{false};
    std::thread deleter([&] {
      images.clear();
      done = true;
    });
    const auto deadline =
        std::chrono::steady_clock::now() + milliseconds(20000);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(milliseconds(10));
    if (!done) {
      ADD_FAILURE() << "deleting the images hangs on the helper";
      std::abort();  // a detached thread would hang the test run
    }
    deleter.join();
    EXPECT_TRUE(wait_ended(helper)) << "the helper was killed";
  }
  // A working helper replaces it.
  std::unique_ptr<vantrel::Fl_SVG_Image> later = make_image(plain_doc, true);
  EXPECT_FALSE(pixels(*later, 64, 48).empty());
  EXPECT_NE(client().pid(), helper);
  client().stop();
  EXPECT_EQ(open_descriptors(), fds);
}

// Requests the library never sends, straight to the installed helper: it
// refuses each (a load whose parts overrun its memfd once crashed it) and
// keeps serving.
TEST_F(Isolation, TheHelperRefusesMalformedRequestsAndServesOn) {
  std::unique_ptr<vantrel::Helper_Process> helper =
      vantrel::Helper_Process::spawn(VANTREL_RENDER_HELPER_BUILT, {});
  ASSERT_TRUE(helper);
  const auto deadline = [] {
    return std::chrono::steady_clock::now() + milliseconds(10000);
  };
  hp::Reply reply;
  ASSERT_EQ(helper->wait(deadline()), vantrel::Helper_Process::Event::readable);
  ASSERT_EQ(
      vantrel::receive_packet(helper->socket(), &reply, sizeof reply, nullptr),
      vantrel::Packet::received);
  ASSERT_EQ(reply.kind, hp::Reply_Kind::ready);

  const std::string text = plain_doc;
  const int memfd = memfd_create("test", MFD_CLOEXEC);
  ASSERT_GE(memfd, 0);
  ASSERT_EQ(write(memfd, text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
  auto load = [](uint64_t text_length, uint64_t stylesheet_length,
                 uint64_t element_length) {
    hp::Request r;
    std::memset(&r, 0, sizeof r);
    r.kind = hp::Request_Kind::load;
    r.id = 1;
    r.text_length = text_length;
    r.stylesheet_length = stylesheet_length;
    r.element_length = element_length;
    return r;
  };
  struct {
    const char *name;
    hp::Request request;
    bool done;
  } table[] = {
      {"parts beyond the memfd", load(text.size(), 11817445422220181523u, 1),
       false},
      {"a text longer than the memfd", load(text.size() + 1, 0, 0), false},
      {"lengths that wrap around", load(text.size(), ~uint64_t(0), 2), false},
      {"a stylesheet beyond the memfd", load(text.size() - 4, 5, 0), false},
      {"the whole text", load(text.size(), 0, 0), true},
  };
  uint64_t sequence = 100;
  for (auto &row : table) {
    SCOPED_TRACE(row.name);
    row.request.sequence = ++sequence;
    ASSERT_TRUE(vantrel::send_packet(helper->socket(), &row.request,
                                     sizeof row.request, memfd));
    ASSERT_EQ(helper->wait(deadline()),
              vantrel::Helper_Process::Event::readable);
    ASSERT_EQ(vantrel::receive_packet(helper->socket(), &reply, sizeof reply,
                                      nullptr),
              vantrel::Packet::received)
        << "the helper died";
    EXPECT_EQ(reply.sequence, sequence);
    EXPECT_EQ(reply.kind,
              row.done ? hp::Reply_Kind::done : hp::Reply_Kind::failed);
  }
  EXPECT_EQ(reply.width, 64);
  close(memfd);
}

// --- a helper killed from outside again and again
// ------------------------------

// Sends SIGKILL to process pid if it is still this process's helper child
// (held by a process descriptor, so a reused id is never signalled; under
// valgrind, which does not know pidfd_open, by kill() after the same check).
bool kill_helper(pid_t pid) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0 && errno != ENOSYS) return false;
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  bool ours = false;
  if (paren != std::string::npos) {
    char state = 0;
    int ppid = 0;
    ours =
        std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 &&
        ppid == getpid() && state != 'Z';
  }
  bool killed = false;
  if (ours && pidfd >= 0)
    killed = syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
  else if (ours)
    killed = kill(pid, SIGKILL) == 0;
  if (pidfd >= 0) close(pidfd);
  return killed;
}

TEST_F(Isolation, KillsFromOutsideLeaveNoInnocentImageEmpty) {
  ASSERT_TRUE(vantrel::Fl_SVG_Image::isolation(true));
  std::atomic<bool> stop{false};
  std::atomic<int> kills{0};
  std::thread killer([&] {
    while (!stop) {
      const pid_t pid = client().pid();
      if (pid && kill_helper(pid)) ++kills;
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  const int count = 120;
  std::vector<std::unique_ptr<vantrel::Fl_SVG_Image>> images;
  const auto until = std::chrono::steady_clock::now() + milliseconds(3000);
  for (int i = 0; i < count; ++i) {
    const std::string doc = numbered_doc(i);
    images.emplace_back(
        new vantrel::Fl_SVG_Image(doc.data(), doc.size(), 0, 0, FL_WHITE));
    EXPECT_TRUE(images.back()->isolated());
    pixels(*images.back(), 24, 24);
  }
  // Drawn again and again while the kills go on.
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
    pixels(*images[static_cast<size_t>(i) % images.size()], 24, 24);
  stop = true;
  killer.join();
  vantrel::Fl_SVG_Image::isolation(false);
  EXPECT_GE(kills.load(), 10);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const std::string doc = numbered_doc(i);
    EXPECT_FALSE(client().failed(source_of(doc)));
    const std::vector<unsigned char> want =
        pixels(*make_image(doc, false), 24, 24);
    vantrel::Fl_SVG_Image &image = *images[static_cast<size_t>(i)];
    EXPECT_EQ(pixels(image, 24, 24), want);
    // An image that had no size takes it when drawn.
    vt::capture(40, 40, [&] { image.draw(0, 0); });
    EXPECT_EQ(image.w(), 24);
    EXPECT_EQ(image.h(), 24);
    EXPECT_TRUE(image.has_document());
  }
}

TEST_F(Isolation, AnImageThatFoundNoHelperLoadsOnceOneRuns) {
  const std::vector<unsigned char> want =
      pixels(*make_image(plain_doc, false), 64, 48);
  ASSERT_TRUE(vantrel::Fl_SVG_Image::isolation(true));
  setenv("VANTREL_RENDER_HELPER", "/nonexistent/vantrel-render", 1);
  client().stop();
  std::unique_ptr<vantrel::Fl_SVG_Image> image(new vantrel::Fl_SVG_Image(
      plain_doc.data(), plain_doc.size(), 0, 0, FL_WHITE));
  std::unique_ptr<vantrel::Fl_SVG_Image> dropped(new vantrel::Fl_SVG_Image(
      plain_doc.data(), plain_doc.size(), 0, 0, FL_WHITE));
  vantrel::Fl_SVG_Image::isolation(false);
  ASSERT_TRUE(image->isolated());
  EXPECT_FALSE(image->has_document());
  EXPECT_EQ(image->w(), 0);
  EXPECT_TRUE(pixels(*image, 64, 48).empty()) << "still no helper";
  EXPECT_FALSE(client().failed(source_of(plain_doc)));
  dropped->destroy();  // an image emptied on purpose stays empty

  setenv("VANTREL_RENDER_HELPER", vt::test_helper("").c_str(), 1);
  client().stop();
  EXPECT_EQ(pixels(*image, 64, 48), want);
  vt::capture(80, 60, [&] { image->draw(0, 0); });
  EXPECT_TRUE(image->has_document());
  EXPECT_EQ(image->w(), 64);
  EXPECT_EQ(image->h(), 48);
  EXPECT_TRUE(pixels(*dropped, 64, 48).empty());
  EXPECT_FALSE(dropped->has_document());
}

// --- limits ------------------------------------------------------------------

TEST_F(Isolation, RastersBeyondThePixelLimitAreRefusedBothWays) {
  EXPECT_EQ(vantrel::Fl_SVG_Image::max_pixels(), size_t(64) << 20);
  // A small document that declares an enormous size.
  const std::string huge = vt::svg_doc("20000", "20000",
                                       "<rect width='20000' height='20000' "
                                       "fill='#2a6fb0'/>");
  for (bool isolated : {false, true}) {
    SCOPED_TRACE(isolated ? "isolated" : "in process");
    std::unique_ptr<vantrel::Fl_SVG_Image> image = make_image(huge, isolated);
    ASSERT_TRUE(image->has_document());
    EXPECT_EQ(image->w(), 20000);
    std::unique_ptr<Fl_Image> copy(image->copy());
    EXPECT_EQ(static_cast<Fl_RGB_Image *>(copy.get())->array, nullptr);
    EXPECT_FALSE(pixels(*image, 100, 100).empty());
  }
  vantrel::Fl_SVG_Image::max_pixels(64 * 48);
  for (bool isolated : {false, true}) {
    SCOPED_TRACE(isolated ? "isolated" : "in process");
    std::unique_ptr<vantrel::Fl_SVG_Image> image =
        make_image(plain_doc, isolated);
    const pid_t pid = client().pid();
    EXPECT_FALSE(pixels(*image, 64, 48).empty()) << "at the limit";
    EXPECT_TRUE(pixels(*image, 65, 48).empty()) << "beyond it";
    EXPECT_TRUE(pixels(*image, 48, 65).empty());
    EXPECT_FALSE(pixels(*image, 32, 24).empty()) << "not dead";
    if (isolated) {
      EXPECT_EQ(client().pid(), pid) << "nothing was sent";
    }
  }
  vantrel::Fl_SVG_Image::max_pixels(size_t(64) << 20);
}

// svgdata() loads under isolation() as it is then, whatever it was when
// the image was made. A document that kills the helper as it is parsed
// tells where it went: isolated, it leaves the image empty; in process
// (where the test hook is only a comment) it draws.
TEST_F(Isolation, SvgdataFollowsTheSettingOfTheMoment) {
  const struct {
    bool made, given;
  } cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
  int salt = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("made ") + (c.made ? "isolated" : "in process") +
                 ", given " + (c.given ? "isolated" : "in process"));
    std::unique_ptr<vantrel::Fl_SVG_Image> image =
        make_image(plain_doc, c.made);
    ASSERT_EQ(image->isolated(), c.made);
    // Each text distinct: a source that killed the helper is not sent again.
    const std::string doc =
        hook_doc("load", "abort") + "<!-- " + std::to_string(++salt) + " -->";
    ASSERT_EQ(vantrel::Fl_SVG_Image::isolation(c.given), c.given);
    const int got = image->svgdata(doc.data(), doc.size());
    vantrel::Fl_SVG_Image::isolation(false);
    EXPECT_EQ(image->isolated(), c.given);
    EXPECT_EQ(got, c.given ? -1 : 0);
    EXPECT_EQ(image->has_document(), !c.given);
    EXPECT_EQ(pixels(*image, 20, 20).empty(), c.given);
  }
}

TEST_F(Isolation, IsolationLimitsAreSetAndKept) {
  EXPECT_EQ(vantrel::Fl_SVG_Image::isolation_time_limit(), 5.0);
  EXPECT_EQ(vantrel::Fl_SVG_Image::isolation_memory_limit(), size_t(1) << 30);
  vantrel::Fl_SVG_Image::isolation_limits(0.25, size_t(300) << 20);
  EXPECT_EQ(vantrel::Fl_SVG_Image::isolation_time_limit(), 0.25);
  EXPECT_EQ(vantrel::Fl_SVG_Image::isolation_memory_limit(), size_t(300) << 20);
  EXPECT_EQ(client().time_limit(), milliseconds(250));
  // Not positive: that limit stays.
  vantrel::Fl_SVG_Image::isolation_limits(0, size_t(400) << 20);
  vantrel::Fl_SVG_Image::isolation_limits(-1, 0);
  EXPECT_EQ(vantrel::Fl_SVG_Image::isolation_time_limit(), 0.25);
  EXPECT_EQ(vantrel::Fl_SVG_Image::isolation_memory_limit(), size_t(400) << 20);
  // The time limit is the helper's: a render that spins ends at it.
  std::unique_ptr<vantrel::Fl_SVG_Image> image =
      make_image(hook_doc("render", "spin"), true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(pixels(*image, 20, 20).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(4000));
  vantrel::Fl_SVG_Image::isolation_limits(5, size_t(1) << 30);
}

// --- test hooks and the sandbox ---------------------------------------------

// The installed helper honours no test hook and no sandbox switch, however
// it is named and whatever the environment says.
TEST_F(Isolation, TheInstalledHelperHasNoTestSwitches) {
  const std::string modes = std::string(VANTREL_RENDER_HELPER_BUILT) + "-modes";
  std::filesystem::create_directories(modes);
  const std::string renamed = modes + "/vantrel-render@no-landlock,no-new-root";
  std::filesystem::remove(renamed);
  std::filesystem::create_symlink(VANTREL_RENDER_HELPER_BUILT, renamed);
  setenv("VANTREL_RENDER_HELPER_TEST_HOOKS", "1", 1);
  setenv("VANTREL_RENDER_HELPER_TEST_SANDBOX", "no-landlock,no-new-root", 1);
  for (const std::string &path :
       {std::string(VANTREL_RENDER_HELPER_BUILT), renamed}) {
    SCOPED_TRACE(path);
    setenv("VANTREL_RENDER_HELPER", path.c_str(), 1);
    client().stop();
    std::unique_ptr<vantrel::Fl_SVG_Image> image =
        make_image(hook_doc("load", "abort"), true);
    ASSERT_TRUE(image->has_document()) << "it serves, sandboxed";
    const pid_t pid = client().pid();
    std::unique_ptr<vantrel::Fl_SVG_Image> render_hook =
        make_image(hook_doc("render", "segfault"), true);
    EXPECT_FALSE(pixels(*render_hook, 20, 20).empty());
    EXPECT_EQ(client().pid(), pid);
    EXPECT_FALSE(client().probe_sandbox({"/tmp"}).has_value());
    EXPECT_EQ(client().pid(), pid);
  }
  unsetenv("VANTREL_RENDER_HELPER_TEST_HOOKS");
  unsetenv("VANTREL_RENDER_HELPER_TEST_SANDBOX");
  client().stop();
}

// The helper starts with only what fontconfig, gdk-pixbuf, the dynamic
// linker and the locale read of the program's environment.
TEST_F(Isolation, TheHelperGetsOnlyTheEnvironmentItNeeds) {
  const char *const env[] = {"HOME=/home/someone",
                             "PATH=/usr/bin:/bin",
                             "LC_ALL=C.UTF-8",
                             "LD_PRELOAD=/tmp/evil.so",
                             "FONTCONFIG_FILE=/etc/fonts/fonts.conf",
                             "SECRET_TOKEN=hunter2",
                             "NO_EQUALS_SIGN",
                             "XDG_DATA_DIRS=/usr/share",
                             "VANTREL_RENDER_HELPER=/x",
                             "LANGUAGE=de:en",
                             "HOMEWORK=no",
                             nullptr};
  EXPECT_EQ(
      vantrel::helper_environment(env),
      (std::vector<std::string>{"HOME=/home/someone", "LC_ALL=C.UTF-8",
                                "FONTCONFIG_FILE=/etc/fonts/fonts.conf",
                                "XDG_DATA_DIRS=/usr/share", "LANGUAGE=de:en"}));

  // A process started as the helper is: its environment, as the kernel
  // holds it.
  setenv("SECRET_TOKEN", "hunter2", 1);
  setenv("LC_ALL", "C", 1);
  std::unique_ptr<vantrel::Helper_Process> process =
      vantrel::Helper_Process::spawn("/bin/sleep", {"10"});
  ASSERT_TRUE(process);
  // The kernel fills it in as the program starts, which may be just after
  // posix_spawn() returns.
  std::string got;
  for (int i = 0; i < 200 && got.empty(); ++i) {
    got = read_file("/proc/" + std::to_string(process->pid()) + "/environ");
    if (got.empty()) std::this_thread::sleep_for(milliseconds(10));
  }
  process.reset();
  std::vector<const char *> ours;
  for (char **e = environ; *e; ++e) ours.push_back(*e);
  ours.push_back(nullptr);
  const std::vector<std::string> want =
      vantrel::helper_environment(ours.data());
  unsetenv("SECRET_TOKEN");
  unsetenv("LC_ALL");
  std::vector<std::string> entries;
  for (size_t at = 0; at < got.size();) {
    const size_t end = got.find('\0', at);
    entries.push_back(got.substr(at, end - at));
    at = end == std::string::npos ? got.size() : end + 1;
  }
  EXPECT_EQ(entries, want);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "LC_ALL=C"),
            entries.end());
  for (const std::string &e : entries) {
    EXPECT_NE(e.rfind("SECRET_TOKEN=", 0), 0u);
    EXPECT_NE(e.rfind("VANTREL_", 0), 0u) << e;
    EXPECT_NE(e.rfind("PATH=", 0), 0u);
  }
}

TEST_F(Isolation, TheHelperIsFoundThroughItsEnvironmentVariable) {
  // A helper that cannot be had leaves isolation off: nothing is rendered
  // in process while the program believes it isolated.
  for (const char *missing : {"/nonexistent/vantrel-render",
                              "/bin/false" /* starts, never ready */}) {
    SCOPED_TRACE(missing);
    setenv("VANTREL_RENDER_HELPER", missing, 1);
    client().stop();
    EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation(true));
    EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation());
    EXPECT_FALSE(make_image(plain_doc, true)->isolated());
    EXPECT_EQ(client().pid(), 0);
  }
  // Unset: the helper beside the program, where the build tree keeps it
  // as an installation does.
  unsetenv("VANTREL_RENDER_HELPER");
  client().stop();
  EXPECT_TRUE(vantrel::Fl_SVG_Image::isolation(true));
  EXPECT_TRUE(vantrel::Fl_SVG_Image::isolation());
  vantrel::Fl_SVG_Image::isolation(false);
  EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation());
  std::unique_ptr<vantrel::Fl_SVG_Image> image = make_image(plain_doc, true);
  EXPECT_TRUE(image->isolated());
  EXPECT_TRUE(image->has_document());
}

// With VANTREL_ISOLATION=1, a program's isolation(true) that finds no
// helper leaves images isolated and empty, never rendered in process.
TEST_F(Isolation, TheEnvironmentsPromiseHoldsWithoutAHelper) {
  setenv("VANTREL_ISOLATION", "1", 1);
  setenv("VANTREL_RENDER_HELPER", "/nonexistent/vantrel-render", 1);
  client().stop();
  EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation(true)) << "no helper ready";
  EXPECT_TRUE(vantrel::Fl_SVG_Image::isolation()) << "still isolated";
  std::unique_ptr<vantrel::Fl_SVG_Image> image(new vantrel::Fl_SVG_Image(
      plain_doc.data(), plain_doc.size(), 0, 0, FL_WHITE));
  EXPECT_TRUE(image->isolated());
  EXPECT_TRUE(pixels(*image, 64, 48).empty()) << "not rendered in process";
  EXPECT_EQ(client().pid(), 0);
  // Turned off by the program, as always.
  vantrel::Fl_SVG_Image::isolation(false);
  EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation());
  unsetenv("VANTREL_ISOLATION");
  vt::use_test_helper();
  // Without the variable, the same call leaves isolation off.
  setenv("VANTREL_RENDER_HELPER", "/nonexistent/vantrel-render", 1);
  client().stop();
  EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation(true));
  EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation());
  vt::use_test_helper();
}

// A helper runs only from an absolute path whose file and folders (on the
// way to it and to its real path) belong to root or this user and are
// writable by no one else; otherwise isolation is unavailable.
TEST_F(Isolation, APlantedHelperIsNotRun) {
  namespace fs = std::filesystem;
  // A trusted folder to build the cases in: beside the built helper.
  const fs::path base = fs::path(VANTREL_TEST_HELPER).parent_path() /
                        ("planted-" + std::to_string(getpid()));
  fs::remove_all(base);
  ASSERT_TRUE(fs::create_directories(base / "dir"));
  fs::permissions(base, fs::perms(0755));
  fs::permissions(base / "dir", fs::perms(0755));
  const fs::path helper = base / "dir" / "vantrel-render";
  fs::copy_file(VANTREL_TEST_HELPER, helper);
  struct {
    const char *name;
    unsigned file_mode, dir_mode;
    uid_t file_owner, dir_owner;  // 0: this user
    bool trusted;
  } table[] = {
      {"owned by the user, 0755 everywhere", 0755, 0755, 0, 0, true},
      {"file writable by its group", 0775, 0755, 0, 0, false},
      {"file writable by others", 0757, 0755, 0, 0, false},
      {"folder writable by its group", 0755, 0775, 0, 0, false},
      {"sticky folder writable by all", 0755, 01777, 0, 0, true},
      {"sticky folder of another user", 0755, 01777, 0, 65534, false},
      {"file of another user", 0755, 0755, 65534, 0, false},
      {"folder of another user", 0755, 0755, 0, 65534, false},
  };
  const bool root = geteuid() == 0;
  for (const auto &row : table) {
    SCOPED_TRACE(row.name);
    if ((row.file_owner || row.dir_owner) && !root) continue;
    ASSERT_EQ(chmod(helper.c_str(), row.file_mode), 0);
    ASSERT_EQ(chmod((base / "dir").c_str(), row.dir_mode), 0);
    ASSERT_EQ(chown(helper.c_str(), row.file_owner ? row.file_owner : geteuid(),
                    static_cast<gid_t>(-1)),
              0);
    ASSERT_EQ(chown((base / "dir").c_str(),
                    row.dir_owner ? row.dir_owner : geteuid(),
                    static_cast<gid_t>(-1)),
              0);
    EXPECT_EQ(vantrel::trusted_helper_path(helper.string()), row.trusted);
    // Through a symbolic link in a trusted folder, too.
    const fs::path link = base / "link";
    fs::remove(link);
    fs::create_symlink(helper, link);
    EXPECT_EQ(vantrel::trusted_helper_path(link.string()), row.trusted);
    setenv("VANTREL_RENDER_HELPER", helper.c_str(), 1);
    client().stop();
    EXPECT_EQ(vantrel::Fl_SVG_Image::isolation(true), row.trusted);
    EXPECT_EQ(client().pid() != 0, row.trusted);
    vantrel::Fl_SVG_Image::isolation(false);
  }
  // A relative path, even to the trusted helper, and one planted under
  // /tmp in a folder of another user.
  ASSERT_EQ(chmod((base / "dir").c_str(), 0755), 0);
  ASSERT_EQ(chown((base / "dir").c_str(), geteuid(), static_cast<gid_t>(-1)),
            0);
  ASSERT_EQ(chown(helper.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(helper.c_str(), 0755), 0);
  const fs::path cwd = fs::current_path();
  fs::current_path(base);
  EXPECT_FALSE(vantrel::trusted_helper_path("dir/vantrel-render"));
  setenv("VANTREL_RENDER_HELPER", "dir/vantrel-render", 1);
  client().stop();
  EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation(true));
  EXPECT_EQ(client().pid(), 0);
  fs::current_path(cwd);
  char tmp[] = "/tmp/vantrel-planted-XXXXXX";
  ASSERT_NE(mkdtemp(tmp), nullptr);
  const std::string planted = std::string(tmp) + "/vantrel-render";
  fs::copy_file(VANTREL_TEST_HELPER, planted);
  EXPECT_TRUE(vantrel::trusted_helper_path(planted))
      << "a folder of this user's in the sticky /tmp";
  if (root) {
    ASSERT_EQ(chown(tmp, 65534, static_cast<gid_t>(-1)), 0);
    EXPECT_FALSE(vantrel::trusted_helper_path(planted)) << "another user's";
  }
  EXPECT_TRUE(vantrel::trusted_helper_path(VANTREL_TEST_HELPER));
  fs::remove_all(tmp);
  fs::remove_all(base);
  vt::use_test_helper();
}

TEST_F(Isolation, ARegisteredHelperIsTriedFirst) {
  // What a program built against the installed package does before main().
  unsetenv("VANTREL_RENDER_HELPER");
  const std::string doc = numbered_doc(7);
  vantrel::Fl_SVG_Image::isolation_helper(VANTREL_FAKE_HELPER);
  client().stop();
  std::unique_ptr<vantrel::Fl_SVG_Image> faked = make_image(doc, true);
  EXPECT_EQ(faked->w(), static_cast<int>(doc.size())) << "the fake answered";
  // A registered path where nothing is: the other places still serve.
  vantrel::Fl_SVG_Image::isolation_helper("/nonexistent/vantrel-render");
  client().stop();
  std::unique_ptr<vantrel::Fl_SVG_Image> real = make_image(plain_doc, true);
  EXPECT_EQ(real->w(), 64);
  EXPECT_FALSE(pixels(*real, 64, 48).empty());
  // The environment variable comes before it.
  vantrel::Fl_SVG_Image::isolation_helper(VANTREL_FAKE_HELPER);
  setenv("VANTREL_RENDER_HELPER", VANTREL_RENDER_HELPER_BUILT, 1);
  client().stop();
  EXPECT_EQ(make_image(plain_doc, true)->w(), 64);
  unsetenv("VANTREL_RENDER_HELPER");
  vantrel::Fl_SVG_Image::isolation_helper(nullptr);
  client().stop();
  EXPECT_EQ(make_image(plain_doc, true)->w(), 64);
}

TEST_F(Isolation, TheSandboxRefusesWhatItMust) {
  const vt::Probe_Target target;
  ASSERT_TRUE(target.ready()) << "no font under /usr/share/fonts?";

  client().stop();
  ASSERT_TRUE(make_image(plain_doc, true)->has_document());
  const pid_t pid = client().pid();
  // Each operation the filter refuses ends the whole helper (below); the
  // rest are tried together.
  std::optional<uint64_t> done;
  auto did = [&done](hp::Probe p) {
    return (*done >> static_cast<unsigned>(p)) & 1;
  };
  // Reads outside the fonts are refused where the kernel has Landlock or
  // lets the helper make a new root; stat() only in a new root; listing
  // the root (in a new root, an empty one) only with Landlock.
  const bool landlock = vt::kernel_has_landlock();
  const bool new_root = vt::kernel_has_user_namespaces();
  const bool landlock_or_root = landlock || new_root;
  struct {
    hp::Probe probe;
    const char *what;
    bool allowed;
    bool needs_confinement;
  } table[] = {
      {hp::Probe::create_file, "create a file", false, false},
      {hp::Probe::write_file, "open a file for writing", false, false},
      {hp::Probe::remove_file, "remove a file", false, false},
      {hp::Probe::make_directory, "make a directory", false, false},
      {hp::Probe::read_file, "read a file outside the fonts", false, true},
      {hp::Probe::read_passwd, "read /etc/passwd", false, true},
      {hp::Probe::read_font, "read a font", true, false},
      {hp::Probe::read_fontconfig, "read fontconfig's configuration", true,
       false},
      {hp::Probe::inet_socket, "socket(AF_INET)", false, false},
      {hp::Probe::unix_socket, "socket(AF_UNIX)", false, false},
      {hp::Probe::connect_tcp, "connect to a TCP port", false, false},
      {hp::Probe::connect_unix, "connect to a UNIX socket", false, false},
      {hp::Probe::fork_process, "fork()", false, false},
      {hp::Probe::execute, "execve()", false, false},
      {hp::Probe::signal_parent, "signal the program", false, false},
      {hp::Probe::raise_limit, "raise its memory limit", false, false},
      {hp::Probe::memfd, "memfd_create()", false, false},
      {hp::Probe::io_uring, "io_uring_setup()", false, false},
      {hp::Probe::read_shadow, "read /etc/shadow", false, true},
      {hp::Probe::read_home, "read a file at home", false, true},
      {hp::Probe::read_program_environment, "read the program's environment",
       false, true},
      {hp::Probe::read_program_memory, "read the program's memory", false,
       true},
      {hp::Probe::stat_file, "stat() a file outside the fonts", false, true},
      {hp::Probe::shared_memory, "map anonymous shared memory", false, false},
      {hp::Probe::fcntl_owner, "fcntl(F_SETOWN)", false, false},
      {hp::Probe::fcntl_signal, "fcntl(F_SETSIG)", false, false},
      {hp::Probe::fcntl_async, "fcntl(F_SETFL, O_ASYNC)", false, false},
      {hp::Probe::ioctl_async, "ioctl(FIOASYNC)", false, false},
      {hp::Probe::list_root, "list the root directory", false, true},
      {hp::Probe::many_threads, "start 8 threads", true, false},
      {hp::Probe::read_limits, "read the program's limits", false, false},
      {hp::Probe::namespace_thread, "a thread in a namespace of its own", false,
       false},
  };
  static_assert(sizeof table / sizeof table[0] ==
                    static_cast<size_t>(hp::Probe::count),
                "every probe is checked");
  // Refused by the filter: neither allowed nor a matter of confinement.
  auto by_filter = [](const auto &row) {
    return !row.allowed && !row.needs_confinement;
  };
  uint64_t together = 0;
  for (const auto &row : table)
    if (!by_filter(row))
      together |= uint64_t(1) << static_cast<unsigned>(row.probe);
  done = client().probe_sandbox(target.args(8, together));
  ASSERT_TRUE(done.has_value()) << "the helper did not survive the probe";
  for (const auto &row : table) {
    if (by_filter(row)) continue;
    const bool confined = row.probe == hp::Probe::stat_file ? new_root
                          : row.probe == hp::Probe::list_root
                              ? landlock
                              : landlock_or_root;
    if (row.needs_confinement && !confined) continue;
    EXPECT_EQ(did(row.probe), row.allowed)
        << row.what << (row.allowed ? " was refused" : " was allowed");
  }
  if (!landlock_or_root)
    std::printf("no Landlock and no new root here: reads are not confined\n");

  EXPECT_EQ(client().pid(), pid) << "the helper still runs";
  for (const auto &row : table) {
    if (!by_filter(row)) continue;
    client().stop();
    ASSERT_TRUE(make_image(plain_doc, true)->has_document());
    const pid_t alone = client().pid();
    const uint64_t bit = uint64_t(1) << static_cast<unsigned>(row.probe);
    EXPECT_FALSE(client().probe_sandbox(target.args(0, bit)).has_value())
        << row.what << " did not end the helper";
    EXPECT_TRUE(wait_ended(alone)) << row.what;
  }
  EXPECT_FALSE(target.tcp_connected());
  EXPECT_FALSE(target.unix_connected());
  EXPECT_TRUE(target.untouched());
}

}  // namespace
