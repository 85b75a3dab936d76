// libsndfile readers and writers, temporary names, and the clean-up of temporaries on signals.
#include "audio_file.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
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
// Includes the terminating zero, so the longest path a slot takes is 4095 bytes.
constexpr size_t kPathMax = 4096;
char slotPaths[kSlots][kPathMax];
// Tells the signal handler that the slot's path is complete and names a file to delete.
std::atomic<bool> slotUsed[kSlots];
// Tells other threads that the slot is claimed. It is set before the path is copied and cleared
// last, so it covers the whole time slotUsed is set.
std::atomic<bool> slotTaken[kSlots];

// Claims the first free slot and returns its index, or -1 when the path is too long or all 256
// slots are taken. A caller goes on with -1: its file is then merely not deleted on a signal.
int registerTemp(const std::string& path) {
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    // The exchange lets just one thread win a slot, so the copy below has a single writer.
    if (slotTaken[i].compare_exchange_strong(expected, true)) {
      std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
      // The release store comes after the copy and pairs with the acquire load in onSignal: a
      // handler that sees true also sees the whole path.
      slotUsed[i].store(true, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

// Takes -1 as nothing to do. slotUsed is cleared before slotTaken: the other way round, a new
// owner could be copying its path while the handler still believed the slot was valid.
void unregisterTemp(int slot) {
  if (slot < 0) return;
  slotUsed[slot].store(false, std::memory_order_release);
  slotTaken[slot].store(false, std::memory_order_release);
}

// Runs in signal context, so it keeps to atomics, fixed memory and calls allowed there, with no
// allocation or locks.
void onSignal(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (slotUsed[i].load(std::memory_order_acquire)) unlink(slotPaths[i]);
  }
  // With the default action restored, the raised signal ends the process as if it had never been
  // caught, so a parent sees the true cause of death. The signal is blocked while its handler runs
  // and takes effect on return.
  signal(sig, SIG_DFL);
  raise(sig);
}

// The permissions an ordinary newly created file would get; a umask of 022 gives 0644. The mask
// can only be read by setting it, so it is swapped out and back once and the result kept.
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
  // mkstemp overwrites the six X characters in place, so it needs a writable, zero-terminated
  // buffer. For "out/a.wav" the pattern is "out/.a.wav.XXXXXX".
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  const int fd = mkstemp(buf.data());
  if (fd < 0) return {-1, Errorf("cannot write %s: %s", path, std::strerror(errno))};
  // mkstemp creates the file readable by its owner alone, and the rename would carry that over to
  // the finished file.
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
  // The kernel checks and renames in one step, so a file that appeared since the caller's
  // PathExists test is still not replaced.
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return Errorf("%s exists (use --force to replace it)", path);
  // EINVAL means that the file system lacks the flag, ENOSYS that the kernel lacks the call. Both
  // fall through to the hard link; other errors are final.
  if (errno != EINVAL && errno != ENOSYS) {
    return Errorf("cannot write %s: %s", path, std::strerror(errno));
  }
  // A file system without no-replace renames: a hard link refuses to replace as well.
  if (link(temp.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) return Errorf("%s exists (use --force to replace it)", path);
    return Errorf("cannot write %s: %s", path, std::strerror(errno));
  }
  // The link gave the file its second name, so only the temporary one is removed.
  unlink(temp.c_str());
  return {};
}

// Whether the file starts as a FLAC stream does.
bool isFlac(const std::string& path) {
  char magic[4] = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // pread of fewer than four bytes, as from an empty file, counts as not FLAC.
  const bool flac = pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, "fLaC", 4) == 0;
  close(fd);
  return flac;
}

// The tags of `wanted` that the written file does not give back (libsndfile drops what a
// container cannot hold without a word; it appends its own name to SOFTWARE).
void keptTags(const std::string& file, const Tags& wanted, std::vector<std::string>* dropped) {
  if (wanted.texts.empty()) return;
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  if (!f) return;
  for (const Tags::Text& t : wanted.texts) {
    const char* got = sf_get_string(f, t.type);
    // Compares only the first value.size() characters, so a SOFTWARE text with something appended
    // still counts as kept.
    if (!got || std::strncmp(got, t.value.c_str(), t.value.size()) != 0) {
      dropped->push_back(TagName(t.type));
    }
  }
  sf_close(f);
}

