// One file through one instance of the module.
#include "render.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/format.h"
#include "words.h"

namespace quillon::render {

using tessel::Error;
using tessel::Errorf;

namespace {

const Parameter* byTitle(const Instance& instance, const char* title) {
  for (const Parameter& p : instance.Parameters()) {
    if (p.title == title) return &p;
  }
  return nullptr;
}

// Frames of both channels on their way through the stages.
struct blockSlot {
  std::vector<float> in[2];
  std::vector<float> out[2];
  int64_t frames = 0;
};

// Slot indices handed from one stage to the next; Pop gives -1 once closed and empty.
class slotQueue {
 public:
  void Push(int i) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (closed_) return;
      items_.push_back(i);
    }
    cv_.notify_one();
  }
  int Pop() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return -1;
    const int i = items_.front();
    items_.pop_front();
    return i;
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<int> items_;
  bool closed_ = false;
};

// The read stage: the file's next frames into a slot, one channel per buffer (a mono file's
// second channel is silent).
// It also measures the input: its peak, the samples beyond full scale, and whether every sample
// already lies on the target word length's grid (w / 2^(bits-1)).
class readStage {
 public:
  readStage(AudioReader& in, size_t capacity, int bits)
      : in_(in),
        channels_(in.Channels()),
        frames_(capacity * static_cast<size_t>(channels_)),
        gridScale_(bits <= 24 ? std::ldexp(1.0f, bits - 1) : 0.0f),
        onGrid_(bits <= 24) {}

  // Fills b; b.frames is 0 at the end of the file and after a read error.
  void Fill(blockSlot& b) {
    const int64_t n =
        err ? -1 : in_.Read(frames_.data(), static_cast<int64_t>(b.in[0].size()), &err);
    b.frames = std::max<int64_t>(n, 0);
    const size_t count = static_cast<size_t>(b.frames);
    const size_t ch = static_cast<size_t>(channels_);
    if (ch == 2) {
      split(frames_.data(), count, b.in[0].data(), b.in[1].data());
    } else {
      std::copy_n(frames_.begin(), count, b.in[0].begin());
      std::fill_n(b.in[1].begin(), count, 0.0f);
    }
    measure(frames_.data(), count * ch);
    frames += b.frames;
  }

  bool OnGrid() const { return onGrid_ && peak > 0; }

  Error err;
  int64_t frames = 0;
  float peak = 0;
  int64_t overs = 0;

 private:
  // Interleaved stereo frames into their two channels, four frames at a time.
  static void split(const float* x, size_t frames, float* left, float* right) {
    size_t k = 0;
    for (; k + 4 <= frames; k += 4) {
      const __m128 a = _mm_loadu_ps(x + 2 * k);
      const __m128 b = _mm_loadu_ps(x + 2 * k + 4);
      _mm_storeu_ps(left + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(right + k, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; k < frames; ++k) {
      left[k] = x[2 * k];
      right[k] = x[2 * k + 1];
    }
  }

  // Four samples at a time with SSE2 (every x86-64 has it): the largest magnitude (a NaN never
  // becomes it, as max keeps its second operand then) and the count beyond full scale.
  void measure(const float* x, size_t n) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 top = _mm_set1_ps(peak);
    __m128i beyond = _mm_setzero_si128();
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
      const __m128 a = _mm_and_ps(_mm_loadu_ps(x + k), magnitude);
      top = _mm_max_ps(a, top);
      beyond = _mm_sub_epi32(beyond, _mm_castps_si128(_mm_cmpgt_ps(a, one)));
    }
    alignas(16) float tops[4];
    alignas(16) int32_t counts[4];
    _mm_store_ps(tops, top);
    _mm_store_si128(reinterpret_cast<__m128i*>(counts), beyond);
    float t = std::max({tops[0], tops[1], tops[2], tops[3]});
    int64_t over = int64_t{counts[0]} + counts[1] + counts[2] + counts[3];
    for (; k < n; ++k) {
      const float a = std::abs(x[k]);
      t = a > t ? a : t;
      over += a > 1.0f ? 1 : 0;
    }
    peak = t;
    overs += over;
    // Music leaves the grid within a few samples, so the check costs little after that.
    for (size_t k = 0; k < n && onGrid_; ++k) {
      const float v = x[k] * gridScale_;
      onGrid_ = v == std::nearbyint(v) && std::abs(x[k]) <= 1.0f;
    }
  }

