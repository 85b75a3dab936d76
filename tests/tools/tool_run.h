// Running quillon-render as a user does (a child process with its own output streams), and
// writing and reading the small audio files the tests hand it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace rendertest {

namespace fs = std::filesystem;

inline std::string ToolPath() {
  return QUILLON_RENDER_PATH;
}

// The module under test: $QUILLON_MODULE when set (an installed copy), else the built one.
inline std::string ModulePath() {
  const char* env = std::getenv("QUILLON_MODULE");
  return env && *env ? env : QUILLON_MODULE_PATH;
}

// In CI a test that cannot run fails instead of skipping.
#define RENDERTEST_SKIP_OR_FAIL(why)                                              \
  do {                                                                            \
    const char* ci = std::getenv("CI");                                           \
    if (ci && std::string(ci) == "true") FAIL() << "cannot run in CI: " << (why); \
    GTEST_SKIP() << (why);                                                        \
  } while (0)

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// What the child runs under besides its arguments.
struct ChildSetup {
  bool terminal = false;  // standard error is the slave side of a new pseudo-terminal
  std::vector<int> cpus;  // its CPU affinity, when not empty
  rlim_t fileSize = 0;    // RLIMIT_FSIZE in bytes when not 0 (SIGXFSZ ignored: writes fail)
};

// The first `count` CPUs this process may run on (fewer when it has fewer).
inline std::vector<int> AllowedCpus(size_t count) {
  cpu_set_t set;
  std::vector<int> out;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return out;
  for (int c = 0; c < CPU_SETSIZE && out.size() < count; ++c) {
    if (CPU_ISSET(c, &set)) out.push_back(c);
  }
  return out;
}

// A started child; Wait() collects its output and status.
class Child {
 public:
  Child(const std::vector<std::string>& args, bool terminal = false)
      : Child(args, ChildSetup{terminal, {}, 0}) {}
  Child(const std::vector<std::string>& args, const ChildSetup& setup) {
    const bool terminal = setup.terminal;
    int out[2], err[2] = {-1, -1};
    if (pipe(out) != 0) return;
    int master = -1, slave = -1;
    if (terminal ? openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 : pipe(err) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (!setup.cpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : setup.cpus) CPU_SET(c, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
      }
      if (setup.fileSize) {
        const rlimit limit{setup.fileSize, setup.fileSize};
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      }
      dup2(out[1], 1);
      dup2(terminal ? slave : err[1], 2);
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      for (int fd = 3; fd < 256; ++fd) close(fd);
      std::vector<char*> argv;
      std::string tool = ToolPath();
      argv.push_back(tool.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    outFd_ = out[0];
    if (terminal) {
      close(slave);
      errFd_ = master;
    } else {
      close(err[1]);
      errFd_ = err[0];
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }

  pid_t Pid() const { return pid_; }

  RunResult Wait() {
    RunResult r;
    if (pid_ <= 0) {
      r.err = "the tool could not be started";
      return r;
    }
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open = 2;
    char buf[4096];
    while (open > 0) {
      if (poll(fds, 2, 60000) <= 0) {
        // A tool that hangs is ended, so the test fails instead of waiting for ever.
        kill(pid_, SIGKILL);
        r.err += "\n(killed after 60 s without output)";
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          into[i]->append(buf, static_cast<size_t>(n));
        } else {
          close(fds[i].fd);  // end of data (a pty master reports EIO once the child is gone)
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
  }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool waited_ = false;
};

inline RunResult RunTool(const std::vector<std::string>& args, bool terminal = false) {
  Child c(args, terminal);
  return c.Wait();
}

inline RunResult RunTool(const std::vector<std::string>& args, const ChildSetup& setup) {
  Child c(args, setup);
  return c.Wait();
}

// Interleaved float frames in a file of the given libsndfile format.
inline void WriteAudio(const std::string& path, int channels, int rate,
                       const std::vector<float>& frames,
                       int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  const sf_count_t n = static_cast<sf_count_t>(frames.size() / static_cast<size_t>(channels));
  if (n > 0) {
    ASSERT_EQ(sf_writef_float(f, frames.data(), n), n);
  }
  sf_close(f);
}

struct Audio {
  SF_INFO info{};
  std::vector<float> floats;  // interleaved
  std::vector<int32_t> ints;  // interleaved, left-aligned in 32 bits
};

inline Audio ReadAudio(const std::string& path) {
  Audio a;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return a;
  }
  const size_t n = static_cast<size_t>(a.info.frames) * static_cast<size_t>(a.info.channels);
  a.ints.resize(n);
  sf_readf_int(f, a.ints.data(), a.info.frames);
  sf_seek(f, 0, SEEK_SET);
  a.floats.resize(n);
  sf_readf_float(f, a.floats.data(), a.info.frames);
  sf_close(f);
  return a;
}

// A test signal with every kind of value a master has: a slow sweep, noise from a fixed LCG,
// full-scale and beyond-full-scale peaks, exact zeros and tiny values.
inline std::vector<float> TestSignal(int channels, size_t frames, double rate) {
  std::vector<float> out(frames * static_cast<size_t>(channels));
  uint32_t lcg = 12345;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      lcg = lcg * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(lcg) / 4294967296.0 - 0.5) * 0.02;
      const double t = static_cast<double>(i) / rate;
      double v = 0.7 * std::sin(2 * M_PI * (50 + 4000 * t) * t + c) + noise;
      if (i % 997 == 0) v = 1.0;
      if (i % 1009 == 0) v = -1.0;
      if (i % 1013 == 0) v = 1.2;
      if (i % 1019 == 0) v = 0;
      if (i % 1021 == 0) v = 1e-7;
      out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(v);
    }
  }
  return out;
}

// The test signal within full scale, for formats that refuse floats beyond it (FLAC).
inline std::vector<float> QuietSignal(int channels, size_t frames, double rate) {
  std::vector<float> out = TestSignal(channels, frames, rate);
  for (float& v : out) v = std::clamp(v, -1.0f, 1.0f);
  return out;
}

// A fresh, empty folder for one test.
inline fs::path TempDir() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(t->test_suite_name()) + "_" + t->name();
  for (char& ch : name) {
    if (ch == '/') ch = '_';
  }
  fs::path dir =
      fs::temp_directory_path() / ("quillon-render-test-" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace rendertest
