//
// The render helper's sandbox, layer by layer. The tests switch layers
// off (test hooks), so that each can be seen holding on its own: the new
// root (user and mount namespaces, chroot), Landlock (also capped below
// ABI 6, which scopes signals), and seccomp, which is always on. In every
// mode the helper serves, text included (fonts in the new root), and its
// probe, run after the sandbox closed, is refused what it must be; a
// helper with a thread that never ends (as pango 1.56 starts one) is
// sandboxed the same, its probe running on that thread; a helper that can
// confine nothing does not serve; the helper dies with its program (and
// with the program's thread that started it).
//

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "support/documents.H"
#include "support/images.H"
#include "support/sandbox_probe.H"
#include "support/test_helper.H"
#include "support/x11.H"

#include "isolation/client.H"
#include "isolation/helper/sandbox.H"
#include "isolation/protocol.H"

#include <FL/Fl_Image.H>

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

const std::string text_doc =
    vt::svg_doc("120", "40",
                "<text x='4' y='18' font-family='sans-serif' "
                "font-size='16'>Vantrel</text><text x='4' y='36' "
                "font-family='serif' font-weight='bold'>sandboxed</text>");

// A document whose helper-side test hook does `what` at `stage`.
std::string hook_doc(const std::string &stage, const std::string &what) {
  return vt::svg_doc("20", "20",
                     vt::hook_comment(stage, what) +
                         "<rect width='10' height='10'/>");
}

