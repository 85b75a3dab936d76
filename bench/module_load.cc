// Loading the module and listing its classes as a host's scanner does, in a process of its own:
// tools/vst3-classes on the built bundle, side by side with the same tool on an empty shared
// object, which makes the same dlopen and dlsym calls and stops there. The difference is what
// the module costs a scan: its libraries, its start-up and its factory.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The bundle to list: $QUILLON_BUNDLE (another build's, say) or the one built beside this.
std::string bundle() {
  const char* override = std::getenv("QUILLON_BUNDLE");
  return override && *override ? override : QUILLON_BUNDLE;
}

// Runs the command with its output discarded; its exit status, or -1 when it could not start.
int run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Seconds one run of the command takes, start to exit.
double timed(const std::vector<std::string>& command, int* status) {
  const auto start = std::chrono::steady_clock::now();
  *status = run(command);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs both processes, one after the other, so both see the same machine load.
void BM_ListClassesBesideEmptyObject(benchmark::State& state) {
  const std::string empty = std::string(QUILLON_EMPTY_BUNDLE) + "/Contents/x86_64-linux/Empty.so";
  // The empty object must load, or the baseline would time a failing dlopen instead.
  void* handle = dlopen(empty.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    state.SkipWithError(dlerror());
    return;
  }
  dlclose(handle);
  const std::vector<std::string> listModule = {QUILLON_VST3_CLASSES, bundle()};
  const std::vector<std::string> listEmpty = {QUILLON_VST3_CLASSES, QUILLON_EMPTY_BUNDLE};
  double module = 0, baseline = 0;
  for (auto _ : state) {
    int status = 0;
    module += timed(listModule, &status);
    if (status != 0) {
      state.SkipWithError("vst3-classes failed on the bundle");
      return;
    }
    // The tool finds no exports in the empty object and exits 1 after the three dlsym calls.
    baseline += timed(listEmpty, &status);
    if (status != 1) {
      state.SkipWithError("vst3-classes did not stop at the empty object's exports");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["module_ms"] = module / n * 1e3;
  state.counters["empty_ms"] = baseline / n * 1e3;
  state.counters["ratio"] = module / baseline;
}
BENCHMARK(BM_ListClassesBesideEmptyObject)
    ->Iterations(300)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