// Writes a WAVE_FORMAT_EXTENSIBLE file's valid bits per sample (libsndfile always gives the
// slot's): the 16-bit field 18 bytes into its "fmt " chunk.
Error setValidBits(const std::string& temp, const std::string& path, int bits) {
  const int fd = open(temp.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return Errorf("cannot write %s: %s", path, std::strerror(errno));
  // Eight bytes of chunk header and the first 20 of its body, which reach just past the field at
  // body offset 18.
  unsigned char chunk[8 + 20];
  // The chunks start after "RIFF", the file size and "WAVE", 4 bytes each.
  off_t at = 12;
  // This error stands unless the loop finds a suitable "fmt " chunk, so running out of chunks
  // needs no case of its own.
  Error err = Errorf("cannot write %s: no WAVE_FORMAT_EXTENSIBLE header", path);
  for (int n = 0; n < 16 && pread(fd, chunk, sizeof chunk, at) == sizeof chunk; ++n) {
    const uint32_t size = uint32_t{chunk[4]} | uint32_t{chunk[5]} << 8 | uint32_t{chunk[6]} << 16 |
                          uint32_t{chunk[7]} << 24;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The format tag 0xFFFE is stored low byte first, and an extensible "fmt " body has at least
      // 40 bytes.
      const bool ext = size >= 40 && chunk[8] == 0xFE && chunk[9] == 0xFF;
      const unsigned char valid[2] = {static_cast<unsigned char>(bits), 0};
      // With "fmt " as the first chunk, at is 12 and the two bytes go to offset 38.
      if (ext && pwrite(fd, valid, 2, at + 8 + 18) == 2) err = {};
      if (ext && err) err = Errorf("cannot write %s: %s", path, std::strerror(errno));
      break;
    }
    // RIFF chunks are padded to an even length that the size leaves out: a body of 17 bytes moves
    // on by 8 + 17 + 1 = 26.
    at += 8 + static_cast<off_t>(size) + (size & 1);
  }
  if (close(fd) != 0 && !err) err = Errorf("cannot write %s: %s", path, std::strerror(errno));
  return err;
}

// Gives the extension without its dot, in ASCII lower case whatever the locale. A dot in a folder
// name does not count: "a.b/file" gives an empty string.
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

// Ignores ASCII case. On an unknown name the Wav in the result is only a filler beside the error.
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

// Leaves *out untouched when it returns false, so a caller can preset a default. It also takes
// "aifc", which ParseContainer does not.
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

// True for integer FLAC of up to 24 bits in a word length that SndfileFlacBits turns down. Create
// then writes through FlacWriter instead of libsndfile.
bool OutputFormat::NativeFlac() const {
  return container == Container::Flac && !isFloat && bits <= 24 && !SndfileFlacBits(bits);
}

// The bits a sample takes up in the file. A 20-bit WAV uses 24-bit slots and a 12-bit one 16-bit
// slots, while native FLAC stores the word at its own length.
int OutputFormat::SlotBits() const {
  if (isFloat) return 32;
  // FLAC's shortest word is 4 bits.
  if (NativeFlac()) return std::max(bits, 4);
  if (bits <= 8) return 8;
  if (bits <= 16) return 16;
  if (bits <= 24) return 24;
  return 32;
}

// Names both lengths when they differ: 20 bits in WAV reads "20-bit PCM in 24 bits WAV".
std::string OutputFormat::Describe() const {
  if (isFloat) return tessel::Sprintf("32-bit float %s", ContainerName(container));
  if (SlotBits() != bits) {
    return tessel::Sprintf("%d-bit PCM in %d bits %s", bits, SlotBits(), ContainerName(container));
  }
  return tessel::Sprintf("%d-bit PCM %s", bits, ContainerName(container));
}