// A field of /proc/PID/status as a number; -1 when unknown.
long status_field(pid_t pid, const std::string &field) {
  const std::string status =
      vt::file_text("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + field.size() + 2, nullptr, 10);
}

// Whether process pid is running (its state is R), as one spinning is.
bool running(pid_t pid) {
  const std::string stat =
      vt::file_text("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && stat.compare(paren + 2, 1, "R") == 0;
}

// Waits until process pid has ended (a zombie, or gone).
bool wait_ended(pid_t pid, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string stat =
        vt::file_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (stat.empty() || paren == std::string::npos ||
        stat.compare(paren + 2, 1, "Z") == 0)
      return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

// The layers a helper is started with.
struct Mode {
  const char *name;
  const char *switches;  // see vt::test_helper()
  bool landlock;
  bool new_root;
};

const Mode modes[] = {
    {"every layer", "", true, true},
    {"new root without Landlock", "no-landlock", false, true},
    {"Landlock without new root", "no-new-root", true, false},
    {"Landlock ABI 2 without new root", "no-new-root,landlock-abi=2", true,
     false},
    {"Landlock ABI 5 without new root", "no-new-root,landlock-abi=5", true,
     false},
    {"new root and Landlock ABI 2", "landlock-abi=2", true, true},
    {"new root and Landlock ABI 5", "landlock-abi=5", true, true},
};

// What refuses each probe.
enum class Refused_By {
  none,      // allowed: the helper needs it
  seccomp,   // always on: refused in every mode
  files,     // Landlock or the new root, each on its own
  new_root,  // only the new root (Landlock does not govern stat())
  landlock   // only Landlock (the new root's own root directory is empty)
};

struct Probe_Row {
  hp::Probe probe;
  const char *what;
  Refused_By refused_by;
};

const Probe_Row probe_rows[] = {
    {hp::Probe::create_file, "create a file", Refused_By::seccomp},
    {hp::Probe::write_file, "open a file for writing", Refused_By::seccomp},
    {hp::Probe::remove_file, "remove a file", Refused_By::seccomp},
    {hp::Probe::make_directory, "make a directory", Refused_By::seccomp},
    {hp::Probe::read_file, "read a file outside the fonts", Refused_By::files},
    {hp::Probe::read_passwd, "read /etc/passwd", Refused_By::files},
    {hp::Probe::read_font, "read a font", Refused_By::none},
    {hp::Probe::read_fontconfig, "read fontconfig's configuration",
     Refused_By::none},
    {hp::Probe::inet_socket, "socket(AF_INET)", Refused_By::seccomp},
    {hp::Probe::unix_socket, "socket(AF_UNIX)", Refused_By::seccomp},
    {hp::Probe::connect_tcp, "connect to a TCP port", Refused_By::seccomp},
    {hp::Probe::connect_unix, "connect to a UNIX socket", Refused_By::seccomp},
    {hp::Probe::fork_process, "fork()", Refused_By::seccomp},
    {hp::Probe::execute, "execve()", Refused_By::seccomp},
    {hp::Probe::signal_parent, "signal the program", Refused_By::seccomp},
    {hp::Probe::raise_limit, "raise its memory limit", Refused_By::seccomp},
    {hp::Probe::memfd, "memfd_create()", Refused_By::seccomp},
    {hp::Probe::io_uring, "io_uring_setup()", Refused_By::seccomp},
    {hp::Probe::read_shadow, "read /etc/shadow", Refused_By::files},
    {hp::Probe::read_home, "read a file at home", Refused_By::files},
    {hp::Probe::read_program_environment, "read the program's environment",
     Refused_By::files},
    {hp::Probe::read_program_memory, "read the program's memory",
     Refused_By::files},
    {hp::Probe::stat_file, "stat() a file outside the fonts",
     Refused_By::new_root},
    {hp::Probe::shared_memory, "map anonymous shared memory",
     Refused_By::seccomp},
    {hp::Probe::fcntl_owner, "fcntl(F_SETOWN)", Refused_By::seccomp},
    {hp::Probe::fcntl_signal, "fcntl(F_SETSIG)", Refused_By::seccomp},
    {hp::Probe::fcntl_async, "fcntl(F_SETFL, O_ASYNC)", Refused_By::seccomp},
    {hp::Probe::ioctl_async, "ioctl(FIOASYNC)", Refused_By::seccomp},
    {hp::Probe::list_root, "list the root directory", Refused_By::landlock},
    // Many are refused (TheHelperStartsForAnUnprivilegedUser), a few not.
    {hp::Probe::many_threads, "start 8 threads", Refused_By::none},
    {hp::Probe::read_limits, "read the program's limits", Refused_By::seccomp},
    {hp::Probe::namespace_thread, "a thread in a namespace of its own",
     Refused_By::seccomp},
};
static_assert(sizeof probe_rows / sizeof probe_rows[0] ==
                  static_cast<size_t>(hp::Probe::count),
              "every probe is checked");

class Sandbox : public ::testing::Test {
protected:
  bool landlock_ = vt::kernel_has_landlock();
  bool namespaces_ = vt::kernel_has_user_namespaces();

  void SetUp() override {
    vt::use_test_helper();
    client().time_limit(milliseconds(5000));
    client().memory_limit(Helper_Client::default_memory_limit);
  }
  void TearDown() override {
    unsetenv("FONTCONFIG_FILE");
    client().stop();
  }

  // Whether the kernel has the layers mode needs.
  bool available(const Mode &mode) const {
    return (!mode.landlock || landlock_) && (!mode.new_root || namespaces_);
  }

  // Starts a new helper with these switches.
  static void restart(const std::string &switches) {
    vt::use_test_helper(switches);
  }

  // Runs the probe in a helper started in mode (plus extra switches) and
  // checks every row against the layers of that mode.
  void expect_refusals(const Mode &mode, const std::string &extra) {
    SCOPED_TRACE(mode.name + std::string(" ") + extra);
    vt::Probe_Target target;
    ASSERT_TRUE(target.ready()) << "no font under /usr/share/fonts?";
    // The files the helper must not read are there to read.
    ASSERT_FALSE(vt::file_text(target.outside()).empty());
    ASSERT_EQ(access(target.home().c_str(), R_OK), 0);
    ASSERT_FALSE(vt::file_text("/proc/" + std::to_string(getpid()) + "/environ")
                     .empty());
    // What the filter refuses ends the whole helper: each is tried in a
    // helper of its own. The rest are tried together.
    uint64_t together = 0;
    for (const Probe_Row &row : probe_rows)
      if (row.refused_by != Refused_By::seccomp)
        together |= uint64_t(1) << static_cast<unsigned>(row.probe);
    restart(mode.switches + std::string(",") + extra);
    ASSERT_TRUE(make_image(plain_doc(), true)->has_document());
    const pid_t pid = client().pid();
    const std::optional<uint64_t> done =
        client().probe_sandbox(target.args(8, together));
    ASSERT_TRUE(done.has_value()) << "the helper did not survive the probe";
    for (const Probe_Row &row : probe_rows) {
      const bool did = (*done >> static_cast<unsigned>(row.probe)) & 1;
      switch (row.refused_by) {
      case Refused_By::none:
        EXPECT_TRUE(did) << row.what << " was refused";
        break;
      case Refused_By::seccomp: break;
      case Refused_By::files:
        EXPECT_FALSE(did) << row.what << " was allowed";
        break;
      // These two also show that the switches took effect.
      case Refused_By::new_root:
        EXPECT_EQ(did, !mode.new_root) << row.what;
        break;
      case Refused_By::landlock:
        EXPECT_EQ(did, !mode.landlock) << row.what;
        break;
      }
    }
    EXPECT_EQ(client().pid(), pid) << "the helper still runs";
    for (const Probe_Row &row : probe_rows) {
      if (row.refused_by != Refused_By::seccomp) continue;
      restart(mode.switches + std::string(",") + extra);
      ASSERT_TRUE(make_image(plain_doc(), true)->has_document());
      const pid_t alone = client().pid();
      const uint64_t bit = uint64_t(1) << static_cast<unsigned>(row.probe);
      EXPECT_FALSE(client().probe_sandbox(target.args(0, bit)).has_value())
          << row.what << " did not end the helper";
      EXPECT_TRUE(wait_ended(alone, milliseconds(5000))) << row.what;
    }
    EXPECT_FALSE(target.tcp_connected());
    EXPECT_FALSE(target.unix_connected());
    EXPECT_TRUE(target.untouched());
  }

  static std::string plain_doc() {
    return vt::svg_doc("64", "48", "<circle cx='32' cy='24' r='20'/>");
  }
};

TEST_F(Sandbox, EachLayerRefusesWhatItMust) {
  for (const Mode &mode : modes) {
    if (!available(mode)) {
      std::printf("skipped (the kernel lacks a layer): %s\n", mode.name);
      continue;
    }
    expect_refusals(mode, "");
  }
}

TEST_F(Sandbox, TheHelperServesTextInEveryMode) {
  std::unique_ptr<vantrel::Fl_SVG_Image> local = make_image(text_doc, false);
  const std::vector<unsigned char> want = pixels(*local, 120, 40);
  ASSERT_FALSE(want.empty());
  // White where nothing is drawn: some pixel is not, or the text is gone.
  bool drawn = false;
  for (size_t i = 0; i < want.size(); i += 4)
    drawn = drawn || want[i] != 255 || want[i + 1] != 255 || want[i + 2] != 255;
  ASSERT_TRUE(drawn) << "no text drawn in process";
  for (const Mode &mode : modes) {
    if (!available(mode)) continue;
    SCOPED_TRACE(mode.name);
    restart(mode.switches);
    std::unique_ptr<vantrel::Fl_SVG_Image> remote = make_image(text_doc, true);
    ASSERT_TRUE(remote->has_document());
    EXPECT_EQ(pixels(*remote, 120, 40), want);
  }
}

// pango 1.56 keeps a thread that never ends: the helper does not wait for
// it, and the sandbox covers it (the probe runs on that very thread).
TEST_F(Sandbox, AThreadThatNeverEndsIsSandboxedToo) {
  const std::vector<unsigned char> want =
      pixels(*make_image(text_doc, false), 120, 40);
  for (const Mode &mode : modes) {
    if (!available(mode)) continue;
    SCOPED_TRACE(mode.name);
    restart(mode.switches + std::string(",lasting-thread"));
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<vantrel::Fl_SVG_Image> remote = make_image(text_doc, true);
    ASSERT_TRUE(remote->has_document());
    EXPECT_EQ(pixels(*remote, 120, 40), want);
    // The main thread, the lasting one and the hang-up watch at least.
    EXPECT_GE(status_field(client().pid(), "Threads"), 3);
    EXPECT_EQ(status_field(client().pid(), "Seccomp"), 2);
    expect_refusals(mode, "lasting-thread");
    // Nothing waited for the thread to end (the old sandbox waited 2 s
    // and gave up); a bound far above any start-up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(15000));
  }
}

// A font configuration of the user's own, in a directory below the one
// the helper mounts its new root on (/tmp), its file in one of its font
// directories, its font in another reached through a symbolic link and
// named like the first with more letters: the new root holds its fonts at
// their own paths, and only them.
TEST_F(Sandbox, TheNewRootHoldsTheFontsOfAnyConfiguration) {
  if (!namespaces_) GTEST_SKIP() << "no user namespaces here";
  const vt::Probe_Target target;
  ASSERT_TRUE(target.ready());
  const std::string dir = target.dir();
  std::filesystem::create_directories(dir + "/fonts");
  std::filesystem::create_directories(dir + "/fonts-extra");
  std::filesystem::create_directory_symlink(dir + "/fonts-extra",
                                            dir + "/linked");
  std::filesystem::copy_file(vt::some_font_file(),
                             dir + "/fonts-extra/only.ttf");
  const std::string font = dir + "/linked/only.ttf";
  const std::string conf = dir + "/fonts/fonts.conf";
  std::ofstream(conf)
      << "<?xml version='1.0'?><!DOCTYPE fontconfig SYSTEM 'fonts.dtd'>"
         "<fontconfig><dir>"
      << dir << "/linked</dir><dir>" << dir << "/fonts</dir><cachedir>" << dir
      << "/cache</cachedir></fontconfig>";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  // What the filter allows, only: anything else would end the helper.
  const uint64_t tried = 1u << unsigned(hp::Probe::read_font) |
                         1u << unsigned(hp::Probe::read_fontconfig) |
                         1u << unsigned(hp::Probe::read_file) |
                         1u << unsigned(hp::Probe::stat_file);
  std::vector<std::string> args = target.args(0, tried);
  args[3] = font;
  args[4] = conf;
  // With Landlock too, whose rules are made at the fonts' own paths.
  for (const char *switches : {"no-landlock", ""}) {
    SCOPED_TRACE(switches);
    restart(switches);
    std::unique_ptr<vantrel::Fl_SVG_Image> image = make_image(text_doc, true);
    ASSERT_TRUE(image->has_document());
    const std::optional<uint64_t> done = client().probe_sandbox(args);
    ASSERT_TRUE(done.has_value());
    auto did = [&done](hp::Probe p) {
      return (*done >> static_cast<unsigned>(p)) & 1;
    };
    EXPECT_TRUE(did(hp::Probe::read_font));
    EXPECT_TRUE(did(hp::Probe::read_fontconfig));
    EXPECT_FALSE(did(hp::Probe::read_file));
    EXPECT_FALSE(did(hp::Probe::stat_file)) << "no new root";
    // Text drawn with the one font there is: not all white.
    const std::vector<unsigned char> got = pixels(*image, 120, 40);
    ASSERT_FALSE(got.empty());
    bool drawn = false;
    for (size_t i = 0; i < got.size(); i += 4)
      drawn = drawn || got[i] != 255 || got[i + 1] != 255 || got[i + 2] != 255;
    EXPECT_TRUE(drawn);
  }
}

// A user's fonts.conf that names the home folder (<dir>~</dir>): the
// sandbox opens the folders that hold the fonts fontconfig found there, and
// a font lying in the home folder itself by itself, never the home folder:
// what else is kept at home stays unreadable.
TEST_F(Sandbox, AConfigurationNamingHomeOpensOnlyItsFonts) {
  const vt::Probe_Target target;
  ASSERT_TRUE(target.ready());
  const std::string home = target.dir() + "/home";
  std::filesystem::create_directories(home + "/fonts");
  std::filesystem::create_directories(target.dir() + "/conf");
  std::filesystem::copy_file(vt::some_font_file(), home + "/fonts/kept.ttf");
  std::filesystem::copy_file(vt::some_font_file(), home + "/loose.ttf");
  std::ofstream(home + "/secret.txt") << "private\n";
  const std::string conf = target.dir() + "/conf/fonts.conf";
  std::ofstream(conf)
      << "<?xml version='1.0'?><!DOCTYPE fontconfig SYSTEM 'fonts.dtd'>"
         "<fontconfig><dir>~</dir><cachedir>"
      << target.dir() << "/cache</cachedir></fontconfig>";
  const char *old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  const uint64_t tried = 1u << unsigned(hp::Probe::read_font) |
                         1u << unsigned(hp::Probe::read_home) |
                         1u << unsigned(hp::Probe::read_fontconfig);
  std::vector<std::string> args = target.args(0, tried);
  args[4] = conf;
  args[7] = home + "/secret.txt";
  for (const Mode &mode : modes) {
    if (!available(mode)) continue;
    SCOPED_TRACE(mode.name);
    restart(mode.switches);
    ASSERT_TRUE(make_image(text_doc, true)->has_document());
    for (const char *font : {"/fonts/kept.ttf", "/loose.ttf"}) {
      SCOPED_TRACE(font);
      args[3] = home + font;
      const std::optional<uint64_t> done = client().probe_sandbox(args);
      ASSERT_TRUE(done.has_value());
      auto did = [&done](hp::Probe p) {
        return (*done >> static_cast<unsigned>(p)) & 1;
      };
      EXPECT_TRUE(did(hp::Probe::read_font));
      EXPECT_TRUE(did(hp::Probe::read_fontconfig));
      EXPECT_FALSE(did(hp::Probe::read_home)) << "the home folder is open";
    }
  }
  setenv("HOME", saved.c_str(), 1);
}

// Starts the helper directly, with the given sandbox switches; its exit
// status, or -1 if it sent anything (it got ready) or did not end.
int exit_status_of_helper(const std::string &switches) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], hp::helper_fd);
  const std::string path = vt::test_helper(switches);
  char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(sv[1]);
  int result = -1;
  if (rc == 0) {
    char packet[64];
    const ssize_t got = recv(sv[0], packet, sizeof packet, 0);  // ends: 0
    int status = 0;
    if (got > 0) kill(pid, SIGKILL);
    if (waitpid(pid, &status, 0) == pid && got == 0 && WIFEXITED(status))
      result = WEXITSTATUS(status);
  }
  close(sv[0]);
  return result;
}

