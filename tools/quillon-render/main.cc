// quillon-render: dithers audio files offline through the Quillon VST3 module, loaded as a DAW
// loads it, and plots the spectrum of the noise it adds.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_file.h"
#include "base/format.h"
#include "host.h"
#include "plot.h"
#include "render.h"
#include "spectrum.h"

namespace qr = quillon::render;
using tessel::Error;
using tessel::Errorf;

namespace {

// main binds each field to a command line option, so the initialisers here are the defaults. run
// only reads the result. An empty string means the option was not given, and run tests for that.
struct options {
  std::vector<std::string> inputs;
  std::string output;
  std::string outputDir;
  std::string className = "Quillon";
  std::string module;
  std::vector<std::string> sets;
  std::string program;
  bool isFloat = false;
  std::string type;
  // 0 means not given, and run then uses one thread per allowed CPU. The option's range starts at
  // 1, so a user cannot type 0.
  int jobs = 0;
  bool force = false;
  bool list = false;
  std::string spectrum;
  std::string sheet;
  // The module interleaves its two channels for blocks of up to 2048 samples: the fastest size.
  int block = 2048;
  bool quiet = false;
  int bits = 0;  // -b: 0 when not given
  bool dryRun = false;
  bool allowTruncated = false;
  std::string range;  // --range LOW,HIGH
};

// Only prints. The caller still has to return an exit code or count the failure. While the
// progress line is running, messages go through its Print instead, which clears the bar first.
void fail(const std::string& message) {
  std::fprintf(stderr, "quillon-render: %s\n", message.c_str());
}

void warn(const std::string& message) {
  std::fprintf(stderr, "quillon-render: warning: %s\n", message.c_str());
}

// PATH inside DIR, with one slash between them whatever DIR ends with.
std::string joinPath(std::string dir, const std::string& name) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The loop above stops at one character, so a root folder survives as "/" and must not get a
  // second slash. "out//" and "a.wav" give "out/a.wav"; "//" and "a.wav" give "/a.wav".
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// "-" names standard input or output in SoX; here files are named, so it is refused.
tessel::Error refuseDash(const options& o) {
  const char* kWhy =
      "\"-\": standard input and output are not supported: name the files (a WAV or AIFF stream "
      "can be read from a pipe by its path, e.g. /dev/stdin)";
  bool dash = o.output == "-" || o.outputDir == "-" || o.spectrum == "-" || o.sheet == "-";
  for (const std::string& in : o.inputs) dash = dash || in == "-";
  // A default-constructed Error means no error, which is how run tests it.
  return dash ? tessel::NewError(kWhy) : tessel::Error();
}

// --range LOW,HIGH: the plots' level axis in dB re full scale² per Hz.
tessel::Result<qr::LevelRange> parseRange(const std::string& text) {
  qr::LevelRange r;
  // Without the option the plots keep the limits LevelRange starts with.
  if (text.empty()) return {r, {}};
  const size_t comma = text.find(',');
  char* end = nullptr;
  if (comma != std::string::npos) {
    const std::string lo = text.substr(0, comma), hi = text.substr(comma + 1);
    r.low = std::strtod(lo.c_str(), &end);
    // strtod leaves end at the first character it could not use, so *end == 0 means the whole text
    // was a number. An empty text passes that test too, hence the separate check. The result is
    // stored now because the next strtod overwrites end.
    const bool loOk = !lo.empty() && *end == 0;
    r.high = std::strtod(hi.c_str(), &end);
    // strtod also accepts "inf" and "nan", which cannot bound an axis. "-200,-80" passes;
    // "-80,-200" fails on the order; "-200,-80,5" fails because the second part, "-80,5", stops at
    // its comma.
    if (loOk && !hi.empty() && *end == 0 && std::isfinite(r.low) && std::isfinite(r.high) &&
        r.low < r.high) {
      return {r, {}};
    }
  }
  return {r,
          Errorf("--range %q: expected LOW,HIGH in dB with LOW below HIGH (e.g. -200,-80)", text)};
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withExtension(const std::string& name, const char* ext) {
  const size_t dot = name.find_last_of('.');
  // Only the last dot counts, so "take.1.wav" with "flac" becomes "take.1.flac". A leading dot
  // marks a hidden file rather than an extension: ".take" becomes ".take.flac".
  return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "." + ext;
}

std::string dbfs(double peak) {
  // log10 has no finite value at 0, so silence is answered here. A peak of 1.0 gives 0.00 dBFS and
  // 0.5 gives -6.02 dBFS.
  if (peak <= 0) return "-inf dBFS";
  return tessel::Sprintf("%.2f dBFS", 20 * std::log10(peak));
}

// The length of a regular file's audio for the progress display; a pipe or device is read once
// only, by its render, and counts as unknown (0).
int64_t framesOf(const std::string& path) {
  struct stat st {};
  // A failure is silent here and in the open below, because the length only feeds the progress
  // bar's total.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  auto r = qr::AudioReader::Open(path);
  return !r.err && r.value.Frames() > 0 ? r.value.Frames() : 0;
}

// Redraws one status line on standard error while files render; only on a terminal.
class progressLine {
 public:
  progressLine(qr::Progress& p, int files, bool enabled) : p_(p), files_(files), on_(enabled) {
    // The thread starts in the constructor's body, when the mutex, the condition variable and the
    // flag it uses are already built. When disabled there is no thread, and Print still works as a
    // plain locked print.
    if (on_) thread_ = std::thread([this] { run(); });
  }
  ~progressLine() { Finish(); }

  // Prints a line of output with the bar out of the way.
  void Print(std::FILE* to, const std::string& line) {
    // Render threads call this concurrently. The lock keeps each line whole and keeps the drawing
    // thread from writing into the middle of it.
    std::lock_guard<std::mutex> lock(mu_);
    if (on_) std::fputs("\r\033[K", stderr);
    std::fputs(line.c_str(), to);
    std::fputc('\n', to);
    // The line may go to standard output while the bar goes to standard error, often the same
    // terminal. Flushing first puts the line on screen before the bar is redrawn under it.
    std::fflush(to);
    if (on_) draw();
  }
  void Finish() {
    {
      // The lock is held only for this inner block. run needs the mutex to wake up and see on_
      // cleared, so joining while still holding it would deadlock. A second call, such as the
      // destructor's after an explicit Finish, returns at the test of on_.
      std::lock_guard<std::mutex> lock(mu_);
      if (!on_) return;
      on_ = false;
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mu_);
    // wait_for gives the mutex up while it sleeps, which is when Print and Finish get their turn.
    // on_ changes only under the mutex, so the wake-up from Finish cannot be missed, and a
    // spurious one merely redraws early.
    while (on_) {
      draw();
      cv_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }
  // The caller must hold mu_. With 250 of 1000 frames done, f is 0.25, so 7 of the 30 cells are
  // filled (7.5 cut down) and 25% is shown.
  void draw() {
    const int64_t total = p_.framesTotal.load();
    const int64_t done = p_.framesDone.load();
    // framesOf counts a pipe as 0, so the total can be smaller than what gets rendered. Without
    // the limit of 1.0, width - filled could go negative and turn into a huge length in the append
    // below.
    const double f = total > 0 ? std::min(1.0, static_cast<double>(done) / total) : 0;
    constexpr int width = 30;
    const int filled = static_cast<int>(f * width);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %d/%d files", bar.c_str(), static_cast<int>(f * 100),
                 p_.filesDone.load(), files_);
    std::fflush(stderr);
  }

  // Held by reference, so the counters must outlive this object; run declares them first. The
  // render threads update them without mu_, which is why draw reads them with atomic loads.
  qr::Progress& p_;
  int files_;
  bool on_;
  // Guards on_ and the terminal output of Print, Finish and the drawing thread.
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
};

// The CPUs this process may run on (its affinity mask), at least 1.
int allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask respects limits such as taskset, which a plain core count may not. The call
  // fails where the kernel's mask is larger than cpu_set_t, and hardware_concurrency may return 0,
  // so the fallback is raised to 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Runs fn(i) for i in 0..count-1 on up to `jobs` threads.
template <class F>
void parallelFor(int count, int jobs, F fn) {
  // Threads draw the next index from this shared counter instead of getting fixed shares, so one
  // long file does not hold up the rest. Each thread stops at its first index past the end: 3
  // items on 2 threads leave the counter at 5.
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  // With 8 jobs and 3 items this gives 3 threads. With no items one thread starts and ends at
  // once.
  const int n = std::max(1, std::min(jobs, count));
  for (int t = 0; t < n; ++t) {
    // Capturing by reference is sound because the joins below finish before this function returns.
    // fn runs on several threads at once and must not throw: an exception leaving a std::thread
    // ends the process.
    threads.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < count;) fn(i);
    });
  }
  for (auto& t : threads) t.join();
}