namespace {

// A WAV file whose words are shorter than their slots says so in WAVE_FORMAT_EXTENSIBLE.
bool extensible(const OutputFormat& f) {
  return f.container == Container::Wav && !f.isFloat && f.bits != f.SlotBits();
}

int sndfileFormat(const OutputFormat& f) {
  // extensible holds for WAV alone, so the two lines below can replace this choice for the other
  // containers.
  int major = extensible(f) ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
  if (f.container == Container::Flac) major = SF_FORMAT_FLAC;
  if (f.container == Container::Aiff) major = SF_FORMAT_AIFF;
  int sub = SF_FORMAT_FLOAT;
  if (!f.isFloat) {
    switch (f.SlotBits()) {
      case 8:
        // WAV stores 8-bit samples unsigned, the other containers signed.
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

// Serves both directions: TagName looks a type up here, and AudioReader::Open asks a file for each
// type listed. A type that is not here is not read from libsndfile.
constexpr struct {
  int type;
  const char* name;
} kTagNames[] = {
    {SF_STR_TITLE, "TITLE"},   {SF_STR_COPYRIGHT, "COPYRIGHT"}, {SF_STR_SOFTWARE, "SOFTWARE"},
    {SF_STR_ARTIST, "ARTIST"}, {SF_STR_COMMENT, "COMMENT"},     {SF_STR_DATE, "DATE"},
    {SF_STR_ALBUM, "ALBUM"},   {SF_STR_LICENSE, "LICENSE"},     {SF_STR_TRACKNUMBER, "TRACKNUMBER"},
    {SF_STR_GENRE, "GENRE"},
};

// RIFF numbers have the low byte first. Each byte is widened before the shift, since a plain int
// would overflow into its sign for bytes of 0x80 and up.
uint32_t le32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// AIFF numbers have the high byte first.
uint32_t be32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The frames a regular WAV or AIFF file's header declares, read from the header itself:
// libsndfile shortens its count to what the file holds. -1 when unknown (a stream's placeholder
// length, another container, an unreadable header).
int64_t headerFrames(const std::string& path, const SF_INFO& info) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
  if (!wav && major != SF_FORMAT_AIFF) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  int64_t frames = -1;
  unsigned char head[12];
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, head, 12, 0) == 12) {
    uint32_t blockAlign = 0;
    off_t at = 12;
    // Eight bytes of header and 18 of body, enough for the block align at body offset 12 and the
    // AIFF frame count at body offset 2.
    unsigned char chunk[26];
    // Chunks are walked up to the audio, never past the file.
    for (int n = 0; n < 64 && at + 8 <= st.st_size; ++n) {
      const ssize_t got = pread(fd, chunk, sizeof chunk, at);
      if (got < 8) break;
      const uint32_t size = wav ? le32(chunk + 4) : be32(chunk + 4);
      if (wav && std::memcmp(chunk, "fmt ", 4) == 0 && got >= 22) {
        // Needs chunk bytes 20 and 21, hence the test for at least 22 bytes read.
        blockAlign = uint32_t{chunk[8 + 12]} | uint32_t{chunk[8 + 13]} << 8;
      } else if (wav && std::memcmp(chunk, "data", 4) == 0) {
        // With 16-bit stereo the block align is 4, so a data size of 400 declares 100 frames.
        // Sizes 0 and 0xFFFFFFFF are placeholders, and a data chunk with no "fmt " before it has
        // no block align: all leave -1.
        if (blockAlign > 0 && size != 0 && size != 0xFFFFFFFF) frames = size / blockAlign;
        break;
      } else if (!wav && std::memcmp(chunk, "COMM", 4) == 0 && got >= 14) {
        // The frame count follows the 2-byte channel count, so it ends at byte 14 of the chunk.
        frames = be32(chunk + 10);
        break;
      }
      // Both RIFF and AIFF pad odd chunks with one byte that the size leaves out.
      at += 8 + static_cast<off_t>(size) + (size & 1);
    }
  }
  close(fd);
  return frames;
}

}  // namespace

const char* TagName(int type) {
  for (const auto& t : kTagNames) {
    if (t.type == type) return t.name;
  }
  return "?";
}