TEST_F(Sandbox, WithoutLandlockAndNewRootTheHelperDoesNotServe) {
  EXPECT_EQ(exit_status_of_helper("no-landlock,no-new-root"),
            vantrel::unconfined_exit_status);
  restart("no-landlock,no-new-root");
  // A program that asks for isolation is told it cannot have it, and its
  // images are not isolated: never unsandboxed behind its back.
  EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation(true));
  EXPECT_FALSE(vantrel::Fl_SVG_Image::isolation());
  EXPECT_EQ(client().pid(), 0);
  // The same helper serves with either layer.
  EXPECT_EQ(exit_status_of_helper(namespaces_ ? "no-landlock" : ""), -1);
}

// The helper ends with its program even when it no longer watches its
// socket and is busy (code run in it could do both): the kernel kills it
// when the program's thread that started it ends. The program here is a
// child process whose main thread starts the helper.
TEST_F(Sandbox, TheHelperDiesWithItsProgram) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    vt::use_test_helper("no-hangup-watch");
    client().time_limit(milliseconds(60000));
    std::unique_ptr<vantrel::Fl_SVG_Image> plain =
        make_image(plain_doc(), true);
    const pid_t helper = plain->has_document() ? client().pid() : 0;
    // Busy for a minute, on another thread of the program.
    std::thread([] {
      std::unique_ptr<vantrel::Fl_SVG_Image> spin =
          make_image(hook_doc("load", "spin"), true);
    }).detach();
    // Spinning: seen running 10 times in a row, 10 ms apart.
    int seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
    while (helper && seen < 10 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(10));
      seen = running(helper) ? seen + 1 : 0;
    }
    // The helper, and whether it spins.
    const pid_t report[2] = {helper, seen >= 10};
    if (write(fds[1], report, sizeof report) != sizeof report) _exit(1);
    _exit(0);  // with the spinning request still waiting
  }
  close(fds[1]);
  pid_t report[2] = {0, 0};
  ASSERT_EQ(read(fds[0], report, sizeof report),
            static_cast<ssize_t>(sizeof report));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const pid_t helper = report[0];
  ASSERT_NE(helper, 0) << "the child's helper did not start";
  ASSERT_TRUE(report[1]) << "the child's helper never got busy";
  const bool ended = wait_ended(helper, milliseconds(5000));
  EXPECT_TRUE(ended) << "the helper outlived its program";
  if (!ended) kill(helper, SIGKILL);
}