// Whether a stepped parameter shows names rather than its numbers.
bool showsNames(qr::Instance& instance, const qr::Parameter& p) {
  // A parameter without steps is continuous and has no list to name.
  if (p.stepCount <= 0) return false;
  for (int k = 0; k <= p.stepCount; ++k) {
    // stepCount steps make stepCount + 1 positions, spread evenly over 0 to 1: a count of 2 gives
    // 0, 0.5 and 1.
    const double n = static_cast<double>(k) / p.stepCount;
    const std::string shown = instance.Display(p, n);
    const double plain = instance.Plain(p, n);
    // The plain value is rounded first so that a tiny conversion error does not pass for a name. A
    // value of 24 shown as "24" is a number; 0 shown as "Off" is a name, and one such entry
    // settles it.
    if (shown != tessel::FormatShortest(std::nearbyint(plain))) return true;
  }
  return false;
}

void printList(const qr::Module& module, const qr::ClassEntry& cls, qr::Instance& instance) {
  std::printf("%s, from %s\n", tessel::Quote(cls.name).c_str(), module.Path().c_str());
  for (const qr::Parameter& p : instance.Parameters()) {
    const std::string units = p.units.empty() ? "" : " " + p.units;
    const std::string def = instance.Display(p, p.defaultNormalized);
    if (showsNames(instance, p)) {
      std::printf("%u  %s: one of %d, default %s%s\n", p.id, tessel::Quote(p.title).c_str(),
                  p.stepCount + 1, tessel::Quote(def).c_str(),
                  p.IsProgram() ? " (the factory programs)" : "");
      for (int k = 0; k <= p.stepCount; ++k) {
        const std::string shown = instance.Display(p, static_cast<double>(k) / p.stepCount);
        std::printf("     %2d  %s\n", k, shown.c_str());
      }
      continue;
    }
    const double plain = instance.Plain(p, p.defaultNormalized);
    std::printf("%u  %s: %s to %s%s%s, default %s%s (shown as %s)\n", p.id,
                tessel::Quote(p.title).c_str(), tessel::FormatShortest(p.minimum).c_str(),
                tessel::FormatShortest(p.maximum).c_str(), units.c_str(),
                p.stepCount > 0 ? " in whole steps" : "", tessel::Sprintf("%.6g", plain).c_str(),
                units.c_str(), tessel::Quote(def).c_str());
  }
}