// Create calls this before it makes any file. The FLAC limits come first because they apply to
// both FLAC writers and give clearer messages than libsndfile's refusal.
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
  // Must come before sndfileFormat, which has no subtype for these lengths: a slot of 12 bits
  // would fall to its 32-bit default.
  if (NativeFlac()) return {};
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
  // The whole file is asked for at once, so that the disk reads ahead of the render (a render
  // on one thread would otherwise wait for each block in turn).
  if (const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
    struct stat st {};
    r.regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (r.regular_) posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    close(fd);
  }
  r.file_ = sf_open(path.c_str(), SFM_READ, &r.info_);
  if (!r.file_ && isFlac(path)) {
    // FLAC of 12 or 20 bits, say: libFLAC reads what libsndfile does not.
    auto flac = FlacReader::Open(path);
    if (!flac.err) {
      r.flac_ = std::move(flac.value);
      r.info_.channels = r.flac_->Channels();
      r.info_.samplerate = r.flac_->SampleRate();
      r.info_.format = SF_FORMAT_FLAC;
      // An unknown length is kept as SF_COUNT_MAX, which Frames turns back into -1.
      r.info_.frames = r.flac_->Frames() < 0 ? SF_COUNT_MAX : r.flac_->Frames();
      r.tags_ = r.flac_->FileTags();
    }
  }
  if (!r.file_ && !r.flac_) {
    struct stat st {};
    // Picks the most telling message: the system's error for a path that cannot be examined, a
    // plain word for a folder, and libsndfile's last error for the rest.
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
  // The steps below need file_, which is null for a file read through FlacReader; its tags were
  // taken above.
  if (r.flac_) return {std::move(r), {}};
  r.declared_ = headerFrames(path, r.info_);
  for (const auto& t : kTagNames) {
    const char* value = sf_get_string(r.file_, t.type);
    if (value && *value) r.tags_.texts.push_back({t.type, value});
  }
  SF_BROADCAST_INFO_VAR(16384) bext{};
  if (sf_command(r.file_, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE) {
    // Only as long as its coding history: libsndfile refuses to write a longer record.
    const size_t used = offsetof(SF_BROADCAST_INFO, coding_history) +
                        std::min<size_t>(bext.coding_history_size, sizeof bext.coding_history);
    const char* bytes = reinterpret_cast<const char*>(&bext);
    // At least the whole fixed structure is kept, even when the coding history is shorter than the
    // array in it.
    r.tags_.broadcast.assign(bytes, bytes + std::max(used, sizeof(SF_BROADCAST_INFO)));
  }
  return {std::move(r), {}};
}

// Taking the handle out of the source leaves one owner, so it is closed once.
AudioReader::AudioReader(AudioReader&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)),
      flac_(std::move(o.flac_)),
      info_(o.info_),
      declared_(o.declared_),
      regular_(o.regular_),
      path_(std::move(o.path_)),
      tags_(std::move(o.tags_)) {}

// Closes the reader's own file before taking over the other's; the self test keeps it from closing
// the handle it is about to keep.
AudioReader& AudioReader::operator=(AudioReader&& o) noexcept {
  if (this != &o) {
    if (file_) sf_close(file_);
    file_ = std::exchange(o.file_, nullptr);
    flac_ = std::move(o.flac_);
    info_ = o.info_;
    declared_ = o.declared_;
    regular_ = o.regular_;
    path_ = std::move(o.path_);
    tags_ = std::move(o.tags_);
  }
  return *this;
}

AudioReader::~AudioReader() {
  if (file_) sf_close(file_);
}

int64_t AudioReader::Frames() const {
  // A stream's writer cannot know the length when it writes the header: its count means nothing.
  if (!regular_) return -1;
  // The header's count goes before libsndfile's: if it declares 1000 frames and the file holds
  // 600, this returns 1000, which lets a caller notice a short file.
  if (declared_ >= 0) return declared_;
  return info_.frames == SF_COUNT_MAX ? -1 : info_.frames;
}

// Returns fewer frames than asked for at the end of the file, and -1 with *err set on a read
// error. libsndfile's error state tells the two apart.
int64_t AudioReader::Read(float* interleaved, int64_t frames, Error* err) {
  if (flac_) return flac_->Read(interleaved, frames, err);
  const sf_count_t n = sf_readf_float(file_, interleaved, frames);
  if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
    *err = Errorf("cannot read %s: %s", path_, sf_strerror(file_));
    return -1;
  }
  return n;
}

