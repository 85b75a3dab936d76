// Audio files through libsndfile: reading any file it knows as float samples, and writing WAV,
// FLAC or AIFF under a temporary name that becomes the real one only when the file is complete.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "flac_file.h"

namespace quillon::render {

enum class Container { Wav, Flac, Aiff };

// "wav", "flac", "aiff" (and "aif", "wave"), case-insensitive.
tessel::Result<Container> ParseContainer(const std::string& name);
// The container an output path's extension names; none for other extensions.
bool ContainerOfPath(const std::string& path, Container* out);
const char* ContainerName(Container c);
const char* ContainerExtension(Container c);

// What to write: PCM words of `bits` (1..32) or 32-bit float. WAV and AIFF store a word in the
// smallest of 8, 16, 24, 32 bits that holds it (WAV names the word length as its valid bits);
// FLAC stores 4 to 24-bit words as they are.
struct OutputFormat {
  Container container = Container::Wav;
  bool isFloat = false;
  int bits = 16;
  // The bits of the file's sample slot: 8, 16, 24 or 32; for FLAC 4 to 24.
  int SlotBits() const;
  // FLAC of a word length that libsndfile does not write: written with libFLAC.
  bool NativeFlac() const;
  // e.g. "16-bit PCM WAV", "20-bit PCM in 24 bits FLAC", "32-bit float AIFF".
  std::string Describe() const;
  // An error when the container cannot hold these samples (FLAC: no float, at most 24 bits).
  tessel::Error Check(int channels, int sampleRate) const;
};

// The text tags and the broadcast chunk of a file, as libsndfile reads and writes them.
struct Tags {
  struct Text {
    int type;  // SF_STR_TITLE, SF_STR_ARTIST, ...
    std::string value;
  };
  std::vector<Text> texts;
  std::vector<char> broadcast;  // a WAV's bext chunk as SFC_GET_BROADCAST_INFO gives it, or empty
};

// The tag's name as FLAC's Vorbis comments spell it ("TITLE", "ARTIST", ...).
const char* TagName(int type);

class AudioReader {
 public:
  static tessel::Result<AudioReader> Open(const std::string& path);
  AudioReader() = default;
  AudioReader(AudioReader&& o) noexcept;
  AudioReader& operator=(AudioReader&& o) noexcept;
  ~AudioReader();

  int Channels() const { return info_.channels; }
  int SampleRate() const { return info_.samplerate; }
  // The number of frames the header announces; -1 when unknown, and for anything but a regular
  // file (a pipe's writer cannot know the length). For WAV and AIFF this is the header's own
  // count even when the file holds fewer.
  int64_t Frames() const;
  const Tags& FileTags() const { return tags_; }
  // Interleaved float frames; fewer than asked at the end, 0 when done; -1 with *err on a
  // read error.
  int64_t Read(float* interleaved, int64_t frames, tessel::Error* err);

 private:
  SNDFILE* file_ = nullptr;
  std::unique_ptr<FlacReader> flac_;  // a FLAC file libsndfile cannot read, instead of file_
  SF_INFO info_{};
  int64_t declared_ = -1;
  bool regular_ = false;
  std::string path_;
  Tags tags_;
};

// A new output file, written under a hidden temporary name in the output's folder. Commit()
// closes it and renames it to its path; dropping it uncommitted (or an interrupting signal)
// removes the temporary file. Without `force` an existing file at the path is never replaced.
class AudioWriter {
 public:
  // The tags are written as far as the container holds them (Dropped() tells which it did not).
  static tessel::Result<AudioWriter> Create(const std::string& path, const OutputFormat& format,
                                            int channels, int sampleRate, bool force,
                                            const Tags* tags = nullptr);
  AudioWriter() = default;
  AudioWriter(AudioWriter&& o) noexcept;
  AudioWriter& operator=(AudioWriter&& o) noexcept;
  ~AudioWriter();

  // Interleaved words left-aligned in 32 bits, as libsndfile takes them.
  tessel::Error WriteInt(const int32_t* interleaved, int64_t frames);
  tessel::Error WriteFloat(const float* interleaved, int64_t frames);
  tessel::Error Commit();
  // After Commit: the tags the container could not hold ("GENRE", ...).
  const std::vector<std::string>& Dropped() const { return dropped_; }

 private:
  void discard();
  SNDFILE* file_ = nullptr;
  std::unique_ptr<FlacWriter> flac_;  // native-length FLAC, instead of file_
  Tags tags_;                         // what was asked for, to check what the file kept
  std::vector<std::string> dropped_;
  std::string path_;
  std::string temp_;
  int slot_ = -1;
  bool force_ = false;
  int validBits_ = 0;  // WAVE_FORMAT_EXTENSIBLE's valid bits to set on commit, or 0
  // 16-bit slots: the words go to libsndfile as 16-bit samples, which it stores as they are.
  bool shorts_ = false;
  int channels_ = 0;
  std::vector<int16_t> short_;
};

// A file written whole by a callback under a temporary name, then renamed: for the plots.
// `write` gets the temporary path to write and the real one to name in its errors.
tessel::Error WriteReplacing(const std::string& path, bool force,
                             tessel::Error (*write)(const std::string& temp,
                                                    const std::string& path, void* context),
                             void* context);

// Whether a file (or anything) exists at the path.
bool PathExists(const std::string& path);

// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every temporary file still being written, then end
// the process as the signal would.
void InstallCleanupOnSignals();

}  // namespace quillon::render