// The settings in the order they apply: the program first, then each --set.
tessel::Result<std::vector<qr::Setting>> resolveSettings(qr::Instance& probe, const options& o) {
  // The order carries meaning: when two entries name the same parameter, run applies them in turn
  // and the later one stands.
  std::vector<qr::Setting> out;
  if (!o.program.empty()) {
    const qr::Parameter* program = nullptr;
    for (const qr::Parameter& p : probe.Parameters()) {
      if (p.IsProgram()) program = &p;
    }
    if (!program) return {out, Errorf("--program: the class has no factory programs")};
    auto v = probe.ParseValue(*program, o.program);
    if (v.err) return {out, Errorf("--program: %w", v.err)};
    out.push_back({program->id, v.value});
  }
  for (const std::string& s : o.sets) {
    // Only the first '=' separates, so a value may itself contain one. The name may be anything
    // FindParameter takes: an id, a title or a unique beginning of one.
    const size_t eq = s.find('=');
    if (eq == std::string::npos) {
      return {out, Errorf("--set %q: expected NAME=VALUE", s)};
    }
    auto p = probe.FindParameter(s.substr(0, eq));
    if (p.err) return {out, Errorf("--set %q: %w", s, p.err)};
    auto v = probe.ParseValue(*p.value, s.substr(eq + 1));
    if (v.err) return {out, Errorf("--set %q: %w", s, v.err)};
    out.push_back({p.value->id, v.value});
  }
  // Added last, so -b overrides both the program's word length and a --set of the bit depth.
  if (o.bits > 0) {
    auto p = probe.FindParameter("Bit Depth");
    if (p.err) return {out, Errorf("--bits: %w", p.err)};
    auto v = probe.ParseValue(*p.value, std::to_string(o.bits));
    if (v.err) return {out, Errorf("--bits: %w", v.err)};
    out.push_back({p.value->id, v.value});
  }
  return {out, {}};
}

// Whether any --set or -b names the bit depth.
bool setsBits(qr::Instance& probe, const options& o) {
  if (o.bits > 0) return true;
  for (const std::string& s : o.sets) {
    // Goes through FindParameter rather than comparing the text, so an id or a shortened title
    // counts as well. resolveSettings has already refused a --set without '='.
    auto p = probe.FindParameter(s.substr(0, s.find('=')));
    if (!p.err && p.value->title == "Bit Depth") return true;
  }
  return false;
}