// Opens a temporary file beside path; nothing appears under path itself until Commit.
tessel::Result<AudioWriter> AudioWriter::Create(const std::string& path, const OutputFormat& format,
                                                int channels, int sampleRate, bool force,
                                                const Tags* tags) {
  if (Error err = format.Check(channels, sampleRate)) {
    return {AudioWriter(), Errorf("%s: %w", path, err)};
  }
  // An early answer, before a render is spent on it. The check that decides is the rename in
  // finish.
  if (!force && PathExists(path)) {
    return {AudioWriter(), Errorf("%s exists (use --force to replace it)", path)};
  }
  AudioWriter w;
  w.path_ = path;
  w.force_ = force;
  // The name goes straight into w, so each later error return destroys w and thereby deletes the
  // temporary file.
  auto fd = makeTemp(path, &w.temp_);
  if (fd.err) return {AudioWriter(), fd.err};
  w.slot_ = registerTemp(w.temp_);
  if (format.NativeFlac()) {
    auto flac = FlacWriter::Open(fd.value, path, channels, sampleRate, format.SlotBits(), tags);
    if (flac.err) return {AudioWriter(), flac.err};
    w.flac_ = std::move(flac.value);
    return {std::move(w), {}};
  }
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = sampleRate;
  info.format = sndfileFormat(format);
  // SF_TRUE hands the descriptor over: sf_close will close it as well.
  w.file_ = sf_open_fd(fd.value, SFM_WRITE, &info, SF_TRUE);
  if (!w.file_) {
    close(fd.value);
    return {AudioWriter(), Errorf("cannot write %s: %s", path, sf_strerror(nullptr))};
  }
  // Words go out exactly as given: no clipping or scaling stage in between.
  sf_command(w.file_, SFC_SET_CLIPPING, nullptr, SF_FALSE);
  sf_command(w.file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  // The word length is noted for Commit, which patches the header once the file is closed.
  if (extensible(format)) w.validBits_ = format.bits;
  // Goes by the slot, not the word, so a 12-bit WAV takes the 16-bit path of WriteInt too.
  w.shorts_ = !format.isFloat && format.SlotBits() == 16;
  w.channels_ = channels;
  // Tags go in before the first samples: FLAC writes its comments with the header.
  if (tags) {
    w.tags_ = *tags;
    // The broadcast chunk first: libsndfile takes it only before anything else is written.
    if (!tags->broadcast.empty() &&
        sf_command(w.file_, SFC_SET_BROADCAST_INFO, const_cast<char*>(tags->broadcast.data()),
                   static_cast<int>(tags->broadcast.size())) != SF_TRUE) {
      w.dropped_.push_back("broadcast chunk (bext)");
    }
    // Results are not looked at here, because libsndfile may drop a text silently; Commit reads
    // the file back through keptTags.
    for (const Tags::Text& t : tags->texts) sf_set_string(w.file_, t.type, t.value.c_str());
  }
  return {std::move(w), {}};
}

// The source must give up its handle, slot and temporary name, or its destructor would delete the
// file the new writer is still filling. temp_ is cleared explicitly because a moved-from string
// has unspecified contents.
AudioWriter::AudioWriter(AudioWriter&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)),
      flac_(std::move(o.flac_)),
      tags_(std::move(o.tags_)),
      dropped_(std::move(o.dropped_)),
      path_(std::move(o.path_)),
      temp_(std::move(o.temp_)),
      slot_(std::exchange(o.slot_, -1)),
      force_(o.force_),
      validBits_(o.validBits_),
      shorts_(o.shorts_),
      channels_(o.channels_),
      short_(std::move(o.short_)) {
  o.temp_.clear();
}

AudioWriter& AudioWriter::operator=(AudioWriter&& o) noexcept {
  if (this != &o) {
    // Assigning over an uncommitted writer abandons its file.
    discard();
    file_ = std::exchange(o.file_, nullptr);
    flac_ = std::move(o.flac_);
    tags_ = std::move(o.tags_);
    dropped_ = std::move(o.dropped_);
    path_ = std::move(o.path_);
    temp_ = std::move(o.temp_);
    o.temp_.clear();
    slot_ = std::exchange(o.slot_, -1);
    force_ = o.force_;
    validBits_ = o.validBits_;
    shorts_ = o.shorts_;
    channels_ = o.channels_;
    short_ = std::move(o.short_);
  }
  return *this;
}

// A writer destroyed without a successful Commit leaves no temporary file behind. After one there
// is nothing left to discard.
AudioWriter::~AudioWriter() {
  discard();
}

// Can be called repeatedly, since each member is reset once dealt with. path_ is kept, as Commit
// still needs it for its messages.
void AudioWriter::discard() {
  if (file_) sf_close(file_);
  file_ = nullptr;
  flac_.reset();
  // Deleted before the slot is given back: a signal between the two steps then still finds the
  // file registered.
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  unregisterTemp(slot_);
  slot_ = -1;
}

