//
// Icon look-up by name: sizes, scales, inheritance, fallbacks, refused
// names, index.theme, the environment, and the themes Debian installs.
//

#include "Fl_Icon_Theme.H"
#include "document/parsed.H"
#include "support/files.H"
#include "support/themes.H"
#include "theme/environment.H"
#include "theme/icon_name.H"
#include "theme/index_file.H"
#include "theme/theme_set.H"

#include <FL/Fl_PNG_Image.H>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using vantrel::Fl_Icon_Theme;

const char tiny_svg[] = "<svg xmlns='http://www.w3.org/2000/svg' width='16' "
                        "height='16'><rect width='16' height='16' "
                        "fill='#123456'/></svg>";
const char tango_png[] = "/usr/share/icons/Tango/16x16/actions/go-next.png";

// A file name below the tree, or the path unchanged when it is elsewhere.
std::string relative(const vt::Theme_Tree &t, const std::string &path) {
  const std::string root = t.path("");
  return path.compare(0, root.size(), root) == 0 ? path.substr(root.size())
                                                 : path;
}

// ---------------------------------------------------------------------------
// Sizes and scales: one theme with fixed, threshold, scalable and scaled
// directories.

class Sizes : public ::testing::Test {
protected:
  vt::Theme_Tree tree;
  Fl_Icon_Theme theme{"sizes"};
  void SetUp() override {
    tree.theme(
        "base", "sizes", "",
        {{"16/apps", "Size=16\nType=Fixed\n"},
         {"24/apps", "Size=24\nType=Threshold\nThreshold=3\n"},
         {"48/apps", "Size=48\nType=Fixed\n"},
         {"48@2/apps", "Size=48\nScale=2\nType=Fixed\n"},
         {"scalable/apps", "Size=64\nType=Scalable\nMinSize=56\nMaxSize=256\n"},
         {"32/apps", "Size=32\n"}});  // Threshold 2 by default
    for (const char *f :
         {"16/apps/a.png", "24/apps/a.png", "48/apps/a.png", "48@2/apps/a.png",
          "scalable/apps/a.svg", "48/apps/both.png", "48/apps/both.svg",
          "48/apps/old.xpm", "48/apps/old.png", "32/apps/t.png",
          "16/apps/t.png"})
      tree.put(std::string("base/sizes/") + f);
    theme.search_path(tree.path("base").c_str());
  }
};

TEST_F(Sizes, MatchingDirectoryWinsElseTheClosest) {
  struct Case {
    const char *name;
    int size, scale;
    const char *expected;
  };
  const Case cases[] = {
      {"a", 16, 1, "16/apps/a.png"},        // fixed, exact
      {"a", 17, 1, "16/apps/a.png"},        // 1 from 16, 7 from 24
      {"a", 21, 1, "24/apps/a.png"},        // 24 - 3
      {"a", 27, 1, "24/apps/a.png"},        // 24 + 3
      {"a", 30, 1, "24/apps/a.png"},        // 6 from 24, 18 from 48
      {"a", 40, 1, "48/apps/a.png"},        // 8 from 48, 16 from 24, 24
      {"a", 48, 1, "48/apps/a.png"},        // fixed, exact
      {"a", 56, 1, "scalable/apps/a.svg"},  // scalable range
      {"a", 96, 1, "scalable/apps/a.svg"},  // 96 px also fits 48@2, by pixels
      {"a", 400, 1, "scalable/apps/a.svg"},
      {"a", 48, 2, "48@2/apps/a.png"},  // the scaled directory
      {"a", 24, 2, "48/apps/a.png"},    // 48 px either way: scale 1 is 1 off
      {"a", 8, 1, "16/apps/a.png"},
      {"both", 48, 1, "48/apps/both.svg"},  // SVG before PNG
      {"both", 20, 1, "48/apps/both.svg"},
      {"old", 48, 1, "48/apps/old.png"},  // PNG before XPM
      {"t", 30, 1, "32/apps/t.png"},      // default threshold 2
      {"t", 34, 1, "32/apps/t.png"},
      {"t", 23, 1, "16/apps/t.png"},  // 7 from 16, 9 from 32
      {"t", 24, 1, "16/apps/t.png"},  // 8 from each: the first listed wins
  };
  for (const Case &c : cases) {
    EXPECT_EQ(relative(tree, theme.file(c.name, c.size, c.scale)),
              std::string("base/sizes/") + c.expected)
        << c.name << " at " << c.size << " x " << c.scale;
  }
}

