// Process context: block length, the parameter change array with its coalescing and stable sort,
// scratch buffers and the per-bus views.
#include "framework/process.h"

#include <algorithm>
#include <climits>

namespace tessel::process {

namespace {

int32_t clampLength(size_t n) {
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Runs this short are insertion-sorted before merging; insertion sort moves little on them.
constexpr size_t kSortRun = 32;

void insertionSort(ParameterChange* first, ParameterChange* last) {
  for (ParameterChange* i = first + 1; i < last; ++i) {
    ParameterChange moving = *i;
    ParameterChange* j = i;
    // Strictly greater: an equal offset stays behind the earlier arrival.
    while (j > first && (j - 1)->SampleOffset > moving.SampleOffset) {
      *j = *(j - 1);
      --j;
    }
    *j = moving;
  }
}

// Merges the sorted halves [lo, mid) and [mid, hi) of src into dst, preferring the left half on
// equal offsets so arrival order survives.
void merge(const ParameterChange* src, ParameterChange* dst, size_t lo, size_t mid, size_t hi) {
  size_t a = lo;
  size_t b = mid;
  size_t out = lo;
  while (a < mid && b < hi) {
    dst[out++] = src[b].SampleOffset < src[a].SampleOffset ? src[b++] : src[a++];
  }
  while (a < mid) dst[out++] = src[a++];
  while (b < hi) dst[out++] = src[b++];
}

}  // namespace

Context::Context(int32_t maxBlockSize, size_t changeCapacity,
                 std::shared_ptr<param::Registry> params)
    : workBuffer_(static_cast<size_t>(std::max(maxBlockSize, 1))),
      tempBuffer_(static_cast<size_t>(std::max(maxBlockSize, 1))),
      sampleIn_(kSampleScratchCapacity),
      sampleOut_(kSampleScratchCapacity),
      params_(std::move(params)),
      changes_(std::max<size_t>(changeCapacity, 1)),
      sortScratch_(changes_.size()) {
  eventScratch_.reserve(kEventScratchCapacity);
  dispatchScratch_.reserve(kEventScratchCapacity);
}

int32_t Context::NumSamples() const {
  if (hasNumSamples_) return numSamples_;
  if (!Input.empty() && !Input[0].empty()) return clampLength(Input[0].size());
  if (!Output.empty()) return clampLength(Output[0].size());
  return 0;
}

void Context::SetNumSamples(int32_t n) {
  numSamples_ = n > 0 ? n : 0;
  hasNumSamples_ = true;
}

void Context::AddParameterChange(const ParameterChange& change) {
  if (changeCount_ < changes_.size()) {
    changes_[changeCount_++] = change;
    return;
  }
  for (size_t i = changeCount_; i > 0; --i) {
    ParameterChange& entry = changes_[i - 1];
    if (entry.ParamID == change.ParamID) {
      entry.Value = change.Value;
      entry.SampleOffset = change.SampleOffset;
      ++coalescedCount_;
      return;
    }
  }
  ++droppedCount_;
}

void Context::ResetParameterChanges() {
  changeCount_ = 0;
  coalescedCount_ = 0;
  droppedCount_ = 0;
}

void Context::SortParameterChanges() {
  const size_t n = changeCount_;
  if (n < 2) return;
  ParameterChange* data = changes_.data();
  // Hosts usually deliver one queue per parameter, each in offset order; a block with a single
  // changing parameter is then already sorted.
  bool sorted = true;
  for (size_t i = 1; i < n && sorted; ++i)
    sorted = data[i - 1].SampleOffset <= data[i].SampleOffset;
  if (sorted) return;

  for (size_t lo = 0; lo < n; lo += kSortRun)
    insertionSort(data + lo, data + std::min(lo + kSortRun, n));
  // Bottom-up merging, alternating between the array and the scratch of the same size.
  ParameterChange* src = data;
  ParameterChange* dst = sortScratch_.data();
  for (size_t width = kSortRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      merge(src, dst, lo, mid, hi);
    }
    std::swap(src, dst);
  }
  if (src != data) std::copy(src, src + n, data);
}

void Context::ApplyParameterChange(const ParameterChange& change) const {
  if (!params_) return;
  // The registry's reads are lock-free, so this is safe on the audio thread.
  if (param::Parameter* p = params_->Get(change.ParamID)) p->SetNormalized(change.Value);
}

void Context::ReserveSampleScratch(size_t n) {
  if (sampleIn_.size() < n) sampleIn_.resize(n);
  if (sampleOut_.size() < n) sampleOut_.resize(n);
}

std::unique_ptr<Context> NewContext(int32_t maxBlockSize, size_t changeCapacity,
                                    std::shared_ptr<param::Registry> params) {
  return std::make_unique<Context>(maxBlockSize, changeCapacity, std::move(params));
}

MultiBusContext* NewMultiBusContext(Context& ctx, std::shared_ptr<bus::Configuration> config) {
  if (!config) {
    ctx.Buses.reset();
    return nullptr;
  }
  auto multi = std::make_unique<MultiBusContext>();
  multi->Owner = &ctx;
  const int32_t inputs = config->GetBusCount(bus::MediaTypeAudio, bus::DirectionInput);
  const int32_t outputs = config->GetBusCount(bus::MediaTypeAudio, bus::DirectionOutput);
  multi->InputBuses.reserve(static_cast<size_t>(inputs));
  multi->OutputBuses.reserve(static_cast<size_t>(outputs));
  for (int32_t i = 0; i < inputs; ++i) {
    multi->InputBuses.push_back(
        BusBuffers{{}, *config->GetBusInfo(bus::MediaTypeAudio, bus::DirectionInput, i)});
  }
  for (int32_t i = 0; i < outputs; ++i) {
    multi->OutputBuses.push_back(
        BusBuffers{{}, *config->GetBusInfo(bus::MediaTypeAudio, bus::DirectionOutput, i)});
  }
  const size_t inChannels = static_cast<size_t>(config->TotalChannelCount(bus::DirectionInput));
  const size_t outChannels = static_cast<size_t>(config->TotalChannelCount(bus::DirectionOutput));
  ctx.Input.Reserve(inChannels);
  ctx.Output.Reserve(outChannels);
  ctx.ReserveSampleScratch(std::max(inChannels, outChannels));
  multi->BusConfig = std::move(config);
  ctx.Buses = std::move(multi);
  return ctx.Buses.get();
}

}  // namespace tessel::process