// A spectrum needs one whole analysis segment of the file; a shorter one has nothing to plot.
Error measurable(const std::string& input, const qr::RenderResult& r) {
  if (r.spectrum && r.spectrum->segments > 0) return {};
  return Errorf("nothing to measure: %s holds %d %s, a spectrum needs at least %d", input, r.frames,
                r.frames == 1 ? "frame" : "frames", qr::SegmentSizeFor(r.sampleRate));
}

// --dry-run: what a render would use and write.
void printDryRun(const qr::Module& module, const qr::ClassEntry& cls, qr::Instance& probe,
                 const std::vector<qr::RenderJob>& jobs, const options& o, int bits, int threads,
                 bool pipelined, size_t files) {
  std::printf("class %s, from %s\n", tessel::Quote(cls.name).c_str(), module.Path().c_str());
  // run has applied the resolved settings to the probe by now, so these are the values a render
  // would use, including the parameters nobody set.
  for (const qr::Parameter& p : probe.Parameters()) {
    const std::string shown = probe.Display(p, probe.Normalized(p));
    std::printf("  %s = %s%s\n", p.title.c_str(), shown.c_str(),
                p.units.empty() ? "" : (" " + p.units).c_str());
  }
  // Lists the inputs' own renders only. Those of a sheet show up just in the count further down.
  for (const qr::RenderJob& job : jobs) {
    const qr::OutputFormat f{job.container, job.isFloat, bits};
    std::printf(
        "%s -> %s\n", job.input.c_str(),
        job.output.empty() ? "(not written)" : (job.output + " (" + f.Describe() + ")").c_str());
  }
  if (!o.spectrum.empty()) std::printf("spectrum -> %s\n", o.spectrum.c_str());
  if (!o.sheet.empty()) std::printf("sheet -> %s\n", o.sheet.c_str());
  // The same limit as in parallelFor: 8 threads for 3 files is 3 at once.
  const int atOnce = std::max(1, std::min(threads, static_cast<int>(files)));
  std::printf("%d %s, %d at once, %s\n", static_cast<int>(files), files == 1 ? "file" : "files",
              atOnce, pipelined ? "each on three threads" : "each on one thread");
  std::printf("dry run: nothing rendered\n");
}

