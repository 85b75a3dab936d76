// libsndfile readers and writers, temporary names, and the clean-up of temporaries on signals.
#include "audio_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/format.h"

namespace quillon::render {

using tessel::Error;
using tessel::Errorf;

namespace {

// Temporary files being written, for the signal handler. Fixed storage: the handler may only
// read memory that never moves or goes away.
constexpr int kSlots = 256;
constexpr size_t kPathMax = 4096;
char slotPaths[kSlots][kPathMax];
std::atomic<bool> slotUsed[kSlots];
std::atomic<bool> slotTaken[kSlots];

int registerTemp(const std::string& path) {
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (slotTaken[i].compare_exchange_strong(expected, true)) {
      std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
      slotUsed[i].store(true, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void unregisterTemp(int slot) {
  if (slot < 0) return;
  slotUsed[slot].store(false, std::memory_order_release);
  slotTaken[slot].store(false, std::memory_order_release);
}

void onSignal(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (slotUsed[i].load(std::memory_order_acquire)) unlink(slotPaths[i]);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

mode_t fileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A hidden temporary file beside `path`: ".NAME.XXXXXX" in the same folder, so the final rename
// stays within one file system.
tessel::Result<int> makeTemp(const std::string& path, std::string* temp) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = dir + "." + base + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  const int fd = mkstemp(buf.data());
  if (fd < 0) return {-1, Errorf("cannot write %s: %s", path, std::strerror(errno))};
  fchmod(fd, fileMode());
  *temp = buf.data();
  return {fd, {}};
}

// Renames the finished temporary file to its path; without force, never over an existing file.
Error finish(const std::string& temp, const std::string& path, bool force) {
  if (force) {
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      return Errorf("cannot write %s: %s", path, std::strerror(errno));
    }
    return {};
  }
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return Errorf("%s exists (use --force to replace it)", path);
  if (errno != EINVAL && errno != ENOSYS) {
    return Errorf("cannot write %s: %s", path, std::strerror(errno));
  }
  // A file system without no-replace renames: a hard link refuses to replace as well.
  if (link(temp.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) return Errorf("%s exists (use --force to replace it)", path);
    return Errorf("cannot write %s: %s", path, std::strerror(errno));
  }
  unlink(temp.c_str());
  return {};
}

std::string lowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace

tessel::Result<Container> ParseContainer(const std::string& name) {
  std::string n = name;
  for (char& c : n) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (n == "wav" || n == "wave") return {Container::Wav, {}};
  if (n == "flac") return {Container::Flac, {}};
  if (n == "aiff" || n == "aif") return {Container::Aiff, {}};
  return {Container::Wav, Errorf("unknown file type %q (wav, flac or aiff)", name)};
}

bool ContainerOfPath(const std::string& path, Container* out) {
  const std::string ext = lowerExtension(path);
  if (ext == "wav" || ext == "wave") {
    *out = Container::Wav;
  } else if (ext == "flac") {
    *out = Container::Flac;
  } else if (ext == "aif" || ext == "aiff" || ext == "aifc") {
    *out = Container::Aiff;
  } else {
    return false;
  }
  return true;
}

const char* ContainerName(Container c) {
  switch (c) {
    case Container::Wav:
      return "WAV";
    case Container::Flac:
      return "FLAC";
    case Container::Aiff:
      return "AIFF";
  }
  return "?";
}

const char* ContainerExtension(Container c) {
  switch (c) {
    case Container::Wav:
      return "wav";
    case Container::Flac:
      return "flac";
    case Container::Aiff:
      return "aiff";
  }
  return "wav";
}

int OutputFormat::SlotBits() const {
  if (isFloat) return 32;
  if (bits <= 8) return 8;
  if (bits <= 16) return 16;
  if (bits <= 24) return 24;
  return 32;
}

std::string OutputFormat::Describe() const {
  if (isFloat) return tessel::Sprintf("32-bit float %s", ContainerName(container));
  if (SlotBits() != bits) {
    return tessel::Sprintf("%d-bit PCM in %d bits %s", bits, SlotBits(), ContainerName(container));
  }
  return tessel::Sprintf("%d-bit PCM %s", bits, ContainerName(container));
}

namespace {

int sndfileFormat(const OutputFormat& f) {
  int major = SF_FORMAT_WAV;
  if (f.container == Container::Flac) major = SF_FORMAT_FLAC;
  if (f.container == Container::Aiff) major = SF_FORMAT_AIFF;
  int sub = SF_FORMAT_FLOAT;
  if (!f.isFloat) {
    switch (f.SlotBits()) {
      case 8:
        sub = f.container == Container::Wav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        break;
      case 16:
        sub = SF_FORMAT_PCM_16;
        break;
      case 24:
        sub = SF_FORMAT_PCM_24;
        break;
      default:
        sub = SF_FORMAT_PCM_32;
        break;
    }
  }
  return major | sub;
}

}  // namespace

Error OutputFormat::Check(int channels, int sampleRate) const {
  if (container == Container::Flac && isFloat) {
    return tessel::NewError("FLAC holds no float samples: write WAV or AIFF for --float");
  }
  if (container == Container::Flac && bits > 24) {
    return Errorf("FLAC holds at most 24-bit words, not %d: write WAV or AIFF", bits);
  }
  if (container == Container::Flac && sampleRate > 655350) {
    return Errorf("FLAC holds no sample rate of %d Hz", sampleRate);
  }
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = sampleRate;
  info.format = sndfileFormat(*this);
  if (!sf_format_check(&info)) return Errorf("libsndfile cannot write %s", Describe());
  return {};
}

tessel::Result<AudioReader> AudioReader::Open(const std::string& path) {
  AudioReader r;
  r.path_ = path;
  r.file_ = sf_open(path.c_str(), SFM_READ, &r.info_);
  if (!r.file_) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      return {AudioReader(), Errorf("cannot read %s: %s", path, std::strerror(errno))};
    }
    if (S_ISDIR(st.st_mode)) return {AudioReader(), Errorf("cannot read %s: a folder", path)};
    return {AudioReader(), Errorf("cannot read %s: %s", path, sf_strerror(nullptr))};
  }
  if (r.info_.channels < 1 || r.info_.channels > 2) {
    const int ch = r.info_.channels;
    return {AudioReader(),
            Errorf("%s has %d channels: Quillon processes mono or stereo files", path, ch)};
  }
  if (r.info_.samplerate <= 0) {
    return {AudioReader(), Errorf("%s has no valid sample rate", path)};
  }
  return {std::move(r), {}};
}

AudioReader::AudioReader(AudioReader&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)), info_(o.info_), path_(std::move(o.path_)) {}

AudioReader& AudioReader::operator=(AudioReader&& o) noexcept {
  if (this != &o) {
    if (file_) sf_close(file_);
    file_ = std::exchange(o.file_, nullptr);
    info_ = o.info_;
    path_ = std::move(o.path_);
  }
  return *this;
}

AudioReader::~AudioReader() {
  if (file_) sf_close(file_);
}

int64_t AudioReader::Frames() const {
  return info_.frames == SF_COUNT_MAX ? -1 : info_.frames;
}

int64_t AudioReader::Read(float* interleaved, int64_t frames, Error* err) {
  const sf_count_t n = sf_readf_float(file_, interleaved, frames);
  if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
    *err = Errorf("cannot read %s: %s", path_, sf_strerror(file_));
    return -1;
  }
  return n;
}