  AudioReader& in_;
  int channels_;
  std::vector<float> frames_;
  float gridScale_;
  bool onGrid_;
};

// The process stage: the instance over a slot's frames, `blockSize` at a time, in place of the
// slot's output buffers. A failure empties the slot, which ends the render.
void processSlot(Instance& instance, int blockSize, blockSlot& b, Error* err) {
  for (int64_t at = 0; at < b.frames && !*err; at += blockSize) {
    const int64_t n = std::min<int64_t>(blockSize, b.frames - at);
    float* const ins[2] = {b.in[0].data() + at, b.in[1].data() + at};
    float* const outs[2] = {b.out[0].data() + at, b.out[1].data() + at};
    *err = instance.Process(ins, outs, static_cast<int32_t>(n));
  }
  if (*err) b.frames = 0;
}

// The write stage: each slot's levels mapped to words (or counted and kept as floats), the noise
// added to the spectrum, the frames written and counted.
class writeStage {
 public:
  writeStage(const RenderJob& job, const Grid& grid, int channels, size_t capacity,
             AudioWriter* writer, WelchAccumulator* welch, Progress* progress)
      : job_(job),
        grid_(grid),
        channels_(channels),
        writer_(writer),
        welch_(welch),
        progress_(progress),
        words_(job.isFloat ? 0 : capacity * static_cast<size_t>(channels)),
        levels_(job.isFloat ? capacity * static_cast<size_t>(channels) : 0) {}

  // Takes one processed slot; false once the render is over (the end, or a write error).
  bool Drain(const blockSlot& b) {
    const int64_t n = b.frames;
    if (n == 0 || err) return false;
    const size_t count = static_cast<size_t>(n);
    const size_t stride = static_cast<size_t>(channels_);
    for (int c = 0; c < channels_; ++c) {
      const float* y = b.out[c].data();
      if (job_.isFloat) {
        CountLevels(grid_, y, count, levels_.data() + c, stride, &stats);
      } else {
        ToWords(grid_, y, count, words_.data() + c, stride, &stats);
      }
      if (welch_) welch_->Add(c, y, b.in[c].data(), n);
    }
    if (writer_) {
      err = job_.isFloat ? writer_->WriteFloat(levels_.data(), n)
                         : writer_->WriteInt(words_.data(), n);
    }
    frames += n;
    if (progress_) progress_->framesDone.fetch_add(n, std::memory_order_relaxed);
    return !err;
  }

  Error err;
  WordStats stats;
  int64_t frames = 0;

 private:
  const RenderJob& job_;
  const Grid& grid_;
  int channels_;
  AudioWriter* writer_;
  WelchAccumulator* welch_;
  Progress* progress_;
  std::vector<int32_t> words_;
  std::vector<float> levels_;
};

// Slots in flight between the stages, each holding several process blocks, so that the stages
// hand over rarely and a busy machine's scheduling delays are absorbed.
constexpr int kSlotCount = 6;
constexpr size_t kBlocksPerSlot = 8;

blockSlot makeSlot(size_t capacity) {
  blockSlot b;
  for (int c = 0; c < 2; ++c) {
    b.in[c].assign(capacity, 0.0f);
    b.out[c].assign(capacity, 0.0f);
  }
  return b;
}

// The three stages on three threads, so that reading and writing overlap the module's work: the
// reader fills slots, this thread processes them in order, the writer drains them.
void runPipelined(readStage& reader, Instance& instance, int blockSize, writeStage& writer,
                  size_t capacity, Error* processError) {
  std::vector<blockSlot> slots;
  for (int i = 0; i < kSlotCount; ++i) slots.push_back(makeSlot(capacity));
  slotQueue freeSlots, toProcess, toWrite;
  for (int i = 0; i < kSlotCount; ++i) freeSlots.Push(i);

  std::thread readerThread([&] {
    for (int i; (i = freeSlots.Pop()) >= 0;) {
      blockSlot& b = slots[static_cast<size_t>(i)];
      reader.Fill(b);
      toProcess.Push(i);
      if (b.frames == 0) break;  // the empty slot marks the end (or a read error)
    }
    toProcess.Close();
  });
  std::thread writerThread([&] {
    for (int i; (i = toWrite.Pop()) >= 0;) {
      if (!writer.Drain(slots[static_cast<size_t>(i)])) break;
      freeSlots.Push(i);
    }
    // Unblocks the reader and this thread's feeder when the writer stops early.
    freeSlots.Close();
    toWrite.Close();
  });

  for (int i; (i = toProcess.Pop()) >= 0;) {
    blockSlot& b = slots[static_cast<size_t>(i)];
    processSlot(instance, blockSize, b, processError);
    if (*processError) freeSlots.Close();
    // Once pushed, the slot belongs to the writer (and then the reader again).
    const bool last = b.frames == 0;
    toWrite.Push(i);
    if (last) break;
  }
  toWrite.Close();
  readerThread.join();
  writerThread.join();
}

