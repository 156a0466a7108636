//
// Shared pieces of the benchmarks.
//

#include "bench_support.H"

#include <FL/x.H>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

extern char **environ;

namespace vb {

std::string read_data(const char *name) {
  std::ifstream in(std::string(VANTREL_BENCH_DATA) + "/" + name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wall_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool display_ready() {
  static const bool ready = [] {
    if (std::getenv("DISPLAY") == nullptr) return false;
    fl_open_display();
    return true;
  }();
  return ready;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::map<std::string, double> run_program(const std::vector<std::string> &args,
                                          const std::vector<std::string> *env,
                                          double *seconds) {
  std::map<std::string, double> values;
  std::vector<std::string> strings(args);
  std::vector<char *> argv, envp;
  for (std::string &a : strings) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> env_strings(env ? *env : std::vector<std::string>());
  for (std::string &e : env_strings) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  int out[2];
  if (args.empty() || pipe(out) != 0) return values;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const double start = wall_seconds();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                                  env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(got));
  close(out[0]);
  int status = 1;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return values;
  if (seconds) *seconds = wall_seconds() - start;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const size_t eq = text.find('=', at);
    if (eq < end)
      values[text.substr(at, eq - at)] =
          std::strtod(text.substr(eq + 1, end - eq - 1).c_str(), nullptr);
  }
  return values;
}

void paired_setup(benchmark::internal::Benchmark *b) {
  b->UseManualTime();
  b->ComputeStatistics("min", [](const std::vector<double> &v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
  });
}

}  // namespace vb