TEST_F(Sizes, NoSizeOrScaleFindsNothing) {
  for (const auto &s : {std::pair<int, int>{0, 1}, {-16, 1}, {16, 0}}) {
    EXPECT_EQ(theme.file("a", s.first, s.second), "");
    EXPECT_EQ(theme.get("a", s.first, s.second), nullptr);
  }
}

// A Fixed and a Scalable directory that both match: the first listed wins,
// whatever the formats; a theme spread over two base folders looks in the
// first before the second; so do unthemed files.
TEST(Choice, FirstMatchingDirectoryInIndexOrderWins) {
  vt::Theme_Tree tree;
  const std::pair<std::string, std::string>
      fixed = {"16", "Size=16\n"
                     "Type=Fixed\n"},
      scalable = {"sc", "Size=16\nType=Scalable\n"
                        "MinSize=8\nMaxSize=512\n"},
      fixed24 = {"24", "Size=24\n"
                       "Type=Fixed\n"};
  tree.theme("base", "fixed-first", "", {fixed, scalable, fixed24});
  tree.theme("base", "scalable-first", "", {scalable, fixed, fixed24});
  for (const char *t : {"fixed-first", "scalable-first"}) {
    for (const char *f :
         {"16/a.png", "sc/a.svg", "16/far.png", "24/far.png", "16/spread.xpm"})
      tree.put(std::string("base/") + t + "/" + f);
    tree.put(std::string("more/") + t + "/16/spread.svg");
  }
  tree.put("base/lone.png");
  tree.put("more/lone.svg");
  struct Case {
    const char *theme, *name;
    int size, scale;
    const char *expected;
  };
  const Case cases[] = {
      {"fixed-first", "a", 16, 1, "base/fixed-first/16/a.png"},
      {"scalable-first", "a", 16, 1, "base/scalable-first/sc/a.svg"},
      // Only the scalable one matches.
      {"fixed-first", "a", 40, 1, "base/fixed-first/sc/a.svg"},
      // At scale 2 neither matches (both are of scale 1): 32 pixels are 16
      // from the Fixed one's and within the scalable one's range.
      {"fixed-first", "a", 16, 2, "base/fixed-first/sc/a.svg"},
      // 20 px: 4 from 16 and from 24, neither matching: the first listed.
      {"fixed-first", "far", 20, 1, "base/fixed-first/16/far.png"},
      {"fixed-first", "far", 21, 1, "base/fixed-first/24/far.png"},
      // The same directory in two base folders: the first folder's XPM
      // before the second's SVG.
      {"fixed-first", "spread", 16, 1, "base/fixed-first/16/spread.xpm"},
      {"fixed-first", "lone", 16, 1, "base/lone.png"},
  };
  for (const Case &c : cases) {
    Fl_Icon_Theme t(c.theme);
    t.search_path((tree.path("base") + ":" + tree.path("more")).c_str());
    EXPECT_EQ(relative(tree, t.file(c.name, c.size, c.scale)), c.expected)
        << c.theme << " " << c.name << " at " << c.size << " x " << c.scale;
  }
}

// ---------------------------------------------------------------------------
// Inheritance, hicolor, loops, a missing index.theme, unthemed files.

class Inheritance : public ::testing::Test {
protected:
  vt::Theme_Tree tree;
  void SetUp() override {
    const std::pair<std::string, std::string> dir48 = {"48", "Size=48\n"};
    const std::pair<std::string, std::string> dir16 = {"16", "Size=16\n"};
    tree.theme("base", "child", "parent, other", {dir16, dir48});
    tree.theme("base", "parent", "grand", {dir48});
    tree.theme("base", "grand", "", {dir48});
    tree.theme("base", "other", "", {dir48});
    tree.theme("base", "hicolor", "", {dir48});
    tree.theme("base", "loop-a", "loop-b", {dir48});
    tree.theme("base", "loop-b", "loop-a,loop-b", {dir48});
    tree.put("base/child/16/near.png");
    tree.put("base/parent/48/near.png");
    tree.put("base/grand/48/deep.png");
    tree.put("base/other/48/deep.png");
    tree.put("base/other/48/wide.png");
    tree.put("base/hicolor/48/last.png");
    tree.put("base/loop-b/48/looped.png");
    // A theme spread over two base folders: icons in both, the index in
    // the first.
    tree.put("more/child/48/spread.png");
    tree.put("more/lone.xpm");  // unthemed, in a base folder itself
    tree.put("more/last-resort.png");
    tree.put("base/noindex/48/orphan.png");
    tree.put("base/hicolor/48/go-next.png");
    tree.put("base/hicolor/48/go-next-rtl-extra.png");
  }
};