// Samples are left-aligned in 32 bits, whatever the word length: the 16-bit value 0x1234 arrives
// as 0x12340000.
Error AudioWriter::WriteInt(const int32_t* interleaved, int64_t frames) {
  if (flac_) return flac_->Write(interleaved, frames);
  if (shorts_) {
    // The top halves, which hold the whole word: libsndfile then copies instead of converting.
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
    short_.resize(n);
    int16_t* out = short_.data();
    const auto* in = reinterpret_cast<const __m128i*>(interleaved);
    size_t k = 0;
    // Two loads of four samples make eight shorts. After the arithmetic shift each value fits 16
    // bits, so the saturating pack changes none, and a before b keeps their order.
    for (; k + 8 <= n; k += 8, in += 2) {
      const __m128i a = _mm_srai_epi32(_mm_loadu_si128(in), 16);
      const __m128i b = _mm_srai_epi32(_mm_loadu_si128(in + 1), 16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(a, b));
    }
    // Takes what is left of the last eight: with n = 10 the loop above does one turn and this one
    // does samples 8 and 9.
    for (; k < n; ++k) out[k] = static_cast<int16_t>(interleaved[k] >> 16);
    if (sf_writef_short(file_, short_.data(), frames) != frames) {
      return Errorf("cannot write %s: %s", path_, sf_strerror(file_));
    }
    return {};
  }
  if (sf_writef_int(file_, interleaved, frames) != frames) {
    return Errorf("cannot write %s: %s", path_, sf_strerror(file_));
  }
  return {};
}

// Needs file_: native FLAC has no float form, and Check turns the combination down.
Error AudioWriter::WriteFloat(const float* interleaved, int64_t frames) {
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    return Errorf("cannot write %s: %s", path_, sf_strerror(file_));
  }
  return {};
}

// Ends the writing and gives the file its final name. Afterwards file_ and flac_ are both null, so
// no write may follow. On any error the temporary file is deleted.
Error AudioWriter::Commit() {
  if (flac_) {
    Error err = flac_->Finish();
    flac_.reset();
    if (err) {
      discard();
      return err;
    }
  } else {
    // Closing writes out what is buffered and completes the header, so its result counts as a
    // write error. The read-back and the header patch below need the closed file.
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) {
      discard();
      return Errorf("cannot write %s: %s", path_, sf_error_number(closed));
    }
    keptTags(temp_, tags_, &dropped_);
  }
  Error err = validBits_ ? setValidBits(temp_, path_, validBits_) : Error();
  // Renaming comes last, so path gets only a file whose every earlier step succeeded.
  if (!err) err = finish(temp_, path_, force_);
  if (err) {
    discard();
    return err;
  }
  // The temporary name is gone after the rename; clearing it leaves the destructor nothing to
  // delete.
  temp_.clear();
  unregisterTemp(slot_);
  slot_ = -1;
  return {};
}

// Gives a callback the same temporary-then-rename handling as AudioWriter. The callback fills temp
// and gets path as well, with context passed through unchanged.
Error WriteReplacing(const std::string& path, bool force,
                     Error (*write)(const std::string& temp, const std::string& path,
                                    void* context),
                     void* context) {
  if (!force && PathExists(path)) return Errorf("%s exists (use --force to replace it)", path);
  std::string temp;
  auto fd = makeTemp(path, &temp);
  if (fd.err) return fd.err;
  // Only the reserved name is needed, since the callback receives a path and not a descriptor.
  close(fd.value);
  const int slot = registerTemp(temp);
  Error err = write(temp, path, context);
  if (!err) err = finish(temp, path, force);
  if (err) unlink(temp.c_str());
  unregisterTemp(slot);
  return err;
}

// lstat does not follow links, so a symbolic link that points nowhere still counts as existing.
bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void InstallCleanupOnSignals() {
  // Reads the umask now, so that the brief change to zero is over before later calls use the kept
  // mode.
  fileMode();
  struct sigaction sa {};
  sa.sa_handler = &onSignal;
  sigemptyset(&sa.sa_mask);
  // SIGPIPE is included because a reader that closes its end of a pipe would otherwise end the
  // process with its temporaries left on disk.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &sa, nullptr);
}

}  // namespace quillon::render
