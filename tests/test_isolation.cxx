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
#include "support/process.H"
#include "support/x11.H"
#include "support/zlib.H"

#include "isolation/client.H"
#include "isolation/protocol.H"

#include <FL/Fl_Image.H>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vantrel::Helper_Client;
namespace hp = vantrel::helper_protocol;
using std::chrono::milliseconds;

Helper_Client &client() { return Helper_Client::shared(); }

std::unique_ptr<vantrel::Fl_SVG_Image>
make_image(const std::string &doc, bool isolated, int W = 0, int H = 0) {
  vantrel::Fl_SVG_Image::isolation(isolated);
  std::unique_ptr<vantrel::Fl_SVG_Image> image(
      new vantrel::Fl_SVG_Image(doc.data(), doc.size(), W, H, FL_WHITE));
  vantrel::Fl_SVG_Image::isolation(false);
  return image;
}

// The R, G, B, A bytes of the image rendered at W x H (through copy(), as
// FLTK renders without a display); empty when it does not render.
std::vector<unsigned char> pixels(vantrel::Fl_SVG_Image &image, int W, int H) {
  std::unique_ptr<Fl_Image> copy(image.copy(W, H));
  const Fl_RGB_Image *rgb = static_cast<const Fl_RGB_Image *>(copy.get());
  if (!rgb->array) return {};
  return std::vector<unsigned char>(
      rgb->array, rgb->array + static_cast<size_t>(W) * H * 4);
}

// A document whose helper-side test hook does `what` at `stage`.
std::string hook_doc(const std::string &stage, const std::string &what) {
  return vt::svg_doc("20", "20",
                     "<!--" + std::string(hp::test_hook_mark) + stage + ":" +
                         what + "--><rect width='10' height='10' fill='red'/>");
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

class Isolation : public ::testing::Test {
protected:
  void SetUp() override {
    setenv(hp::test_hooks_env, "1", 1);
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
  ASSERT_TRUE(rc->rendered());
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
  const size_t budget = vantrel::Fl_SVG_Image::cache_budget();
  vantrel::Fl_SVG_Image::cache_budget(0);
  std::unique_ptr<vantrel::Fl_SVG_Image> local = make_image(plain_doc, false);
  std::unique_ptr<vantrel::Fl_SVG_Image> remote = make_image(plain_doc, true);
  EXPECT_EQ(pixels(*remote, 64, 48), pixels(*local, 64, 48));
  EXPECT_EQ(pixels(*remote, 32, 24), pixels(*local, 32, 24));
  vantrel::Fl_SVG_Image::cache_budget(budget);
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

// --- test hooks and the sandbox ---------------------------------------------

TEST_F(Isolation, TestHooksNeedTheirEnvironmentVariable) {
  unsetenv(hp::test_hooks_env);
  client().stop();
  std::unique_ptr<vantrel::Fl_SVG_Image> image =
      make_image(hook_doc("load", "abort"), true);
  ASSERT_TRUE(image->has_document());
  const pid_t pid = client().pid();
  std::unique_ptr<vantrel::Fl_SVG_Image> render_hook =
      make_image(hook_doc("render", "segfault"), true);
  EXPECT_FALSE(pixels(*render_hook, 20, 20).empty());
  EXPECT_EQ(client().pid(), pid);
  EXPECT_FALSE(client().probe_sandbox({"/tmp"}).has_value());
  EXPECT_EQ(client().pid(), pid);
  setenv(hp::test_hooks_env, "1", 1);
  client().stop();
}

TEST_F(Isolation, TheHelperIsFoundThroughItsEnvironmentVariable) {
  setenv("VANTREL_RENDER_HELPER", "/nonexistent/vantrel-render", 1);
  client().stop();
  EXPECT_FALSE(make_image(plain_doc, true)->has_document());
  EXPECT_EQ(client().pid(), 0);
  setenv("VANTREL_RENDER_HELPER", "/bin/false", 1);  // starts, never ready
  client().stop();
  EXPECT_FALSE(make_image(plain_doc, true)->has_document());
  unsetenv("VANTREL_RENDER_HELPER");
  client().stop();
  EXPECT_TRUE(make_image(plain_doc, true)->has_document());
}

// A directory removed with everything in it.
class Temp_Dir {
  std::string path_;

public:
  Temp_Dir() {
    char tmpl[] = "/tmp/vantrel-sandbox-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "";
  }
  ~Temp_Dir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
};

// A listening socket that nobody may connect to.
struct Listener {
  int fd = -1;
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  bool connected() const {
    const int peer = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
    if (peer < 0) return false;
    close(peer);
    return true;
  }
};

std::string some_font_file() {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           "/usr/share/fonts", ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) &&
        (it->path().extension() == ".ttf" || it->path().extension() == ".otf"))
      return it->path().string();
  return "";
}

bool kernel_has_landlock() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U << 0) >= 1;
}

TEST_F(Isolation, TheSandboxRefusesWhatItMust) {
  Temp_Dir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string existing = dir.path() + "/existing.txt";
  const std::string outside = dir.path() + "/outside.txt";
  for (const std::string &f : {existing, outside}) std::ofstream(f) << "kept\n";
  const std::string font = some_font_file();
  ASSERT_FALSE(font.empty()) << "no font under /usr/share/fonts";

  Listener tcp, local;
  tcp.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof in;
  ASSERT_EQ(bind(tcp.fd, reinterpret_cast<sockaddr *>(&in), sizeof in), 0);
  ASSERT_EQ(listen(tcp.fd, 4), 0);
  ASSERT_EQ(getsockname(tcp.fd, reinterpret_cast<sockaddr *>(&in), &len), 0);
  const std::string unix_path = dir.path() + "/listen.sock";
  local.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  std::snprintf(un.sun_path, sizeof un.sun_path, "%s", unix_path.c_str());
  ASSERT_EQ(bind(local.fd, reinterpret_cast<sockaddr *>(&un), sizeof un), 0);
  ASSERT_EQ(listen(local.fd, 4), 0);

  client().stop();
  ASSERT_TRUE(make_image(plain_doc, true)->has_document());
  const pid_t pid = client().pid();
  const std::optional<uint64_t> done = client().probe_sandbox(
      {dir.path(), existing, outside, font, "/etc/fonts/fonts.conf",
       std::to_string(ntohs(in.sin_port)), unix_path});
  ASSERT_TRUE(done.has_value()) << "the helper did not survive the probe";
  auto did = [&done](hp::Probe p) {
    return (*done >> static_cast<unsigned>(p)) & 1;
  };
  const bool landlock = kernel_has_landlock();
  struct {
    hp::Probe probe;
    const char *what;
    bool allowed;
    bool needs_landlock;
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
  };
  static_assert(sizeof table / sizeof table[0] ==
                    static_cast<size_t>(hp::Probe::count),
                "every probe is checked");
  for (const auto &row : table) {
    if (row.needs_landlock && !landlock) continue;
    EXPECT_EQ(did(row.probe), row.allowed)
        << row.what << (row.allowed ? " was refused" : " was allowed");
  }
  if (!landlock) std::printf("no Landlock here: reads are not confined\n");

  EXPECT_EQ(client().pid(), pid) << "the helper still runs";
  EXPECT_FALSE(tcp.connected());
  EXPECT_FALSE(local.connected());
  EXPECT_EQ(read_file(existing), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/made-by-helper"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/dir-by-helper"));
}

}  // namespace
