//
// Hostile and broken input: every bad document, file or path gives an empty
// image (or a document that loads cleanly and draws sanely), prints nothing,
// never hangs, and nothing outside the document is ever read.
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "Fl_SVG_Image.H"
#include "document/parsed.H"
#include "support/deflate.H"
#include "support/documents.H"
#include "support/files.H"
#include "support/process.H"
#include "support/x11.H"
#include "support/zlib.H"

#include <cairo.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace {

using vantrel::max_inflated_size;
using vt::compress;
using vt::draws_placeholder;
using vt::OutputCapture;
using vt::svg_doc;
using vt::TempFile;
using vt::Watchdog;

// FLTK's error codes as values (FLTK 1.3 declares them without defining
// them, and the test macros take their arguments by reference).
const int kErrFormat = Fl_Image::ERR_FORMAT;
const int kErrFileAccess = Fl_Image::ERR_FILE_ACCESS;

// A small document that loads: a green square top left.
const std::string kGood = svg_doc(
    "40", "30", "<rect x='0' y='0' width='10' height='10' fill='#00c000'/>");

// A failed load: no document, the size asked for, no intrinsic size, no
// raster and no hits.
::testing::AssertionResult is_empty(vantrel::Fl_SVG_Image &img, int W, int H) {
  std::ostringstream why;
  if (img.pt_width() != 0 || img.pt_height() != 0)
    why << " pt " << img.pt_width() << "x" << img.pt_height();
  if (img.w() != W || img.h() != H)
    why << " size " << img.w() << "x" << img.h();
  if (img.array) why << " has a raster";
  if (img.hit(W / 2, H / 2, -1) || img.hit(0, 0, -1)) why << " hit";
  if (img.fail() == 0) why << " fail() is 0";
  if (why.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not an empty image:" << why.str();
}

// Loads bytes from memory and from a file, draws both, and checks that each
// is an empty image that drew the placeholder and that nothing was printed.
void expect_refused(const std::string &bytes) {
  const int W = 30, H = 20;
  OutputCapture out;
  vantrel::Fl_SVG_Image mem(bytes.data(), bytes.size(), W, H, FL_WHITE);
  TempFile file(bytes);
  vantrel::Fl_SVG_Image fromfile(file.path(), W, H, FL_WHITE);
  const ::testing::AssertionResult mem_placeholder =
      draws_placeholder(mem, W, H);
  const ::testing::AssertionResult file_placeholder =
      draws_placeholder(fromfile, W, H);
  const std::string printed = out.text();
  EXPECT_TRUE(is_empty(mem, W, H)) << "from memory";
  EXPECT_TRUE(is_empty(fromfile, W, H)) << "from a file";
  // FLTK's error for bytes that are not an image of the format.
  EXPECT_EQ(mem.fail(), kErrFormat) << "from memory";
  EXPECT_EQ(fromfile.fail(), kErrFormat) << "from a file";
  EXPECT_TRUE(mem_placeholder) << "from memory";
  EXPECT_TRUE(file_placeholder) << "from a file";
  EXPECT_EQ(printed, "");
}

std::string gzip_with_trailer_byte_flipped(size_t from_end) {
  std::string gz = compress(kGood, true);
  gz[gz.size() - from_end] ^= 0x5a;
  return gz;
}

// The start of every document: a preset dictionary a stream may name but
// a document cannot supply.
const std::string kDictionary = "<svg xmlns=\"http://www.w3.org/2000/svg\"";

std::string billion_laughs() {
  std::string dtd = "<!DOCTYPE svg [<!ENTITY lol0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&lol" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  dtd += "]>";
  return "<?xml version=\"1.0\"?>" + dtd +
         svg_doc("40", "30", "<text y='20'>&lol9;</text>");
}

std::string nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<g>";
    close += "</g>";
  }
  return svg_doc("40", "30", open + close);
}

struct BadBytes {
  const char *name;
  std::function<std::string()> bytes;
};