// Returns 0 on success and 2 for options that are malformed or do not fit together. It returns 1
// when something else fails: the module, the class, a file that already exists, a render or a
// plot. The option and output checks come before the first render, so a mistake costs no rendering
// time.
int run(const options& o) {
  if (Error err = refuseDash(o)) {
    fail(err.Text());
    return 2;
  }
  if (!o.output.empty() && !o.outputDir.empty()) {
    fail("give --output or --output-dir, not both");
    return 2;
  }
  auto range = parseRange(o.range);
  if (range.err) {
    fail(range.err.Text());
    return 2;
  }
  const std::string modulePath = o.module.empty() ? qr::DefaultModulePath() : o.module;
  auto loaded = qr::Module::Load(modulePath);
  if (loaded.err) {
    fail(loaded.err.Text() +
         (o.module.empty() ? " (install the bundle with cmake --install, or give --module)" : ""));
    return 1;
  }
  const qr::Module& module = *loaded.value;
  auto cls = module.FindClass(o.className);
  if (cls.err) {
    fail(cls.err.Text());
    return 1;
  }
  // This instance never processes audio. It resolves names and values, reports the word length and
  // the shaper, and is released before the renders, which get their jobs' settings instead.
  auto probe = qr::Instance::Create(module, *cls.value);
  if (probe.err) {
    fail(probe.err.Text());
    return 1;
  }
  // Handled ahead of the input checks, so --list works without any input file.
  if (o.list) {
    printList(module, *cls.value, *probe.value);
    return 0;
  }
  auto settings = resolveSettings(*probe.value, o);
  if (settings.err) {
    fail(settings.err.Text());
    return 2;
  }
  for (const qr::Setting& s : settings.value) {
    // Settings carry only an id while Set takes the Parameter, so it is looked up again. The probe
    // has to hold every setting before the word length and shaper are read from it below.
    for (const qr::Parameter& p : probe.value->Parameters()) {
      if (p.id == s.id) probe.value->Set(p, s.normalized);
    }
  }
  const int bits = qr::InstanceBits(*probe.value);
  const std::string shaper = qr::ShaperText(*probe.value);
  // Stays quiet when the user chose the bit depth, even if that choice was 1.
  if (!o.program.empty() && bits == 1 && !setsBits(*probe.value, o)) {
    warn(
        tessel::Sprintf("--program %q selects a 1-bit word (its slots are empty): give -b BITS "
                        "for the word length",
                        o.program));
  }

  if (o.inputs.empty()) {
    fail("no input files (see --help)");
    return 2;
  }
  const bool writing = !o.output.empty() || !o.outputDir.empty();
  if (!writing && o.spectrum.empty() && o.sheet.empty()) {
    fail("nothing to do: give --output, --output-dir, --spectrum or --sheet");
    return 2;
  }
  if (!o.output.empty() && o.inputs.size() > 1) {
    fail("--output names one file; use --output-dir for several inputs");
    return 2;
  }
  if (!o.sheet.empty() && o.inputs.size() != 1) {
    fail("--sheet renders one input file");
    return 2;
  }
  if (!o.spectrum.empty() && o.inputs.size() != 1) {
    fail("--spectrum plots one input file");
    return 2;
  }

  // Only a starting value: forced is read solely where --type was given.
  qr::Container forced = qr::Container::Wav;
  if (!o.type.empty()) {
    auto t = qr::ParseContainer(o.type);
    if (t.err) {
      fail("--type: " + t.err.Text());
      return 2;
    }
    forced = t.value;
  }

  // Plots are checked before anything renders, as the audio outputs are below.
  for (const std::string& plot : {o.spectrum, o.sheet}) {
    if (!plot.empty() && !o.force && qr::PathExists(plot)) {
      fail(plot + " exists (use --force to replace it)");
      return 1;
    }
  }
  // A dry run leaves the disk alone, so it does not create the folder either.
  if (!o.outputDir.empty() && !o.dryRun) {
    std::error_code ec;
    std::filesystem::create_directories(o.outputDir, ec);
    if (ec) {
      fail(tessel::Sprintf("--output-dir %s: %s", o.outputDir, ec.message()));
      return 1;
    }
  }

  // One job per input, each with its own instance; a sheet alone renders only its own jobs.
  std::vector<qr::RenderJob> jobs;
  for (const std::string& input : o.inputs) {
    if (!writing && o.spectrum.empty()) break;
    qr::RenderJob job;
    job.input = input;
    job.isFloat = o.isFloat;
    job.force = o.force;
    job.blockSize = o.block;
    // Each job owns a copy of the settings, so the render threads share no list.
    job.settings = settings.value;
    job.spectrum = !o.spectrum.empty();
    job.allowTruncated = o.allowTruncated;
    if (!o.output.empty()) {
      job.output = o.output;
    } else if (!o.outputDir.empty()) {
      const std::string name = baseName(input);
      qr::Container c = qr::Container::Wav;
      if (!o.type.empty()) {
        job.output = joinPath(o.outputDir, withExtension(name, qr::ContainerExtension(forced)));
      } else {
        job.output = joinPath(o.outputDir, name);
        if (!qr::ContainerOfPath(name, &c)) job.output = withExtension(job.output, "wav");
      }
    }
    // With --spectrum alone the job has no output: it still renders for its spectrum, and the
    // checks on written files do not apply.
    if (!job.output.empty()) {
      // --type wins over the name: "-t flac -o x.wav" writes FLAC into x.wav.
      if (!o.type.empty()) {
        job.container = forced;
      } else if (!qr::ContainerOfPath(job.output, &job.container)) {
        fail(job.output + ": unknown output type (name it .wav, .flac or .aiff, or give --type)");
        return 2;
      }
      qr::OutputFormat f{job.container, job.isFloat, bits};
      // The input has not been opened for its format yet, so the check runs on fixed figures. What
      // varies here is the container, float or PCM, and the word length.
      if (Error err = f.Check(2, 44100)) {
        fail(job.output + ": " + err.Text());
        return 2;
      }
      if (!o.force && qr::PathExists(job.output)) {
        fail(job.output + " exists (use --force to replace it)");
        return 1;
      }
      // With --output-dir only the base name is kept, so "a/x.wav" and "b/x.wav" would both become
      // x.wav in that folder, and two threads could write it at once.
      for (const qr::RenderJob& other : jobs) {
        if (other.output == job.output) {
          fail(job.output + ": two inputs would write this file");
          return 2;
        }
      }
    }
    jobs.push_back(std::move(job));
  }
  qr::Progress progress;
  const bool showBar = !o.quiet && isatty(STDERR_FILENO) == 1;
  // Measuring the lengths opens every input, so it is skipped when no bar will show them.
  if (showBar) {
    for (const qr::RenderJob& job : jobs) progress.framesTotal += framesOf(job.input);
  }
  // The sheet's renders: every shaper or several shelf corners, on the same input.
  std::vector<qr::RenderJob> sheetJobs;
  std::vector<std::string> sheetTitles;
  if (!o.sheet.empty()) {
    auto instance = qr::Instance::Create(module, *cls.value);
    if (instance.err) {
      fail(instance.err.Text());
      return 1;
    }
    // Both pointers lead into this instance's parameter list and hold only while it lives. The
    // jobs take the id and the value, not the pointer.
    const qr::Parameter* shape = nullptr;
    const qr::Parameter* frequency = nullptr;
    for (const qr::Parameter& p : instance.value->Parameters()) {
      if (p.title == "Noiseshaper Type") shape = &p;
      if (p.title == "Frequency") frequency = &p;
    }
    // Adds the job and its title together, so both lists share one index. The varied value goes
    // after the user's settings and therefore overrides a --set of the same parameter. output
    // stays empty: these renders only measure.
    auto addJob = [&](qr::vst3::ParamID id, double normalized, std::string title) {
      qr::RenderJob j;
      j.input = o.inputs[0];
      j.blockSize = o.block;
      j.settings = settings.value;
      j.settings.push_back({id, normalized});
      j.spectrum = true;
      sheetJobs.push_back(std::move(j));
      sheetTitles.push_back(std::move(title));
    };
    // The shaper takes precedence; the shelf corners are used only for a class without one.
    if (shape) {
      for (int k = 0; k <= shape->stepCount; ++k) {
        const double n = static_cast<double>(k) / shape->stepCount;
        addJob(shape->id, n, tessel::Sprintf("%d  %s", k, instance.value->Display(*shape, n)));
      }
    } else if (frequency) {
      for (double hz : {1000.0, 2000.0, 4000.0, 7000.0, 10000.0, 14000.0, 17000.0, 20000.0}) {
        addJob(frequency->id, instance.value->ToNormalized(*frequency, hz),
               tessel::Sprintf("shelf at %s Hz", tessel::FormatShortest(hz)));
      }
    } else {
      fail("--sheet: the class has neither a noise shaper nor a shelf frequency");
      return 1;
    }
    if (showBar) {
      // Every sheet job reads the same input, so its length counts once per job.
      progress.framesTotal += framesOf(o.inputs[0]) * static_cast<int64_t>(sheetJobs.size());
    }
  }

  const int cpus = allowedCpus();
  const int threads = o.jobs > 0 ? o.jobs : cpus;
  const int fileCount = static_cast<int>(jobs.size() + sheetJobs.size());
  // A render's stages overlap on threads of their own only where there are cores to spare.
  const bool pipelined = cpus >= 2 * std::max(1, std::min(threads, fileCount));
  // With 8 CPUs and 8 threads, 4 files still get pipelined (8 >= 2 * 4) and 5 do not (8 < 10).
  for (qr::RenderJob& job : jobs) job.pipelined = pipelined;
  for (qr::RenderJob& job : sheetJobs) job.pipelined = pipelined;
  if (o.dryRun) {
    printDryRun(module, *cls.value, *probe.value, jobs, o, bits, threads, pipelined, fileCount);
    return 0;
  }
  // bits, shaper and the settings are already copied out, and cls points into the module, so
  // nothing below needs the probe.
  probe.value.reset();
  progressLine line(progress, fileCount, showBar);
  // Both result lists get their full size before the threads start. Each render then moves its
  // result into its own slot, with no lock and no reallocation.
  std::vector<tessel::Result<qr::RenderResult>> results(jobs.size());
  std::vector<tessel::Result<qr::RenderResult>> sheetResults(sheetJobs.size());
  std::atomic<int> failures{0};
  std::atomic<int> failedFiles{0};  // of the inputs' own renders, for the closing total
  const int total = fileCount;
  parallelFor(total, threads, [&](int i) {
    // One index range covers both lists, the inputs' jobs first: with 3 jobs, i = 3 is
    // sheetJobs[0].
    const bool sheet = i >= static_cast<int>(jobs.size());
    const qr::RenderJob& job = sheet ? sheetJobs[i - jobs.size()] : jobs[i];
    auto r = qr::Render(module, *cls.value, job, &progress);
    // Failed renders count too, so the file count still reaches its total.
    ++progress.filesDone;
    if (r.err) {
      ++failures;
      if (!sheet) ++failedFiles;
      line.Print(stderr, "quillon-render: " + r.err.Text());
    }
    // A sheet's renders share one input and settings: its first render speaks for all.
    if (!r.err && (!sheet || i == static_cast<int>(jobs.size()))) {
      for (const std::string& w : r.value.warnings) {
        line.Print(stderr, "quillon-render: warning: " + job.input + ": " + w);
      }
    }
    if (!r.err && !sheet && !o.quiet) {
      const qr::RenderResult& v = r.value;
      std::string note;
      // Samples over full scale make the peak positive in dB: 1.1 prints as +0.83. The word
      // "clipped" is left out only for float output that was not limited, where such samples can
      // be stored as they are.
      if (v.inputOvers) {
        note += tessel::Sprintf("; input peak %s dBFS, %d samples beyond full scale%s",
                                tessel::Sprintf("%+.2f", 20 * std::log10(v.inputPeak)),
                                v.inputOvers, v.format.isFloat && !v.limited ? "" : " clipped");
      }
      if (v.clipped) note += tessel::Sprintf(" (%d beyond the range, clipped)", v.clipped);
      if (v.offGrid) note += tessel::Sprintf(", %d samples off the %d-bit grid", v.offGrid, bits);
      line.Print(stdout,
                 tessel::Sprintf(
                     "%s -> %s: %d samples (%d frames x %d ch, %d Hz), %s, %s "
                     "dither, %s, peak %s, %d at the word's extremes%s",
                     job.input, job.output.empty() ? "(not written)" : job.output,
                     v.frames * v.channels, v.frames, v.channels, v.sampleRate,
                     job.output.empty() ? tessel::Sprintf("%d-bit", bits) : v.format.Describe(),
                     v.dither, v.shaper, dbfs(v.peak), v.extremes, note));
    }
    (sheet ? sheetResults[i - jobs.size()] : results[i]) = std::move(r);
  });
  // Ends the drawing thread and clears the bar, so the code below can print directly.
  line.Finish();

  const std::string className = cls.value->name;
  if (!o.spectrum.empty()) {
    std::vector<qr::Curve> curves;
    double rate = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
      // --spectrum was limited to one input above, so there is one job and at most one curve. That
      // also makes results[0] the right one to read further down.
      if (results[i].err || !results[i].value.spectrum) continue;
      if (rate == 0) rate = results[i].value.sampleRate;
      if (results[i].value.sampleRate != rate) continue;
      curves.push_back({baseName(jobs[i].input), *results[i].value.spectrum});
    }
    if (curves.empty()) {
      fail(o.spectrum + ": no render to plot");
      ++failures;
    } else if (Error err = measurable(o.inputs[0], results[0].value)) {
      fail(o.spectrum + ": " + err.Text());
      ++failures;
    } else {
      const std::string dither = results[0].err ? "" : results[0].value.dither;
      const std::string title =
          tessel::Sprintf("%s, %s: %d-bit, %s dither", className, shaper, bits, dither);
      if (Error err = qr::PlotSpectrum(o.spectrum, o.force, title, curves,
                                       qr::FlatRectangularDb(bits, rate), range.value)) {
        fail(err.Text());
        ++failures;
      } else if (!o.quiet) {
        std::printf("spectrum -> %s\n", o.spectrum.c_str());
      }
    }
  }
  if (!o.sheet.empty()) {
    std::vector<qr::Panel> panels;
    double rate = 0;
    std::string dither;
    for (size_t i = 0; i < sheetJobs.size(); ++i) {
      if (sheetResults[i].err || !sheetResults[i].value.spectrum) continue;
      rate = sheetResults[i].value.sampleRate;
      dither = sheetResults[i].value.dither;
      panels.push_back({sheetTitles[i], *sheetResults[i].value.spectrum});
    }
    // A sheet is all or nothing: one missing panel fails it. Past this test sheetResults[0] is
    // known to be a success.
    if (panels.size() != sheetJobs.size()) {
      fail(o.sheet + ": a render for the sheet failed");
      ++failures;
    } else if (Error err = measurable(o.inputs[0], sheetResults[0].value)) {
      fail(o.sheet + ": " + err.Text());
      ++failures;
    } else {
      // Told apart by the titles given above: corners start with "shelf at", shapers with their
      // number. Rewording those titles means changing this test.
      const bool shelf = sheetTitles[0].rfind("shelf", 0) == 0;
      const std::string title = tessel::Sprintf(
          shelf ? "%s: the noise the shelf adds at each corner" : "%s: the noise each shaper adds",
          className);
      const std::string subtitle =
          tessel::Sprintf("%s at %d Hz, %d-bit, %s dither; output minus input, Welch-averaged",
                          baseName(o.inputs[0]), static_cast<int>(rate), bits, dither);
      if (Error err = qr::PlotSheet(o.sheet, o.force, title, subtitle, panels,
                                    qr::FlatRectangularDb(bits, rate), range.value, 4)) {
        fail(err.Text());
        ++failures;
      } else if (!o.quiet) {
        std::printf("sheet -> %s (%d panels)\n", o.sheet.c_str(), static_cast<int>(panels.size()));
      }
    }
  }
  if (!o.spectrum.empty() || !o.sheet.empty()) qr::ReleasePlotCaches();
  // The closing total covers the inputs' own renders. Sheet and plot failures have printed their
  // own message and still set the exit code through failures.
  if (failedFiles && jobs.size() > 1) {
    fail(tessel::Sprintf("%d of %d files failed", failedFiles.load(),
                         static_cast<int>(jobs.size())));
  }
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // CLI11 writes into these fields while parsing, so the object comes before the options bound to
  // it.
  options o;
  CLI::App app{
      "quillon-render: dither audio files through the Quillon VST3 module.\n"
      "Each file is read, processed in blocks by an instance of the chosen class at the file's\n"
      "sample rate, and written as PCM words of the chosen bit depth (exactly the words the\n"
      "quantizer chose) or as 32-bit float. Several files render at once, one instance each.",
      "quillon-render"};
  app.add_option("inputs", o.inputs, "Input audio files (anything libsndfile reads)");
  app.add_option("-o,--output", o.output, "Output file (one input)");
  app.add_option("-d,--output-dir", o.outputDir, "Folder for the outputs, named as the inputs");
  app.add_option("-c,--class", o.className,
                 "\"Quillon\" (or default, shelf), \"Quillon (IIR Win32)\" (iir), "
                 "\"Quillon (FIR)\" (fir)")
      ->capture_default_str()
      ->take_last();
  app.add_option("-m,--module", o.module, "The Quillon.vst3 bundle or its .so")
      ->default_str(qr::DefaultModulePath())
      ->take_last();
  // One value per --set. Since the target is a list, the option could otherwise also take the
  // input files that follow it: "--set Limit=Off in.wav".
  app.add_option("-s,--set", o.sets,
                 "NAME=VALUE: a parameter by name or id; a number, or a list entry's name "
                 "(e.g. 'Bit Depth=24', 'Noiseshaper Type=Sony', Limit=Off)")
      ->allow_extra_args(false);
  app.add_option("-p,--program", o.program, "A factory program by name (applied before --set)");
  app.add_flag("--float", o.isFloat, "Write 32-bit float instead of PCM words");
  app.add_option("-t,--type", o.type, "Output file type: wav, flac or aiff (default: by name)");
  app.add_option("-j,--jobs", o.jobs, "Files rendered at once (default: one per core)")
      ->check(CLI::Range(1, 256));
  app.add_flag("-f,--force", o.force, "Replace existing output files");
  app.add_flag("-l,--list", o.list, "List the class's parameters and exit");
  app.add_option("--spectrum", o.spectrum, "Plot the added noise's spectrum into FILE.png");
  app.add_option("--sheet", o.sheet,
                 "Plot every FIR shaper (or the shelf at several corners) into FILE.png");
  app.add_option("--block", o.block, "Samples per process call")
      ->check(CLI::Range(1, 65536))
      ->capture_default_str();
  app.add_flag("-q,--quiet", o.quiet, "No summary lines and no progress bar");
  // The range starts at 1, which keeps 0 free to mean not given.
  app.add_option("-b,--bits", o.bits, "The word length: -s 'Bit Depth=BITS', after the -s settings")
      ->check(CLI::Range(1, 32));
  app.add_flag("--dry-run", o.dryRun,
               "Print the class, the resolved settings and the outputs; render nothing");
  app.add_flag("--allow-truncated", o.allowTruncated,
               "Render a file that holds fewer frames than its header declares (with a warning)");
  app.add_option("--range", o.range,
                 "LOW,HIGH: the plots' level axis in dB re full scale² per Hz (default -200,-80)");
  app.set_version_flag("-V,--version", "quillon-render " QUILLON_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the help, the version or the error and returns 0 for the first two. Every other
    // code becomes 2, the same as run gives for a usage mistake.
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  // Comes before run, so the handlers are in place before any thread starts or any output is
  // written.
  qr::InstallCleanupOnSignals();
  return run(o);
}