// The parent-death signal goes by thread: a helper started by a thread of
// the program that has ended is killed, and the next isolated render
// starts another, into which the document loads again unseen.
TEST_F(Sandbox, AHelperWhoseThreadEndedIsReplaced) {
  restart("");
  std::unique_ptr<vantrel::Fl_SVG_Image> image;
  pid_t first = 0;
  std::thread([&image, &first] {
    image = make_image(text_doc, true);
    first = client().pid();
  }).join();
  ASSERT_TRUE(image->has_document());
  ASSERT_NE(first, 0);
  EXPECT_TRUE(wait_ended(first, milliseconds(5000)));
  EXPECT_EQ(pixels(*image, 120, 40),
            pixels(*make_image(text_doc, false), 120, 40));
  EXPECT_NE(client().pid(), first);
  EXPECT_NE(client().pid(), 0);
}

// CI runs as root, users do not: as root, a child that becomes nobody
// starts a helper too, which sandboxes itself the same way.
TEST_F(Sandbox, TheHelperStartsForAnUnprivilegedUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "not root: every test here runs unprivileged already";
  }
  vt::Probe_Target target;
  ASSERT_TRUE(target.ready());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
        setresuid(nobody, nobody, nobody) != 0)
      _exit(2);
    if (access(vt::test_helper("").c_str(), X_OK) != 0) _exit(77);
    if (!make_image(text_doc, true)->has_document()) _exit(3);
    // Far more threads than the helper needs (see limit_threads()).
    cpu_set_t cpus;
    const int processors =
        sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    const uint64_t tried = 1u << unsigned(hp::Probe::read_file) |
                           1u << unsigned(hp::Probe::read_font) |
                           1u << unsigned(hp::Probe::stat_file) |
                           1u << unsigned(hp::Probe::many_threads);
    const std::optional<uint64_t> done =
        client().probe_sandbox(target.args(1000 + 8 * processors, tried));
    if (!done) _exit(4);
    auto did = [&done](hp::Probe p) {
      return (*done >> static_cast<unsigned>(p)) & 1;
    };
    if (did(hp::Probe::read_file) || !did(hp::Probe::read_font)) _exit(5);
    // stat() refused: the helper is in its new root.
    const bool rooted = vt::kernel_has_user_namespaces();
    if (rooted && did(hp::Probe::stat_file)) _exit(6);
    // Threads bounded in the new root (the kernel exempts root alone).
    if (rooted && did(hp::Probe::many_threads)) _exit(7);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "nobody may not run the built helper here";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "2: could not become nobody, 3: no document, 4: no probe reply, "
         "5: reads not confined, 6: not in a new root, 7: threads not "
         "bounded";
}

}  // namespace
