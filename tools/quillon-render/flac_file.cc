// libFLAC's encoder and decoder behind the render tool's writer and reader.
#include "flac_file.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <sndfile.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "audio_file.h"
#include "base/format.h"

namespace quillon::render {

using tessel::Error;
using tessel::Errorf;

bool SndfileFlacBits(int bits) {
  return bits == 8 || bits == 16 || bits == 24;
}

// The encoder writes through callbacks on the descriptor, so that every failed write keeps its
// reason (a full disk) and the file is closed, and checked, here.
struct FlacWriter::state {
  FLAC__StreamEncoder* encoder = nullptr;
  // The encoder only keeps a pointer to this block and does not take it over, so it is owned here
  // and has to outlive the encoder's use of it.
  FLAC__StreamMetadata* comments = nullptr;
  // Owned from Open() on; -1 again once Finish() has closed it, so that the destructor does not
  // close it a second time.
  int fd = -1;
  int error = 0;  // the first failed write's errno
  std::string path;
  int channels = 0;
  // How far a left-aligned word moves down to the stream's own length: 32 - bits, which is 12 for
  // 20-bit words.
  int shift = 0;
  std::vector<FLAC__int32> words;

  // Releases what a failed or abandoned stream leaves behind. The encoder goes first because it
  // refers to the comment block and calls back into this struct. A close error is not reported
  // here; Finish() is the place for that.
  ~state() {
    if (encoder) FLAC__stream_encoder_delete(encoder);
    if (comments) FLAC__metadata_object_delete(comments);
    if (fd >= 0) close(fd);
  }
  // The errno of a failed write is preferred, because the encoder's state then tells no more than
  // that a callback failed. Without one, the encoder's own state string gives the reason.
  Error failure() const {
    const char* why = encoder ? FLAC__stream_encoder_get_resolved_state_string(encoder) : "";
    return Errorf("cannot write %s: %s", path, error ? std::strerror(error) : why);
  }

