// One file through one instance of the module.
#include "render.h"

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

// Slots in flight between the stages, each holding several process blocks, so that the stages
// hand over rarely and a busy machine's scheduling delays are absorbed.
constexpr int kSlotCount = 6;
constexpr size_t kBlocksPerSlot = 8;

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
  auto reader = AudioReader::Open(job.input);
  if (reader.err) return {result, reader.err};
  AudioReader& in = reader.value;
  result.channels = in.Channels();
  result.sampleRate = in.SampleRate();

  auto created = Instance::Create(module, cls);
  if (created.err) return {result, created.err};
  Instance& instance = *created.value;
  for (const Setting& s : job.settings) {
    for (const Parameter& p : instance.Parameters()) {
      if (p.id != s.id) continue;
      if (Error err = instance.Set(p, s.normalized)) return {result, err};
    }
  }
  const int bits = InstanceBits(instance);
  const Grid grid(bits);
  result.format.container = job.container;
  result.format.isFloat = job.isFloat;
  result.format.bits = bits;
  result.shaper = ShaperText(instance);
  if (const Parameter* p = byTitle(instance, "Dither Type")) {
    result.dither = instance.Display(*p, instance.Normalized(*p));
  }

  AudioWriter writer;
  if (!job.output.empty()) {
    auto w = AudioWriter::Create(job.output, result.format, result.channels, result.sampleRate,
                                 job.force);
    if (w.err) return {result, w.err};
    writer = std::move(w.value);
  }
  if (Error err = instance.Start(result.sampleRate, job.blockSize)) {
    return {result, Errorf("%s: %w", job.input, err)};
  }

  std::optional<WelchAccumulator> welch;
  if (job.spectrum) {
    welch.emplace(result.channels, SegmentSizeFor(result.sampleRate), result.sampleRate);
  }

  // Three stages on three threads, so that reading and writing overlap the module's work:
  // the reader fills blocks, this thread processes them in order, the writer maps and stores.
  const size_t block = static_cast<size_t>(job.blockSize) * kBlocksPerSlot;
  const int ch = result.channels;
  std::vector<blockSlot> slots(kSlotCount);
  for (blockSlot& b : slots) {
    for (int c = 0; c < 2; ++c) {
      b.in[c].assign(block, 0.0f);
      b.out[c].assign(block, 0.0f);
    }
  }
  slotQueue freeSlots, toProcess, toWrite;
  for (int i = 0; i < kSlotCount; ++i) freeSlots.Push(i);
  Error readError, writeError, processError;

  std::thread readerThread([&] {
    std::vector<float> frames(block * static_cast<size_t>(ch));
    for (int i; (i = freeSlots.Pop()) >= 0;) {
      blockSlot& b = slots[static_cast<size_t>(i)];
      const int64_t n = in.Read(frames.data(), static_cast<int64_t>(block), &readError);
      b.frames = std::max<int64_t>(n, 0);
      const size_t count = static_cast<size_t>(b.frames);
      for (size_t k = 0; k < count; ++k) {
        b.in[0][k] = frames[k * ch];
        b.in[1][k] = ch == 2 ? frames[k * ch + 1] : 0.0f;
      }
      toProcess.Push(i);
      if (n <= 0) break;  // the empty block marks the end (or a read error)
    }
    toProcess.Close();
  });

  std::thread writerThread([&] {
    std::vector<int32_t> words(job.isFloat ? 0 : block * static_cast<size_t>(ch));
    std::vector<float> levels(job.isFloat ? block * static_cast<size_t>(ch) : 0);
    WordStats stats;
    for (int i; (i = toWrite.Pop()) >= 0;) {
      blockSlot& b = slots[static_cast<size_t>(i)];
      const int64_t n = b.frames;
      const size_t count = static_cast<size_t>(n);
      if (n == 0) break;
      for (int c = 0; c < ch; ++c) {
        const float* y = b.out[c].data();
        if (job.isFloat) {
          CountLevels(grid, y, count, levels.data() + c, static_cast<size_t>(ch), &stats);
        } else {
          ToWords(grid, y, count, words.data() + c, static_cast<size_t>(ch), &stats);
        }
        if (welch) welch->Add(c, y, b.in[c].data(), n);
      }
      if (!job.output.empty() && !writeError) {
        writeError =
            job.isFloat ? writer.WriteFloat(levels.data(), n) : writer.WriteInt(words.data(), n);
      }
      result.frames += n;
      if (progress) progress->framesDone.fetch_add(n, std::memory_order_relaxed);
      freeSlots.Push(i);
      if (writeError) break;
    }
    result.peak = stats.peak;
    result.extremes = stats.extremes;
    result.clipped = stats.clipped;
    result.offGrid = stats.offGrid;
    // Unblocks the reader and this thread's feeder when the writer stops early.
    freeSlots.Close();
    toWrite.Close();
  });

  for (int i; (i = toProcess.Pop()) >= 0;) {
    blockSlot& b = slots[static_cast<size_t>(i)];
    if (b.frames > 0 && !processError) {
      for (int64_t at = 0; at < b.frames && !processError; at += job.blockSize) {
        const int64_t n = std::min<int64_t>(job.blockSize, b.frames - at);
        float* const ins[2] = {b.in[0].data() + at, b.in[1].data() + at};
        float* const outs[2] = {b.out[0].data() + at, b.out[1].data() + at};
        processError = instance.Process(ins, outs, static_cast<int32_t>(n));
      }
      if (processError) {
        b.frames = 0;
        freeSlots.Close();
      }
    }
    // Once pushed, the slot belongs to the writer (and then the reader again).
    const bool last = b.frames == 0;
    toWrite.Push(i);
    if (last) break;
  }
  toWrite.Close();
  readerThread.join();
  writerThread.join();
  instance.Stop();
  if (readError) return {result, readError};
  if (processError) return {result, Errorf("%s: %w", job.input, processError)};
  if (writeError) return {result, writeError};
  if (!job.output.empty()) {
    if (Error err = writer.Commit()) return {result, err};
  }
  if (welch) result.spectrum = welch->Result();
  return {result, {}};
}

}  // namespace quillon::render