const BadBytes kBadBytes[] = {
    {"empty", [] { return std::string(); }},
    {"gzip cut in half",
     [] {
       const std::string gz = compress(kGood, true);
       return gz.substr(0, gz.size() / 2);
     }},
    {"gzip without its trailer",
     [] {
       const std::string gz = compress(kGood, true);
       return gz.substr(0, gz.size() - 8);
     }},
    {"gzip with a bad CRC", [] { return gzip_with_trailer_byte_flipped(8); }},
    {"gzip with a bad length",
     [] { return gzip_with_trailer_byte_flipped(1); }},
    {"zlib with a bad Adler-32",
     [] {
       std::string z = compress(kGood, false);
       z.back() ^= 0x5a;
       return z;
     }},
    {"raw deflate without a header",
     [] {
       const std::string z = compress(kGood, false);
       return z.substr(2, z.size() - 6);
     }},
    {"zlib with a preset dictionary",
     [] { return compress(kGood, false, 9, kDictionary); }},
    {"gzip cut inside its last block",
     [] {
       const std::string gz = compress(kGood, true);
       return gz.substr(0, gz.size() - 9);
     }},
    {"gzip header only", [] { return compress(kGood, true).substr(0, 10); }},
    {"elements nested 100000 deep", [] { return nested(100000); }},
    {"entity expansion (billion laughs)", billion_laughs},
    {"external entity naming a local file",
     [] {
       return "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM "
              "\"file:///etc/passwd\">]>" +
              svg_doc("40", "30", "<text y='20'>&x;</text>");
     }},
    {"invalid UTF-8 in text",
     [] {
       return svg_doc("40", "30", "<text y='20'>\xff\xfe\xc3\x28</text>");
     }},
    {"invalid UTF-8 in an element name",
     [] { return svg_doc("40", "30", "<g\xc3/>"); }},
    {"overlong UTF-8 for '<'",
     [] { return svg_doc("40", "30", "<text>\xc0\xbc</text>"); }},
    {"NUL byte before the document",
     [] { return std::string(1, '\0') + kGood; }},
    {"plain text, not SVG",
     [] { return std::string("this is not an SVG document"); }},
    {"unclosed root element", [] { return kGood.substr(0, kGood.size() - 6); }},
    {"binary noise",
     [] {
       std::string s;
       uint32_t x = 12345;
       for (int i = 0; i < 4096; ++i) {
         x = x * 1103515245u + 12345u;
         s += static_cast<char>(x >> 24);
       }
       return s;
     }},
};

TEST(BadInput, BrokenDocumentsAndStreamsGiveAnEmptyImageAndPrintNothing) {
  for (const BadBytes &c : kBadBytes) {
    SCOPED_TRACE(c.name);
    expect_refused(c.bytes());
  }
}

// The bad rows fail for the reason given, not because the fixtures are
// broken: the same documents and streams, made whole, load.
TEST(BadInput, TheFixturesLoadWhenMadeWhole) {
  const std::string whole[] = {
      kGood,
      compress(kGood, true),
      compress(kGood, false),
      nested(100),
      svg_doc("40", "30", "<text>lol</text>"),
      vt::gzip_bomb(vt::kBombHead, 100000, vt::kBombTail),
  };
  for (const std::string &bytes : whole) {
    vantrel::Fl_SVG_Image img(bytes.data(), bytes.size(), 0, 0, FL_WHITE);
    EXPECT_EQ(img.pt_width(), 40);
    EXPECT_EQ(img.pt_height(), 30);
  }
  {
    // The preset dictionary stream is whole: zlib inflates it given the
    // dictionary, which a document cannot supply.
    const std::string z = compress(kGood, false, 9, kDictionary);
    z_stream s{};
    inflateInit(&s);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(z.data()));
    s.avail_in = static_cast<uInt>(z.size());
    std::string out(4096, '\0');
    s.next_out = reinterpret_cast<Bytef *>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(inflate(&s, Z_FINISH), Z_NEED_DICT);
    inflateSetDictionary(&s,
                         reinterpret_cast<const Bytef *>(kDictionary.data()),
                         static_cast<uInt>(kDictionary.size()));
    ASSERT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    inflateEnd(&s);
    EXPECT_EQ(out, kGood);
  }
}