// The three stages one after the other on this thread, for when every core already has a
// render of its own: handing slots between threads would only add waiting.
void runInline(readStage& reader, Instance& instance, int blockSize, writeStage& writer,
               size_t capacity, Error* processError) {
  blockSlot b = makeSlot(capacity);
  do {
    reader.Fill(b);
    processSlot(instance, blockSize, b, processError);
  } while (writer.Drain(b));
}

// An instance of the class with the job's settings applied, and what it will write.
struct preparedInstance {
  std::unique_ptr<Instance> instance;
  int bits = 16;
};

// Settings that are legal but do not fit a file at this rate: warnings, never refusals.
void settingWarnings(const Instance& instance, int rate, std::vector<std::string>* out) {
  const double nyquist = rate / 2.0;
  if (const Parameter* p = byTitle(instance, "Frequency")) {
    const double hz = instance.Plain(*p, instance.Normalized(*p));
    if (hz > nyquist) {
      out->push_back(tessel::Sprintf(
          "the shelf frequency %s Hz lies above the file's Nyquist frequency (%s Hz)",
          tessel::FormatShortest(std::nearbyint(hz)), tessel::FormatShortest(nyquist)));
    }
  }
  if (const Parameter* p = byTitle(instance, "Noiseshaper Type")) {
    const double n = instance.Normalized(*p);
    if (rate != 44100 && n > 0) {
      out->push_back(tessel::Sprintf(
          "the FIR shaper %q is tuned for 44.1 kHz: at %s kHz its curve moves with the rate",
          instance.Display(*p, n), tessel::FormatShortest(rate / 1000.0)));
    }
  }
}

tessel::Result<preparedInstance> prepare(const Module& module, const ClassEntry& cls,
                                         const RenderJob& job, int rate, RenderResult* result) {
  auto created = Instance::Create(module, cls);
  if (created.err) return {{}, created.err};
  Instance& instance = *created.value;
  for (const Setting& s : job.settings) {
    for (const Parameter& p : instance.Parameters()) {
      if (p.id != s.id) continue;
      if (Error err = instance.Set(p, s.normalized)) return {{}, err};
    }
  }
  preparedInstance out;
  out.bits = InstanceBits(instance);
  result->format.container = job.container;
  result->format.isFloat = job.isFloat;
  result->format.bits = out.bits;
  result->shaper = ShaperText(instance);
  if (const Parameter* p = byTitle(instance, "Dither Type")) {
    result->dither = instance.Display(*p, instance.Normalized(*p));
  }
  if (const Parameter* p = byTitle(instance, "Limit"))
    result->limited = instance.Normalized(*p) > 0.5;
  settingWarnings(instance, rate, &result->warnings);
  out.instance = std::move(created.value);
  return {std::move(out), {}};
}

}  // namespace

int InstanceBits(const Instance& instance) {
  const Parameter* p = byTitle(instance, "Bit Depth");
  if (!p) return 16;
  const double plain = instance.Plain(*p, instance.Normalized(*p));
  return std::clamp(static_cast<int>(std::nearbyint(plain)), 1, 32);
}

std::string ShaperText(const Instance& instance) {
  if (const Parameter* p = byTitle(instance, "Noiseshaper Type")) {
    return instance.Display(*p, instance.Normalized(*p));
  }
  if (const Parameter* p = byTitle(instance, "Frequency")) {
    const double hz = instance.Plain(*p, instance.Normalized(*p));
    return tessel::Sprintf("shelf at %s Hz", tessel::FormatShortest(std::nearbyint(hz)));
  }
  return "no shaper";
}