tessel::Result<AudioWriter> AudioWriter::Create(const std::string& path, const OutputFormat& format,
                                                int channels, int sampleRate, bool force) {
  if (Error err = format.Check(channels, sampleRate)) {
    return {AudioWriter(), Errorf("%s: %w", path, err)};
  }
  if (!force && PathExists(path)) {
    return {AudioWriter(), Errorf("%s exists (use --force to replace it)", path)};
  }
  AudioWriter w;
  w.path_ = path;
  w.force_ = force;
  auto fd = makeTemp(path, &w.temp_);
  if (fd.err) return {AudioWriter(), fd.err};
  w.slot_ = registerTemp(w.temp_);
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = sampleRate;
  info.format = sndfileFormat(format);
  w.file_ = sf_open_fd(fd.value, SFM_WRITE, &info, SF_TRUE);
  if (!w.file_) {
    close(fd.value);
    return {AudioWriter(), Errorf("cannot write %s: %s", path, sf_strerror(nullptr))};
  }
  // Words go out exactly as given: no clipping or scaling stage in between.
  sf_command(w.file_, SFC_SET_CLIPPING, nullptr, SF_FALSE);
  sf_command(w.file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  return {std::move(w), {}};
}

AudioWriter::AudioWriter(AudioWriter&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)),
      path_(std::move(o.path_)),
      temp_(std::move(o.temp_)),
      slot_(std::exchange(o.slot_, -1)),
      force_(o.force_) {
  o.temp_.clear();
}

AudioWriter& AudioWriter::operator=(AudioWriter&& o) noexcept {
  if (this != &o) {
    discard();
    file_ = std::exchange(o.file_, nullptr);
    path_ = std::move(o.path_);
    temp_ = std::move(o.temp_);
    o.temp_.clear();
    slot_ = std::exchange(o.slot_, -1);
    force_ = o.force_;
  }
  return *this;
}

AudioWriter::~AudioWriter() {
  discard();
}

void AudioWriter::discard() {
  if (file_) sf_close(file_);
  file_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  unregisterTemp(slot_);
  slot_ = -1;
}

Error AudioWriter::WriteInt(const int32_t* interleaved, int64_t frames) {
  if (sf_writef_int(file_, interleaved, frames) != frames) {
    return Errorf("cannot write %s: %s", path_, sf_strerror(file_));
  }
  return {};
}

Error AudioWriter::WriteFloat(const float* interleaved, int64_t frames) {
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    return Errorf("cannot write %s: %s", path_, sf_strerror(file_));
  }
  return {};
}

Error AudioWriter::Commit() {
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0) {
    discard();
    return Errorf("cannot write %s: %s", path_, sf_error_number(closed));
  }
  Error err = finish(temp_, path_, force_);
  if (err) {
    discard();
    return err;
  }
  temp_.clear();
  unregisterTemp(slot_);
  slot_ = -1;
  return {};
}

Error WriteReplacing(const std::string& path, bool force,
                     Error (*write)(const std::string& temp, void* context), void* context) {
  if (!force && PathExists(path)) return Errorf("%s exists (use --force to replace it)", path);
  std::string temp;
  auto fd = makeTemp(path, &temp);
  if (fd.err) return fd.err;
  close(fd.value);
  const int slot = registerTemp(temp);
  Error err = write(temp, context);
  if (!err) err = finish(temp, path, force);
  if (err) unlink(temp.c_str());
  unregisterTemp(slot);
  return err;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void InstallCleanupOnSignals() {
  fileMode();
  struct sigaction sa {};
  sa.sa_handler = &onSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &sa, nullptr);
}

}  // namespace quillon::render