// Paths that name no readable document.
struct BadPath {
  const char *name;
  std::function<std::string(const std::string &dir)> make;
  int fail = Fl_Image::ERR_FILE_ACCESS;  // what fail() returns
};

const BadPath kBadPaths[] = {
    {"does not exist", [](const std::string &d) { return d + "/missing.svg"; }},
    {"in a folder that does not exist",
     [](const std::string &) {
       return std::string("/nonexistent/vantrel.svg");
     }},
    {"a directory", [](const std::string &d) { return d; }},
    {"an empty file",
     [](const std::string &d) {
       std::ofstream(d + "/empty.svg");
       return d + "/empty.svg";
     },
     Fl_Image::ERR_FORMAT},
    {"/dev/null", [](const std::string &) { return std::string("/dev/null"); }},
    {"/dev/zero", [](const std::string &) { return std::string("/dev/zero"); }},
    {"a FIFO nobody writes to",
     [](const std::string &d) {
       const std::string p = d + "/fifo.svg";
       mkfifo(p.c_str(), 0600);
       return p;
     }},
    {"a dangling symlink",
     [](const std::string &d) {
       const std::string p = d + "/dangling.svg";
       if (symlink((d + "/nowhere.svg").c_str(), p.c_str()) != 0) return d;
       return p;
     }},
    {"a file used as a directory",
     [](const std::string &d) {
       std::ofstream(d + "/plain.svg") << kGood;
       return d + "/plain.svg/";
     }},
};

// Tests that make files, FIFOs and links in a folder of their own.
class BadFiles : public ::testing::Test {
protected:
  vt::TempDir dir;
};

TEST_F(BadFiles, PathsWithoutADocumentGiveAnEmptyImageAndNeverHang) {
  for (const BadPath &c : kBadPaths) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make(dir.path());
    // Opening a FIFO for reading waits for a writer unless done without
    // blocking: a hang here kills the test.
    Watchdog watchdog(20);
    OutputCapture out;
    vantrel::Fl_SVG_Image img(path.c_str(), 30, 20, FL_WHITE);
    const ::testing::AssertionResult placeholder =
        draws_placeholder(img, 30, 20);
    EXPECT_EQ(out.text(), "");
    EXPECT_TRUE(is_empty(img, 30, 20));
    EXPECT_EQ(img.fail(), c.fail);
    EXPECT_TRUE(placeholder);
  }
  vantrel::Fl_SVG_Image null_name(static_cast<const char *>(nullptr), 30, 20,
                                  FL_WHITE);
  EXPECT_TRUE(is_empty(null_name, 30, 20));
  EXPECT_EQ(null_name.fail(), kErrFileAccess);
}

// A failed load is FLTK's failure (fail(), d() of 0) until a document
// loads, and a load that fails after one did is again.
TEST(BadInput, FailureClearsWhenADocumentLoads) {
  vantrel::Fl_SVG_Image img("not svg", 7, 30, 20, FL_WHITE);
  EXPECT_EQ(img.fail(), kErrFormat);
  EXPECT_EQ(img.d(), 0);
  ASSERT_EQ(img.svgdata(kGood.data(), kGood.size()), 0);
  EXPECT_EQ(img.fail(), 0);
  EXPECT_EQ(img.d(), 4);
  EXPECT_FALSE(vt::draws_placeholder(img, 30, 20));
  EXPECT_EQ(img.svgdata("<html/>", 7), -1);
  EXPECT_EQ(img.fail(), kErrFormat);
  EXPECT_FALSE(img.has_document());
  EXPECT_EQ(img.d(), 0);
  EXPECT_TRUE(vt::draws_placeholder(img, 30, 20));
}