  static FLAC__StreamEncoderWriteStatus onWrite(const FLAC__StreamEncoder*, const FLAC__byte* data,
                                                size_t bytes, uint32_t, uint32_t, void* client) {
    auto& s = *static_cast<state*>(client);
    // write() may take only part of the data, so the loop goes on with the remainder until all of
    // it is out. An interrupted call is simply repeated.
    while (bytes > 0) {
      const ssize_t n = write(s.fd, data, bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that takes nothing sets no errno, so it is reported as a full disk. Only the
        // first error is kept: later ones would merely follow from it.
        if (!s.error) s.error = n < 0 ? errno : ENOSPC;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
      }
      data += n;
      bytes -= static_cast<size_t>(n);
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
  // Together with onTell this makes the output seekable for libFLAC, which returns to the start
  // when the stream is finished to fill in the sample count and checksum in the header.
  static FLAC__StreamEncoderSeekStatus onSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                              void* client) {
    auto& s = *static_cast<state*>(client);
    return lseek(s.fd, static_cast<off_t>(offset), SEEK_SET) < 0
               ? FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR
               : FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamEncoderTellStatus onTell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                              void* client) {
    auto& s = *static_cast<state*>(client);
    const off_t at = lseek(s.fd, 0, SEEK_CUR);
    if (at < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }
};

// The state gets the descriptor before anything can fail, so the failing returns below close it
// too. The caller must not close it in either case.
tessel::Result<std::unique_ptr<FlacWriter>> FlacWriter::Open(int fd, const std::string& path,
                                                             int channels, int sampleRate, int bits,
                                                             const Tags* tags) {
  std::unique_ptr<FlacWriter> w(new FlacWriter());
  w->s_ = std::make_unique<state>();
  state& s = *w->s_;
  s.path = path;
  s.channels = channels;
  s.shift = 32 - bits;
  s.fd = fd;
  s.encoder = FLAC__stream_encoder_new();
  if (!s.encoder) return {nullptr, Errorf("cannot write %s: out of memory", path)};
  FLAC__stream_encoder_set_channels(s.encoder, static_cast<uint32_t>(channels));
  FLAC__stream_encoder_set_bits_per_sample(s.encoder, static_cast<uint32_t>(bits));
  FLAC__stream_encoder_set_sample_rate(s.encoder, static_cast<uint32_t>(sampleRate));
  // libsndfile's level, so both paths make files alike.
  FLAC__stream_encoder_set_compression_level(s.encoder, 5);
  if (tags && !tags->texts.empty()) {
    s.comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const Tags::Text& t : tags->texts) {
      FLAC__StreamMetadata_VorbisComment_Entry entry;
      if (FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, TagName(t.type),
                                                                         t.value.c_str())) {
        // The last argument asks for no copy: the comment block takes over the entry's memory and
        // frees it with itself.
        FLAC__metadata_object_vorbiscomment_append_comment(s.comments, entry, false);
      }
    }
    FLAC__stream_encoder_set_metadata(s.encoder, &s.comments, 1);
  }
  // The callbacks get the address of the state, not of the FlacWriter. The state sits on the heap
  // behind a unique_ptr, so that address stays good when the writer's pointer is moved to the
  // caller.
  if (FLAC__stream_encoder_init_stream(s.encoder, &state::onWrite, &state::onSeek, &state::onTell,
                                       nullptr, &s) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    return {nullptr, s.failure()};
  }
  return {std::move(w), {}};
}

// Defined here and not in the header, because the unique_ptr can only delete the state where its
// type is complete.
FlacWriter::~FlacWriter() = default;

Error FlacWriter::Write(const int32_t* interleaved, int64_t frames) {
  state& s = *s_;
  const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(s.channels);
  s.words.resize(n);
  // The arithmetic shift keeps the sign and drops the low bits that the stream cannot hold. With
  // 20-bit words, 0x12345000 becomes 0x12345 and -4096 becomes -1.
  for (size_t k = 0; k < n; ++k) s.words[k] = interleaved[k] >> s.shift;
  if (!FLAC__stream_encoder_process_interleaved(s.encoder, s.words.data(),
                                                static_cast<uint32_t>(frames))) {
    return s.failure();
  }
  return {};
}

// To be called once, after the last Write(). Finishing the encoder still writes the last frames
// and the header through the callbacks, so the descriptor must stay open until that is done.
Error FlacWriter::Finish() {
  state& s = *s_;
  const bool finished = FLAC__stream_encoder_finish(s.encoder);
  // A write error counts even if the encoder claims success.
  Error err = finished && !s.error ? Error() : s.failure();
  // Some file systems report a failed write only on close, so its result matters. An earlier error
  // is kept, since it is nearer to the cause.
  if (close(std::exchange(s.fd, -1)) != 0 && !err) {
    err = Errorf("cannot write %s: %s", s.path, std::strerror(errno));
  }
  return err;
}

struct FlacReader::state {
  FLAC__StreamDecoder* decoder = nullptr;
  std::string path;
  int channels = 0;
  int rate = 0;
  int bits = 0;
  int64_t frames = -1;
  Tags tags;
  std::vector<float> pending;  // decoded interleaved samples not yet handed out
  // Index of the first sample in `pending` not yet handed out; when it equals the size, Read() has
  // to decode more.
  size_t taken = 0;
  // The first error a callback met. It points to a string literal or to libFLAC's static table, so
  // nothing has to be freed, and it is never cleared.
  const char* error = nullptr;

  ~state() {
    if (decoder) FLAC__stream_decoder_delete(decoder);
  }

  static FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* client) {
    auto& s = *static_cast<state*>(client);
    const uint32_t n = frame->header.blocksize;
    const int ch = static_cast<int>(frame->header.channels);
    // Read() turns samples into frames with the channel count of the header, so a frame with
    // another count would shift the interleaving of all that follows.
    if (ch != s.channels) {
      s.error = "the channel count changes within the stream";
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Full scale comes from the frame itself. For 20 bits the scale is 1/524288, so the word
    // -524288 gives -1.0 and 262144 gives 0.5.
    const float scale =
        1.0f / std::ldexp(1.0f, static_cast<int>(frame->header.bits_per_sample) - 1);
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(s.taken));
    s.taken = 0;
    const size_t at = s.pending.size();
    s.pending.resize(at + static_cast<size_t>(n) * static_cast<size_t>(ch));
    for (uint32_t i = 0; i < n; ++i) {
      for (int c = 0; c < ch; ++c) {
        s.pending[at + i * static_cast<size_t>(ch) + static_cast<size_t>(c)] =
            static_cast<float>(buffer[c][i]) * scale;
      }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client) {
    auto& s = *static_cast<state*>(client);
    if (m->type == FLAC__METADATA_TYPE_STREAMINFO) {
      s.channels = static_cast<int>(m->data.stream_info.channels);
      s.rate = static_cast<int>(m->data.stream_info.sample_rate);
      s.bits = static_cast<int>(m->data.stream_info.bits_per_sample);
      const FLAC__uint64 total = m->data.stream_info.total_samples;
      // FLAC writes a total of 0 when the length is unknown; callers see that as -1.
      s.frames = total ? static_cast<int64_t>(total) : -1;
    } else if (m->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
      for (uint32_t i = 0; i < m->data.vorbis_comment.num_comments; ++i) {
        const auto& e = m->data.vorbis_comment.comments[i];
        // The entry is taken by its length. The first '=' ends the name, so "TITLE=a=b" gives the
        // value "a=b"; an entry without '=' is skipped.
        const std::string entry(reinterpret_cast<const char*>(e.entry), e.length);
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        for (int type :
             {SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_SOFTWARE, SF_STR_ARTIST, SF_STR_COMMENT,
              SF_STR_DATE, SF_STR_ALBUM, SF_STR_LICENSE, SF_STR_TRACKNUMBER, SF_STR_GENRE}) {
          // Names match in any case. The length check is needed because the comparison stops after
          // `eq` characters: without it "ART" would pass for "ARTIST". Names outside the list are
          // dropped, and a repeated name adds one text for each entry.
          if (strncasecmp(entry.c_str(), TagName(type), eq) == 0 &&
              std::strlen(TagName(type)) == eq) {
            s.tags.texts.push_back({type, entry.substr(eq + 1)});
          }
        }
      }
    }
  }
  static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                      void* client) {
    auto& s = *static_cast<state*>(client);
    // The decoder may carry on after reporting an error here and its call still succeed, which is
    // why Open() and Read() test `error` as well as the return value.
    if (!s.error) s.error = FLAC__StreamDecoderErrorStatusString[status];
  }
};