tessel::Result<RenderResult> Render(const Module& module, const ClassEntry& cls,
                                    const RenderJob& job, Progress* progress) {
  RenderResult result;
  auto opened = AudioReader::Open(job.input);
  if (opened.err) return {result, opened.err};
  AudioReader& in = opened.value;
  result.channels = in.Channels();
  result.sampleRate = in.SampleRate();

  auto prepared = prepare(module, cls, job, result.sampleRate, &result);
  if (prepared.err) return {result, prepared.err};
  Instance& instance = *prepared.value.instance;
  const Grid grid(prepared.value.bits);

  AudioWriter file;
  if (!job.output.empty()) {
    auto w = AudioWriter::Create(job.output, result.format, result.channels, result.sampleRate,
                                 job.force, &in.FileTags());
    if (w.err) return {result, w.err};
    file = std::move(w.value);
  }
  if (Error err = instance.Start(result.sampleRate, job.blockSize)) {
    return {result, Errorf("%s: %w", job.input, err)};
  }
  std::optional<WelchAccumulator> welch;
  if (job.spectrum) {
    welch.emplace(result.channels, SegmentSizeFor(result.sampleRate), result.sampleRate);
  }

  const size_t capacity = static_cast<size_t>(job.blockSize) * kBlocksPerSlot;
  readStage reader(in, capacity, prepared.value.bits);
  writeStage writer(job, grid, result.channels, capacity, job.output.empty() ? nullptr : &file,
                    welch ? &*welch : nullptr, progress);
  Error processError;
  if (job.pipelined) {
    runPipelined(reader, instance, job.blockSize, writer, capacity, &processError);
  } else {
    runInline(reader, instance, job.blockSize, writer, capacity, &processError);
  }
  instance.Stop();

  result.frames = writer.frames;
  result.peak = writer.stats.peak;
  result.extremes = writer.stats.extremes;
  result.clipped = writer.stats.clipped;
  result.offGrid = writer.stats.offGrid;
  result.inputPeak = reader.peak;
  result.inputOvers = reader.overs;
  // A file that ends before its header's count is truncated; a decoding error on the way there
  // (a FLAC stream cut short loses its sync) counts as the same.
  const int64_t declared = in.Frames();
  const bool shortened = !processError && !writer.err && declared >= 0 && reader.frames < declared;
  if (reader.err && !(shortened && job.allowTruncated)) {
    if (!shortened) return {result, reader.err};
    return {result, Errorf("%s is truncated or damaged: reading stopped after %d of the %d frames "
                           "its header declares (%w)",
                           job.input, reader.frames, declared, reader.err)};
  }
  if (shortened) {
    if (!job.allowTruncated) {
      return {result, Errorf("%s is truncated: it holds %d of the %d frames its header declares "
                             "(--allow-truncated renders what it holds)",
                             job.input, reader.frames, declared)};
    }
    result.warnings.push_back(tessel::Sprintf(
        "truncated: rendered the %d of %d declared frames it holds", reader.frames, declared));
  }
  if (reader.OnGrid()) {
    result.warnings.push_back(tessel::Sprintf(
        "every sample already lies on the %d-bit grid: dithering it again only adds noise",
        prepared.value.bits));
  }
  if (reader.overs > 0) {
    const bool kept = job.isFloat && !result.limited;
    result.warnings.push_back(
        tessel::Sprintf("the input peaks at %s dBFS: %d samples beyond full scale %s",
                        tessel::Sprintf("%+.2f", 20 * std::log10(reader.peak)), reader.overs,
                        kept ? "(kept, Limit is Off)" : "were clipped"));
  }
  if (processError) return {result, Errorf("%s: %w", job.input, processError)};
  if (writer.err) return {result, writer.err};
  if (!job.output.empty()) {
    if (Error err = file.Commit()) return {result, err};
    std::string names;
    for (const std::string& d : file.Dropped()) names += (names.empty() ? "" : ", ") + d;
    if (!names.empty()) {
      result.warnings.push_back(
          tessel::Sprintf("%s holds no %s: not copied", ContainerName(job.container), names));
    }
  }
  if (welch) result.spectrum = welch->Result();
  return {result, {}};
}

}  // namespace quillon::render