// An unreadable file. Root reads files whatever their mode, so as root the
// check runs in a child process that has given up root for "nobody".
TEST(BadInput, UnreadableFileGivesAnEmptyImage) {
  TempFile file(kGood);
  ASSERT_EQ(chmod(file.path(), 0), 0);
  auto check = [&]() -> int {
    // 3: the file is readable after all, so the check would prove nothing.
    const int fd = open(file.path(), O_RDONLY);
    if (fd >= 0) {
      close(fd);
      return 3;
    }
    vantrel::Fl_SVG_Image img(file.path(), 30, 20, FL_WHITE);
    if (img.fail() != Fl_Image::ERR_FILE_ACCESS) return 4;
    return is_empty(img, 30, 20) ? 0 : 1;
  };
  if (geteuid() != 0) {
    ASSERT_EQ(check(), 0);
    return;
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      _exit(2);
    _exit(check());
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot drop root privileges";
  ASSERT_NE(WEXITSTATUS(status), 3) << "file still readable without root";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Root sizes that are out of range or not numbers. Each either loads with
// the intrinsic size given, or fails; drawn at w() x h(), as the demo draws
// it, it renders, or draws the placeholder without allocating a raster for
// a size cairo cannot render.
struct BadSize {
  const char *width, *height;
  int pt_w, pt_h;  // intrinsic size reported
  bool renders;    // drawn at w() x h() with w(), h() > 0
};

const int kFull = static_cast<int>(vantrel::viewport_side);  // 100 %

const BadSize kBadSizes[] = {
    {"1e9", "1e9", 1000000000, 1000000000, false},
    {"99999999999999999999", "10", INT_MAX, 10, false},
    {"32768", "1", 32768, 1, false},
    {"32767", "1", 32767, 1, true},  // the largest side cairo renders
    {"-10", "-20", kFull, kFull, true},
    {"0", "0", 0, 0, false},
    {"40", "0", 40, 0, false},
    {"abc", "x1", kFull, kFull, true},
    {"inf", "-inf", kFull, kFull, true},
    {"NaN", "nan", kFull, kFull, true},
    {"1e999", "5", kFull, 5, true},
};

TEST(BadInput, OutOfRangeAndNonNumericSizesLoadAndDrawSanely) {
  for (const BadSize &c : kBadSizes) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    const std::string doc = svg_doc(
        c.width, c.height,
        "<rect x='0' y='0' width='100%' height='100%' fill='#00c000'/>");
    OutputCapture out;
    vantrel::Fl_SVG_Image img(doc.data(), doc.size(), 0, 0, FL_WHITE);
    vt::Capture cap = vt::capture(40, 10, [&] { img.draw(0, 0); });
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(img.pt_width(), c.pt_w);
    EXPECT_EQ(img.pt_height(), c.pt_h);
    EXPECT_EQ(img.w(), c.pt_w);
    EXPECT_EQ(img.h(), c.pt_h);
    if (c.renders) {
      // The raster, not the screen: FLTK does not show an image 32767
      // pixels wide on X.
      ASSERT_NE(img.array, nullptr);
      EXPECT_EQ(img.array[0], 0);
      EXPECT_EQ(img.array[1], 192);
      EXPECT_EQ(img.array[2], 0);
      EXPECT_EQ(img.array[3], 255);
      EXPECT_TRUE(img.hit(img.w() - 1, img.h() - 1, 120));
    } else {
      // A failed render of a size cairo takes may keep its zeroed buffer;
      // one cairo cannot take is never allocated.
      if (c.pt_w > 32767 || c.pt_h > 32767) {
        EXPECT_EQ(img.array, nullptr);
      }
      EXPECT_FALSE(img.hit(0, 0, -1));
      if (c.pt_w > 0 && c.pt_h > 0) {
        EXPECT_TRUE(cap.is(0, 0, 0, 0, 0));
      }
    }
  }
}

// References to files outside the document. The referenced files are red;
// the document draws a green square. Nothing red may appear, and the same
// red drawing inline (a data: URL) does appear, so red would be seen.
void write_red_png(const std::string &path) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

const std::string kRedSvg = svg_doc(
    "40", "30", "<rect id='r' x='0' y='0' width='40' height='30' fill='red'/>");

std::string base64(const std::string &in) {
  static const char tbl[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v =
        (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += tbl[(v >> k) & 63];
  }
  if (i + 1 == in.size()) {
    const uint32_t v = uint8_t(in[i]) << 16;
    out += tbl[(v >> 18) & 63];
    out += tbl[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += tbl[(v >> 18) & 63];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

struct Reference {
  const char *name;
  // The document's content after the green square; %D is the directory
  // holding red.png, red.svg, red.css, red.xml and a FIFO named fifo.
  const char *markup;
};

const Reference kReferences[] = {
    {"<image> of a PNG by file: URL",
     "<image width='40' height='30' href='file://%D/red.png'/>"},
    {"<image> of a PNG by absolute path",
     "<image width='40' height='30' xlink:href='%D/red.png'/>"},
    {"<image> of a PNG by relative path",
     "<image width='40' height='30' xlink:href='red.png'/>"},
    {"<image> of an SVG by file: URL",
     "<image width='40' height='30' href='file://%D/red.svg'/>"},
    {"<image> of a FIFO",
     "<image width='40' height='30' href='file://%D/fifo'/>"},
    {"<use> of an element in a local file",
     "<use href='file://%D/red.svg#r'/>"},
    {"<use> by relative path", "<use xlink:href='red.svg#r'/>"},
    {"XInclude of a local file",
     "<xi:include xmlns:xi='http://www.w3.org/2001/XInclude' "
     "href='file://%D/red.svg' parse='xml'/>"},
    {"CSS @import of a local style sheet",
     "<style>@import url(file://%D/red.css);</style>"},
    {"<feImage> of a local file",
     "<filter id='f' x='0' y='0' width='1' height='1'>"
     "<feImage href='file://%D/red.png'/></filter>"
     "<rect x='10' y='10' width='30' height='20' filter='url(#f)'/>"},
    {"paint server in a local file",
     "<rect x='10' y='10' width='30' height='20' "
     "fill='url(file://%D/red.svg#g)'/>"},
};

std::string with_dir(std::string s, const std::string &dir) {
  for (size_t p; (p = s.find("%D")) != std::string::npos;) s.replace(p, 2, dir);
  return s;
}

const char *kGreenSquare =
    "<rect x='0' y='0' width='10' height='10' fill='#00c000'/>";

std::string referencing_doc(const std::string &content) {
  return "<svg xmlns='http://www.w3.org/2000/svg' "
         "xmlns:xlink='http://www.w3.org/1999/xlink' width='40' height='30'>" +
         std::string(kGreenSquare) + content + "</svg>";
}

struct Colours {
  int red = 0, green = 0;
};

Colours count_colours(vantrel::Fl_SVG_Image &img) {
  vt::Capture c = vt::capture(40, 30, [&] { img.draw(0, 0, 40, 30, 0, 0); });
  Colours n;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const unsigned char *p = c.at(x, y);
      n.red += p[0] > 200 && p[1] < 80 && p[2] < 80;
      n.green += p[0] < 80 && p[1] > 150 && p[2] < 80;
    }
  return n;
}

TEST_F(BadFiles, NothingOutsideTheDocumentIsRead) {
  const std::string d = dir.path();
  write_red_png(d + "/red.png");
  std::ofstream(d + "/red.svg")
      << svg_doc("40", "30",
                 "<linearGradient id='g'><stop stop-color='red'/>"
                 "</linearGradient>"
                 "<rect id='r' x='0' y='0' width='40' height='30' "
                 "fill='red'/>");
  std::ofstream(d + "/red.css") << "rect { fill: red !important; }";
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);

  // Relative references would resolve against the working directory.
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(d.c_str()), 0);
  for (const Reference &r : kReferences) {
    SCOPED_TRACE(r.name);
    const std::string doc = referencing_doc(with_dir(r.markup, d));
    Watchdog watchdog(20);  // a FIFO opened for reading would block
    OutputCapture out;
    vantrel::Fl_SVG_Image mem(doc.data(), doc.size(), 0, 0, FL_WHITE);
    TempFile file(doc);
    vantrel::Fl_SVG_Image fromfile(file.path(), 0, 0, FL_WHITE);
    const Colours a = count_colours(mem), b = count_colours(fromfile);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(a.red, 0);
    EXPECT_EQ(b.red, 0);
    EXPECT_EQ(a.green, 100);  // the document itself was drawn
    EXPECT_EQ(b.green, 100);
  }
  ASSERT_EQ(chdir(cwd), 0);

  // The controls: the same red drawing carried inside the document shows.
  std::ifstream png(d + "/red.png", std::ios::binary);
  const std::string png_bytes((std::istreambuf_iterator<char>(png)),
                              std::istreambuf_iterator<char>());
  const std::string inline_refs[] = {
      "<image width='40' height='30' href='data:image/png;base64," +
          base64(png_bytes) + "'/>",
      "<image width='40' height='30' href='data:image/svg+xml;base64," +
          base64(kRedSvg) + "'/>",
      "<style>rect { fill: red !important; }</style>",
  };
  for (const std::string &markup : inline_refs) {
    const std::string doc = referencing_doc(markup);
    vantrel::Fl_SVG_Image img(doc.data(), doc.size(), 0, 0, FL_WHITE);
    EXPECT_GE(count_colours(img).red, 100) << markup.substr(0, 40);
  }
}

TEST(GzipBomb, OverAGibibyteIsRefusedWithoutInflatingItIntoMemory) {
  const uint64_t spaces = (uint64_t(1) << 30) + 4096;  // over 1 GiB of text
  const uint64_t text_size =
      spaces + vt::kBombHead.size() + vt::kBombTail.size();
  const std::string honest =
      vt::gzip_bomb(vt::kBombHead, spaces, vt::kBombTail);
  ASSERT_LT(honest.size(), size_t(8) << 20);
  // The same bomb, its trailer claiming an inflated size of exactly the
  // limit. The inflater takes a gzip trailer's size, when within the limit,
  // as a hint to inflate straight into one buffer of that size: this bomb
  // makes it fill that buffer before it finds out.
  std::string lying = honest;
  lying.replace(lying.size() - 4, 4, vt::le32(max_inflated_size));

  struct Bomb {
    const char *name;
    const std::string &bytes;
    size_t memory_bound;  // peak resident growth allowed for one load
  } bombs[] = {
      // Measuring past 16 MiB keeps a refusal to about that (plus what the
      // sanitizers keep of freed memory); inflating it would take a
      // gibibyte, and inflating it up to the limit 128 MiB.
      {"declaring its true size", honest, max_inflated_size / 2},
      // About the limit itself (plus the sanitizers' shadow of it).
      {"declaring the limit as its size", lying,
       max_inflated_size + max_inflated_size / 2},
  };
  for (const Bomb &bomb : bombs) {
    TempFile file(bomb.bytes, ".svgz");
    // Each load on its own: time, and growth of the peak resident memory.
    struct Load {
      const char *how;
      std::function<vantrel::Fl_SVG_Image *()> make;
    } loads[] = {
        {"from memory",
         [&] {
           return new vantrel::Fl_SVG_Image(
               bomb.bytes.data(), bomb.bytes.size(), 30, 20, FL_WHITE);
         }},
        {"from a file",
         [&] {
           return new vantrel::Fl_SVG_Image(file.path(), 30, 20, FL_WHITE);
         }},
    };
    for (const Load &l : loads) {
      SCOPED_TRACE(std::string(bomb.name) + ", " + l.how);
      vt::reset_peak_rss();
      const size_t before = vt::proc_status_bytes("VmRSS:");
      const auto t0 = std::chrono::steady_clock::now();
      OutputCapture out;
      std::unique_ptr<vantrel::Fl_SVG_Image> img(l.make());
      const std::string printed = out.text();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
              .count();
      const size_t peak = vt::proc_status_bytes("VmHWM:");
      const size_t grew = peak > before ? peak - before : 0;
      EXPECT_TRUE(is_empty(*img, 30, 20));
      EXPECT_EQ(printed, "");
      EXPECT_LT(grew, bomb.memory_bound);
      const std::string what = std::string(bomb.name) + ", " + l.how;
      RecordProperty("seconds, " + what, std::to_string(seconds));
      RecordProperty("peak rss growth, " + what, std::to_string(grew));
      std::printf("gzip bomb of %zu bytes inflating to %llu bytes, %s: "
                  "refused in %.2f s, peak memory +%.1f MiB\n",
                  bomb.bytes.size(), static_cast<unsigned long long>(text_size),
                  what.c_str(), seconds, grew / 1048576.0);
    }
  }
}

}  // namespace
