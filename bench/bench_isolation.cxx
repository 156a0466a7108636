//
// Isolated images against in-process ones: rendering (the render path of
// draw(), all but FLTK's drawing) and loading a document, and starting the
// helper process. Timed on the wall clock, as the helper works while the
// program waits.
//

#include "bench_support.H"

#include "isolation/client.H"

#include <FL/Enumerations.H>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <memory>

extern char **environ;

namespace {

using vantrel::Helper_Client;

std::unique_ptr<vb::BenchImage> scene_image(bool isolated) {
  const std::string text = vb::read_data("scene.svg");
  vantrel::Fl_SVG_Image::isolation(isolated);
  std::unique_ptr<vb::BenchImage> image(
      new vb::BenchImage(text.data(), text.size(), 0, 0, FL_BACKGROUND_COLOR));
  vantrel::Fl_SVG_Image::isolation(false);
  return image;
}

// subject: an isolated image's render path; floor: an in-process one's.
void BM_IsolatedRender(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<vb::BenchImage> remote = scene_image(true);
  std::unique_ptr<vb::BenchImage> local = scene_image(false);
  if (!remote->isolated() || !remote->render_(n, n) || !local->render_(n, n) ||
      std::memcmp(remote->array, local->array, size_t(n) * n * 4) != 0) {
    state.SkipWithError("isolated and in-process renders differ");
    return;
  }
  // Alternating each image's background colour: every call renders afresh.
  bool remote_white = false, local_white = false;
  auto render = [n](vb::BenchImage &image, bool &white) {
    white = !white;
    image.bgcolor(white ? FL_WHITE : FL_BACKGROUND_COLOR);
    return image.render_(n, n);
  };
  vb::run_paired(
      state, [] {}, [&] { return render(*remote, remote_white); },
      [&] { return render(*local, local_white); }, vb::wall_seconds);
}

// subject: loading the scene into an isolated image (parsed by the helper);
// floor: into an in-process one. Each load parses afresh, as no other
// image holds the document.
void BM_IsolatedLoad(benchmark::State &state) {
  if (!scene_image(true)->has_document()) {
    state.SkipWithError("no helper");
    return;
  }
  vb::run_paired(
      state, [] {}, [] { return scene_image(true)->has_document(); },
      [] { return scene_image(false)->has_document(); }, vb::wall_seconds);
}

// subject: starting the helper until it is ready (it reads the font
// configuration and sandboxes itself) and loading a small document into
// it; floor: starting /bin/true and waiting for it to end.
void BM_HelperStartup(benchmark::State &state) {
  const std::string tiny =
      "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>";
  vb::run_paired(
      state, [] { Helper_Client::shared().stop(); },
      [&] {
        vantrel::Fl_SVG_Image::isolation(true);
        vantrel::Fl_SVG_Image image(tiny.data(), tiny.size(), 0, 0, FL_WHITE);
        vantrel::Fl_SVG_Image::isolation(false);
        return image.has_document() && Helper_Client::shared().pid() != 0;
      },
      [] {
        char *argv[] = {const_cast<char *>("/bin/true"), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ))
          return false;
        int status = 0;
        return waitpid(pid, &status, 0) == pid && status == 0;
      },
      vb::wall_seconds);
}

}  // namespace

BENCHMARK(BM_IsolatedRender)
    ->Arg(160)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vb::paired_setup);
BENCHMARK(BM_IsolatedLoad)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vb::paired_setup);
BENCHMARK(BM_HelperStartup)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vb::paired_setup);