TEST_F(Inheritance, ThemeThenParentsDepthFirstThenHicolorThenUnthemed) {
  Fl_Icon_Theme t("child");
  t.search_path((tree.path("base") + ":" + tree.path("more")).c_str());
  EXPECT_TRUE(t.found());
  struct Case {
    const char *name, *expected;
  };
  const Case cases[] = {
      {"near", "base/child/16/near.png"},  // the theme first, far or not
      {"deep", "base/grand/48/deep.png"},  // parent's parent before other
      {"wide", "base/other/48/wide.png"},
      {"last", "base/hicolor/48/last.png"},
      {"spread", "more/child/48/spread.png"},
      {"lone", "more/lone.xpm"},
      {"orphan", ""},  // in a theme without index.theme
      {"nowhere", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(relative(tree, t.file(c.name, 48)), c.expected) << c.name;
}

TEST_F(Inheritance, LoopInInheritsEnds) {
  Fl_Icon_Theme t("loop-a");
  t.search_path(tree.path("base").c_str());
  EXPECT_EQ(relative(tree, t.file("looped", 48)), "base/loop-b/48/looped.png");
  EXPECT_EQ(relative(tree, t.file("last", 48)), "base/hicolor/48/last.png");
  EXPECT_EQ(t.file("nowhere", 48), "");
}

TEST_F(Inheritance, ThemeWithoutIndexIsSkipped) {
  Fl_Icon_Theme t("noindex");
  t.search_path(tree.path("base").c_str());
  EXPECT_FALSE(t.found());
  EXPECT_EQ(t.file("orphan", 48), "");
  EXPECT_EQ(relative(tree, t.file("last", 48)), "base/hicolor/48/last.png");
}

TEST_F(Inheritance, NameFallsBackByDroppingItsLastPart) {
  Fl_Icon_Theme t("child");
  t.search_path((tree.path("base") + ":" + tree.path("more")).c_str());
  struct Case {
    const char *name, *expected;
  };
  const Case cases[] = {
      {"go-next-rtl", "base/hicolor/48/go-next.png"},
      {"go-next-rtl-extra", "base/hicolor/48/go-next-rtl-extra.png"},
      {"go-next-rtl-extra-more", "base/hicolor/48/go-next-rtl-extra.png"},
      {"last-resort-x", "more/last-resort.png"},
      {"last-x", "base/hicolor/48/last.png"},
      {"go", ""},
      {"-", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(relative(tree, t.file(c.name, 48)), c.expected) << c.name;
  EXPECT_EQ((std::vector<std::string>{"a-b-c", "a-b", "a"}),
            vantrel::fallback_names("a-b-c"));
}

// ---------------------------------------------------------------------------
// Names that would leave the theme's folders are refused, and nothing
// outside them is opened.

// Records the files opened in a folder (not below it) while alive.
class Open_Watch {
  int fd_;

public:
  explicit Open_Watch(const std::string &folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_OPEN), 0);
  }
  ~Open_Watch() { close(fd_); }
  std::vector<std::string> opened() const {
    std::vector<std::string> out;
    alignas(inotify_event) char buf[4096];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0) {
      for (char *p = buf; p < buf + n;) {
        const auto *e = reinterpret_cast<const inotify_event *>(p);
        out.push_back(e->len ? e->name : "(the folder)");
        p += sizeof(inotify_event) + e->len;
      }
    }
    return out;
  }
};

TEST(RefusedNames, NothingOutsideTheThemeFoldersIsOpened) {
  vt::Theme_Tree tree;
  tree.theme("base", "t", "../outside-theme", {{"apps", "Size=16\n"}});
  tree.put("base/t/apps/ok.svg", tiny_svg);
  // Files an escaping name would reach, from the theme's directory, the
  // theme, the base folder and the tree.
  for (const char *f : {"base/t/secret.svg", "base/secret.svg", "secret.svg",
                        "outside-theme/apps/ok2.svg"})
    tree.put(f, tiny_svg);
  tree.theme("", "outside-theme", "", {{"apps", "Size=16\n"}});
  Fl_Icon_Theme t("t");
  t.search_path(tree.path("base").c_str());
  ASSERT_NE(t.file("ok", 16), "");  // lists the folders before watching

  Open_Watch root(tree.path("")), base(tree.path("base")),
      theme(tree.path("base/t"));
  const char *names[] = {"../secret",
                         "../../secret",
                         "../../../secret",
                         "apps/ok",
                         "/etc/passwd",
                         "..",
                         ".",
                         "",
                         ".hidden",
                         "a/../ok",
                         "ok/",
                         "ok\n",
                         "ok2"};
  for (const char *n : names) {
    EXPECT_EQ(t.file(n, 16), "") << n;
    std::unique_ptr<Fl_Image> img(t.get(n, 16));
    EXPECT_EQ(img, nullptr) << n;
  }
  EXPECT_EQ(root.opened(), std::vector<std::string>{});
  EXPECT_EQ(base.opened(), std::vector<std::string>{});
  EXPECT_EQ(theme.opened(), std::vector<std::string>{});

  // Themes with such names are refused too, as themes and as parents.
  for (const char *n : {"../base/t", "t/..", "..", "/etc"}) {
    Fl_Icon_Theme bad(n);
    bad.search_path(tree.path("base").c_str());
    EXPECT_FALSE(bad.found()) << n;
    EXPECT_EQ(bad.file("ok", 16), "") << n;
  }
}

TEST(RefusedNames, DirectoriesThatLeaveTheThemeAreIgnored) {
  const vantrel::Theme_Index index = vantrel::parse_index(
      "[Icon Theme]\nDirectories=../up,/abs,a/../b,ok,a//b,./c\n"
      "[../up]\nSize=16\n[/abs]\nSize=16\n[a/../b]\nSize=16\n"
      "[ok]\nSize=16\n[a//b]\nSize=16\n[./c]\nSize=16\n");
  ASSERT_EQ(index.dirs.size(), 1u);
  EXPECT_EQ(index.dirs[0].path, "ok");
}

// ---------------------------------------------------------------------------
// index.theme

TEST(IndexFile, KeysDefaultsAndBrokenSections) {
  const vantrel::Theme_Index index = vantrel::parse_index(
      "# comment\n[Icon Theme]\r\nName = Mine \nName[de]=Meins\n"
      "Inherits=a, b,,c\nDirectories=fixed,scal,thr,nosize,nosection,bad\n"
      "ScaledDirectories=x2\n"
      "[fixed]\nSize=16\nType=Fixed\n"
      "[scal]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=512\n"
      "[thr]\nSize=32\nThreshold=0\n"
      "[nosize]\nType=Fixed\n"
      "[bad]\nSize=-3\n"
      "[x2]\nSize=24\nScale=2\nType=Fixed\n"
      "[fixed]\nSize=99\n");  // a group seen twice: the first counts
  EXPECT_EQ(index.inherits, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(index.dirs.size(), 4u);
  const auto &f = index.dirs[0], &s = index.dirs[1], &t = index.dirs[2],
             &x = index.dirs[3];
  EXPECT_EQ(f.path, "fixed");
  EXPECT_EQ(f.size, 16);
  EXPECT_EQ(f.type, vantrel::Dir_Type::fixed);
  EXPECT_EQ(s.type, vantrel::Dir_Type::scalable);
  EXPECT_EQ(s.min_size, 8);
  EXPECT_EQ(s.max_size, 512);
  EXPECT_EQ(t.type, vantrel::Dir_Type::threshold);
  EXPECT_EQ(t.threshold, 0);
  EXPECT_EQ(t.min_size, 32);
  EXPECT_EQ(x.path, "x2");
  EXPECT_EQ(x.scale, 2);
  EXPECT_TRUE(x.matches(24, 2));
  EXPECT_FALSE(x.matches(24, 1));
  EXPECT_FALSE(x.matches(48, 1));
}

TEST(IndexFile, NotAThemeIndex) {
  for (const char *text : {"", "junk", "[Other]\nDirectories=a\n[a]\nSize=1\n",
                           "[Icon Theme\nDirectories=a\n[a]\nSize=4\n"}) {
    EXPECT_TRUE(vantrel::parse_index(text).dirs.empty()) << text;
  }
}

TEST(IndexFile, ListsKeepEachNameOnceInOrder) {
  const vantrel::Theme_Index index = vantrel::parse_index(
      "[Icon Theme]\nInherits=x, y,x,z,y\nDirectories=a,b,a,a,b\n"
      "ScaledDirectories=c,a\n[a]\nSize=1\n[b]\nSize=2\n[c]\nSize=3\n");
  EXPECT_EQ(index.inherits, (std::vector<std::string>{"x", "y", "z"}));
  std::vector<std::string> dirs;
  for (const vantrel::Theme_Dir &d : index.dirs) dirs.push_back(d.path);
  EXPECT_EQ(dirs, (std::vector<std::string>{"a", "b", "c"}));
  // Only the inherited names the caller takes for themes are kept.
  const vantrel::Theme_Index some =
      vantrel::parse_index("[Icon Theme]\nInherits=x,y,z\n",
                           [](std::string_view n) { return n != "y"; });
  EXPECT_EQ(some.inherits, (std::vector<std::string>{"x", "z"}));
}

// ---------------------------------------------------------------------------
// Hostile themes: a long Inherits chain, a directory listed over and over,
// thousands of inherited names that name nothing, a theme inheriting from
// hundreds. (Their time and memory are measured in bench_icon_theme.)

// index.theme of a theme with one directory "d" and the given Inherits.
std::string one_dir_index(const std::string &inherits) {
  return "[Icon Theme]\nInherits=" + inherits +
         "\nDirectories=d\n[d]\nSize=16\n";
}

TEST(Hostile, LongChainIsFollowedToABoundedDepth) {
  vt::Theme_Tree tree;
  const int chain = 200;
  for (int i = 0; i < chain; ++i) {
    const std::string t = "t" + std::to_string(i);
    tree.put("base/" + t + "/index.theme",
             one_dir_index("t" + std::to_string(i + 1)));
    tree.put("base/" + t + "/d/at-" + std::to_string(i) + ".png");
  }
  tree.put("base/hicolor/index.theme", one_dir_index(""));
  tree.put("base/hicolor/d/last.png");
  Fl_Icon_Theme t("t0");
  t.search_path(tree.path("base").c_str());
  const int depth = vantrel::Theme_Set::max_depth;
  for (int i : {0, 1, depth - 1, depth})
    EXPECT_EQ(relative(tree, t.file(("at-" + std::to_string(i)).c_str(), 16)),
              "base/t" + std::to_string(i) + "/d/at-" + std::to_string(i) +
                  ".png")
        << i;
  for (int i : {depth + 1, chain - 1})
    EXPECT_EQ(t.file(("at-" + std::to_string(i)).c_str(), 16), "") << i;
  EXPECT_EQ(relative(tree, t.file("last", 16)), "base/hicolor/d/last.png");
}

TEST(Hostile, RepeatedDirectoryIsListedOnce) {
  vt::Theme_Tree tree;
  std::string dirs;
  for (int i = 0; i < 200000; ++i) dirs += "a,";
  tree.put("base/t/index.theme", "[Icon Theme]\nDirectories=" + dirs +
                                     "b,a\n[a]\nSize=16\n[b]\nSize=32\n");
  tree.put("base/t/a/x.png");
  tree.put("base/t/b/x.png");
  tree.put("base/t/b/y.png");
  Fl_Icon_Theme t("t");
  t.search_path(tree.path("base").c_str());
  EXPECT_EQ(relative(tree, t.file("x", 16)), "base/t/a/x.png");
  EXPECT_EQ(relative(tree, t.file("x", 32)), "base/t/b/x.png");
  EXPECT_EQ(relative(tree, t.file("y", 16)), "base/t/b/y.png");
}

TEST(Hostile, InheritedNamesThatNameNothingAreSkipped) {
  vt::Theme_Tree tree;
  std::string names;
  for (int i = 0; i < 100000; ++i) names += "missing" + std::to_string(i) + ",";
  tree.put("base/t/index.theme", one_dir_index(names + "real,missing7"));
  tree.put("base/real/index.theme", one_dir_index(""));
  tree.put("base/real/d/found.png");
  Fl_Icon_Theme t("t");
  t.search_path(tree.path("base").c_str());
  EXPECT_TRUE(t.found());
  EXPECT_EQ(relative(tree, t.file("found", 16)), "base/real/d/found.png");
  EXPECT_EQ(t.file("missing7", 16), "");
}

TEST(Hostile, ThemesSearchedAreBoundedInNumber) {
  vt::Theme_Tree tree;
  const int wide = 300;
  std::string names;
  for (int i = 0; i < wide; ++i) {
    const std::string w = "w" + std::to_string(i);
    names += w + ",";
    tree.put("base/" + w + "/index.theme", one_dir_index("root"));  // loops
    tree.put("base/" + w + "/d/in-" + std::to_string(i) + ".png");
  }
  tree.put("base/root/index.theme", one_dir_index(names));
  tree.put("base/hicolor/index.theme", one_dir_index(""));
  tree.put("base/hicolor/d/last.png");
  Fl_Icon_Theme t("root");
  t.search_path(tree.path("base").c_str());
  // The theme itself and the first 255 it inherits from, then hicolor.
  const int searched = static_cast<int>(vantrel::Theme_Set::max_themes) - 1;
  EXPECT_NE(t.file("in-0", 16), "");
  EXPECT_NE(t.file(("in-" + std::to_string(searched - 1)).c_str(), 16), "");
  EXPECT_EQ(t.file(("in-" + std::to_string(searched)).c_str(), 16), "");
  EXPECT_EQ(t.file(("in-" + std::to_string(wide - 1)).c_str(), 16), "");
  EXPECT_EQ(relative(tree, t.file("last", 16)), "base/hicolor/d/last.png");
}

// ---------------------------------------------------------------------------
// The environment: the search path and the theme chosen.

class Environment : public ::testing::Test {
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> unset_;

protected:
  void set(const char *name, const char *value) {
    if (const char *old = std::getenv(name))
      saved_.emplace_back(name, old);
    else
      unset_.push_back(name);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  void TearDown() override {
    for (const auto &s : saved_) setenv(s.first.c_str(), s.second.c_str(), 1);
    for (const auto &u : unset_) unsetenv(u.c_str());
  }
};

TEST_F(Environment, SearchPathFollowsXdgVariables) {
  set("HOME", "/home/u");
  set("XDG_DATA_HOME", nullptr);
  set("XDG_DATA_DIRS", nullptr);
  EXPECT_EQ(
      vantrel::default_search_path(),
      (std::vector<std::string>{"/home/u/.icons", "/home/u/.local/share/icons",
                                "/usr/local/share/icons", "/usr/share/icons",
                                "/usr/share/pixmaps"}));
  set("XDG_DATA_HOME", "/data");
  set("XDG_DATA_DIRS", "/a/:relative::/b");
  EXPECT_EQ(
      vantrel::default_search_path(),
      (std::vector<std::string>{"/home/u/.icons", "/data/icons", "/a/icons",
                                "/b/icons", "/usr/share/pixmaps"}));
  Fl_Icon_Theme t("x");
  EXPECT_EQ(t.search_path(), "/home/u/.icons:/data/icons:/a/icons:/b/icons:"
                             "/usr/share/pixmaps");
  t.search_path("/one:rel:/two/");
  EXPECT_EQ(t.search_path(), "/one:/two");
}

TEST_F(Environment, ThemeFromOverrideThenGtkSettingsThenHicolor) {
  vt::Theme_Tree tree;
  tree.put("home/gtk-3.0/settings.ini", "[Other]\ngtk-icon-theme-name=Wrong\n"
                                        "[Settings]\ngtk-theme-name=Adwaita\n"
                                        "gtk-icon-theme-name = \"Tango\"\n");
  tree.put("etc/gtk-3.0/settings.ini",
           "[Settings]\ngtk-icon-theme-name=FromEtc\n");
  tree.put("bad/gtk-3.0/settings.ini",
           "[Settings]\ngtk-icon-theme-name=../escape\n");
  struct Case {
    const char *override_, *config_home, *config_dirs, *expected;
  };
  const std::string home = tree.path("home"), etc = tree.path("etc"),
                    bad = tree.path("bad"), none = tree.path("none");
  const Case cases[] = {
      {"Adwaita", home.c_str(), etc.c_str(), "Adwaita"},
      {nullptr, home.c_str(), etc.c_str(), "Tango"},
      {"", none.c_str(), etc.c_str(), "FromEtc"},
      {"../x", bad.c_str(), none.c_str(), "hicolor"},
      {nullptr, none.c_str(), none.c_str(), "hicolor"},
  };
  // No Adwaita in the search path: hicolor is the last resort.
  set("XDG_DATA_DIRS", none.c_str());
  set("XDG_DATA_HOME", none.c_str());
  set("HOME", none.c_str());
  for (const Case &c : cases) {
    set("VANTREL_ICON_THEME", c.override_);
    set("XDG_CONFIG_HOME", c.config_home);
    set("XDG_CONFIG_DIRS", c.config_dirs);
    EXPECT_EQ(Fl_Icon_Theme::environment_theme(), c.expected)
        << (c.override_ ? c.override_ : "(unset)") << " " << c.config_home;
    EXPECT_STREQ(Fl_Icon_Theme().name(), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Images

TEST(Images, SvgPngAndMissingFiles) {
  vt::Theme_Tree tree;
  tree.theme("base", "t", "",
             {{"16", "Size=16\nType=Fixed\n"},
              {"sc", "Size=16\nType=Scalable\nMinSize=1\nMaxSize=512\n"}});
  tree.put("base/t/sc/vector.svg", tiny_svg);
  tree.put("base/t/sc/broken.svg", "<svg");
  tree.copy(tango_png, "base/t/16/bitmap.png");
  tree.put("base/t/16/notpng.png", "not a png");
  Fl_Icon_Theme t("t");
  t.search_path(tree.path("base").c_str());

  std::unique_ptr<Fl_Image> v(t.get("vector", 48));
  auto *svg = dynamic_cast<vantrel::Fl_SVG_Image *>(v.get());
  ASSERT_NE(svg, nullptr);
  EXPECT_EQ(svg->w(), 48);
  EXPECT_EQ(svg->h(), 48);
  // Parsed when first drawn or copied: the size is the one asked for, the
  // intrinsic size the root element's, read without a parse.
  const unsigned long parses = vantrel::Parsed::parse_count();
  EXPECT_EQ(svg->pt_width(), 16);
  EXPECT_EQ(svg->d(), 4);
  EXPECT_EQ(vantrel::Parsed::parse_count(), parses);
  std::unique_ptr<Fl_Image> copied(svg->copy());
  EXPECT_FALSE(svg->rendered());
  EXPECT_EQ(static_cast<vantrel::Fl_SVG_Image *>(copied.get())->pt_width(), 16);
  EXPECT_EQ(dynamic_cast<vantrel::Fl_Symbolic_Icon *>(v.get()), nullptr);

  std::unique_ptr<Fl_Image> s(t.get("vector", 24, 2));
  EXPECT_EQ(s->w(), 48);

  std::unique_ptr<Fl_Image> b(t.get("bitmap", 16));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(dynamic_cast<vantrel::Fl_SVG_Image *>(b.get()), nullptr);
  EXPECT_EQ(b->w(), 16);
  EXPECT_EQ(b->d(), 4);
  std::unique_ptr<Fl_Image> big(t.get("bitmap", 40));  // resized
  EXPECT_EQ(big->w(), 40);
  EXPECT_EQ(big->h(), 40);
  EXPECT_EQ(big->d(), 4);

  std::unique_ptr<Fl_Image> broken(t.get("broken", 16));
  auto *bs = dynamic_cast<vantrel::Fl_SVG_Image *>(broken.get());
  ASSERT_NE(bs, nullptr);
  EXPECT_TRUE(bs->has_document());  // not read yet
  EXPECT_EQ(bs->fail(), 0);
  std::unique_ptr<Fl_Image> bc(bs->copy());
  EXPECT_EQ(bc->fail(), int(Fl_Image::ERR_FORMAT));
  EXPECT_EQ(bc->w(), 16);
  std::unique_ptr<Fl_Image> np(t.get("notpng", 16));
  ASSERT_NE(np, nullptr);
  EXPECT_NE(np->fail(), 0);
  EXPECT_EQ(t.get("missing", 16), nullptr);
}

TEST(Images, RescanFindsIconsInstalledMeanwhile) {
  vt::Theme_Tree tree;
  tree.theme("base", "t", "", {{"16", "Size=16\n"}});
  Fl_Icon_Theme t("t");
  t.search_path(tree.path("base").c_str());
  EXPECT_EQ(t.file("new", 16), "");
  tree.put("base/t/16/new.svg", tiny_svg);
  EXPECT_EQ(t.file("new", 16), "");  // listed once
  t.rescan();
  EXPECT_EQ(relative(tree, t.file("new", 16)), "base/t/16/new.svg");
}

// ---------------------------------------------------------------------------
// The themes Debian installs (tango-icon-theme, adwaita-icon-theme,
// hicolor-icon-theme; scripts/install-deps.sh installs them).

TEST(Installed, TangoAdwaitaAndHicolor) {
  Fl_Icon_Theme tango("Tango"), adwaita("Adwaita"), hicolor("hicolor");
  for (Fl_Icon_Theme *t : {&tango, &adwaita, &hicolor}) {
    t->search_path("/usr/share/icons:/usr/share/pixmaps");
    ASSERT_TRUE(t->found()) << t->name() << " is not installed";
  }
  struct Case {
    Fl_Icon_Theme *theme;
    const char *name;
    int size;
    const char *expected;
    int scale = 1;
  };
  const Case cases[] = {
      {&tango, "go-next", 48, "Tango/scalable/actions/go-next.svg"},
      {&tango, "go-next", 256, "Tango/scalable/actions/go-next.svg"},
      // Tango's hand-drawn PNGs where their directory matches, before the
      // scalable design listed after them (MinSize 32: it matches at 32).
      {&tango, "go-next", 16, "Tango/16x16/actions/go-next.png"},
      {&tango, "go-next", 22, "Tango/22x22/actions/go-next.png"},
      {&tango, "go-next", 24, "Tango/24x24/actions/go-next.png"},
      {&tango, "go-next", 32, "Tango/32x32/actions/go-next.png"},
      {&tango, "emblem-favorite", 16,
       "Tango/16x16/emblems/emblem-favorite.png"},
      {&tango, "emblem-favorite", 24,
       "Tango/24x24/emblems/emblem-favorite.png"},
      // No directory of scale 2: the closest by pixels, 32x32 before the
      // scalable one as both are 0 away.
      {&tango, "go-next", 16, "Tango/32x32/actions/go-next.png", 2},
      {&tango, "go-next-rtl", 48, "Tango/scalable/actions/go-next.svg"},
      {&tango, "folder", 64, "Tango/scalable/places/folder.svg"},
      {&adwaita, "go-next-symbolic", 16,
       "Adwaita/scalable/actions/go-next-symbolic.svg"},
      {&adwaita, "go-next-symbolic", 64,
       "Adwaita/scalable/actions/go-next-symbolic.svg"},
      {&adwaita, "folder", 48, "Adwaita/48x48/places/folder.png"},
      {&adwaita, "folder", 200, "Adwaita/512x512/places/folder.png"},
      {&adwaita, "folder-symbolic-rtl", 16,
       "Adwaita/scalable/places/folder-symbolic.svg"},
  };
  for (const Case &c : cases) {
    const std::string got = c.theme->file(c.name, c.size, c.scale);
    const std::string want = std::string("/usr/share/icons/") + c.expected;
    if (c.theme != &adwaita) {
      EXPECT_EQ(got, want) << c.name << " " << c.size << " x " << c.scale;
      continue;
    }
    // Adwaita's folders differ between releases (Debian 13's has symbolic
    // icons in a folder of their own and few bitmaps): the icon of that
    // name, in that theme, a file that is there.
    const auto stem = [](const std::string &path) {
      const std::string base = path.substr(path.rfind('/') + 1);
      return base.substr(0, base.rfind('.'));
    };
    EXPECT_EQ(got.rfind("/usr/share/icons/Adwaita/", 0), 0u) << got;
    EXPECT_EQ(stem(got), stem(want)) << got;
    EXPECT_EQ(access(got.c_str(), R_OK), 0) << got;
  }
  // Tango inherits from themes Debian does not ship, then hicolor; no
  // theme holds this name.
  EXPECT_EQ(tango.file("vantrel-no-such-icon", 48), "");
}

TEST(Installed, EveryTangoIconLoadsAtEverySize) {
  Fl_Icon_Theme tango("Tango");
  tango.search_path("/usr/share/icons:/usr/share/pixmaps");
  ASSERT_TRUE(tango.found()) << "tango-icon-theme is not installed";
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(
           "/usr/share/icons/Tango/scalable/actions"))
    names.push_back(e.path().stem().string());
  ASSERT_GT(names.size(), 50u);
  for (const std::string &n : names) {
    for (int size : {24, 48, 256}) {
      std::unique_ptr<Fl_Image> img(tango.get(n.c_str(), size));
      ASSERT_NE(img, nullptr) << n;
      EXPECT_EQ(img->w(), size) << n;
      EXPECT_EQ(img->h(), size) << n;
      if (auto *svg = dynamic_cast<vantrel::Fl_SVG_Image *>(img.get()))
        EXPECT_TRUE(svg->has_document()) << n;
      else
        EXPECT_EQ(img->fail(), 0) << n;
    }
  }
}

}  // namespace