tessel::Result<std::unique_ptr<FlacReader>> FlacReader::Open(const std::string& path) {
  std::unique_ptr<FlacReader> r(new FlacReader());
  r->s_ = std::make_unique<state>();
  state& s = *r->s_;
  s.path = path;
  s.decoder = FLAC__stream_decoder_new();
  if (!s.decoder) return {nullptr, Errorf("cannot read %s: out of memory", path)};
  // By default the decoder reports only the stream info block, so the tags have to be asked for.
  FLAC__stream_decoder_set_metadata_respond(s.decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
  // Decoding up to the end of the metadata fills in the format and tags before the caller sees the
  // reader. A channel count of 0 means that no stream info came; refusing it here also keeps
  // Read() from dividing by zero.
  if (FLAC__stream_decoder_init_file(s.decoder, path.c_str(), &state::onFrame, &state::onMetadata,
                                     &state::onError, &s) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
      !FLAC__stream_decoder_process_until_end_of_metadata(s.decoder) || s.error ||
      s.channels == 0) {
    return {nullptr, Errorf("cannot read %s: %s", path,
                            s.error ? s.error : "not a FLAC stream libFLAC can decode")};
  }
  return {std::move(r), {}};
}

FlacReader::~FlacReader() = default;

int FlacReader::Channels() const {
  return s_->channels;
}
int FlacReader::SampleRate() const {
  return s_->rate;
}
int FlacReader::Bits() const {
  return s_->bits;
}
int64_t FlacReader::Frames() const {
  return s_->frames;
}
const Tags& FlacReader::FileTags() const {
  return s_->tags;
}

// Copies from `pending` and decodes one more block whenever that runs dry, so the caller's block
// size need not match the file's. On an error the result is -1 even if this call has already
// copied some samples.
int64_t FlacReader::Read(float* interleaved, int64_t frames, Error* err) {
  state& s = *s_;
  const size_t ch = static_cast<size_t>(s.channels);
  const size_t wanted = static_cast<size_t>(frames) * ch;
  size_t done = 0;
  while (done < wanted) {
    if (s.taken == s.pending.size()) {
      if (FLAC__stream_decoder_get_state(s.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
      if (!FLAC__stream_decoder_process_single(s.decoder) || s.error) {
        *err =
            Errorf("cannot read %s: %s", s.path,
                   s.error ? s.error : FLAC__stream_decoder_get_resolved_state_string(s.decoder));
        return -1;
      }
      // One decoding step may deliver no samples, for instance at the end of the stream, so the
      // loop looks at `pending` and the decoder's state again.
      continue;
    }
    const size_t n = std::min(wanted - done, s.pending.size() - s.taken);
    std::memcpy(interleaved + done, s.pending.data() + s.taken, n * sizeof(float));
    s.taken += n;
    done += n;
  }
  // `pending` grows by whole frames and `wanted` is a whole number of them, so this division
  // leaves no remainder.
  return static_cast<int64_t>(done / ch);
}

}  // namespace quillon::render
