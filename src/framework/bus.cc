// Bus lookup, switching, validation and the configuration builder.
#include "framework/bus.h"

#include <utility>

#include "base/format.h"

namespace tessel::bus {

namespace {

// The list holding buses of the media type; null for an unknown media type.
const std::vector<Info>* busList(const Configuration& config, int32_t mediaType) {
  // Callers must handle the null: find reports no bus and GetBusCount reports 0.
  return mediaType == MediaTypeAudio   ? &config.AudioBuses
         : mediaType == MediaTypeEvent ? &config.EventBuses
                                       : nullptr;
}

}  // namespace

bool Info::Active() const {
  // The acquire load pairs with the release store in SetBusActive, so a thread that sees the new
  // state also sees what the switching thread wrote before it.
  return ActiveFlag ? ActiveFlag->load(std::memory_order_acquire) : IsActive;
}

// Only buses of the wanted direction advance the count. In a list of input, output, input, asking
// for input 1 gives the third entry. The pointer refers into the configuration's own vector, so it
// must not be kept across a change to that list.
const Info* Configuration::find(int32_t mediaType, int32_t direction, int32_t index) const {
  const std::vector<Info>* list = busList(*this, mediaType);
  if (list == nullptr || index < 0) return nullptr;
  int32_t seen = 0;
  for (const Info& info : *list) {
    if (info.Direction != direction) continue;
    if (seen == index) return &info;
    ++seen;
  }
  return nullptr;
}

int32_t Configuration::GetBusCount(int32_t mediaType, int32_t direction) const {
  const std::vector<Info>* list = busList(*this, mediaType);
  if (list == nullptr) return 0;
  int32_t count = 0;
  for (const Info& info : *list) count += info.Direction == direction ? 1 : 0;
  return count;
}

std::optional<Info> Configuration::GetBusInfo(int32_t mediaType, int32_t direction,
                                              int32_t index) const {
  const Info* info = find(mediaType, direction, index);
  if (info == nullptr) return std::nullopt;
  Info copy = *info;
  // IsActive becomes a snapshot, while Active() on the copy still follows later switches through
  // the shared flag.
  copy.IsActive = info->Active();
  return copy;
}

Error Configuration::SetBusActive(int32_t mediaType, int32_t direction, int32_t index,
                                  bool active) {
  // find is const and so gives a pointer to const; this method is not const, so the bus may be
  // changed through it.
  Info* info = const_cast<Info*>(find(mediaType, direction, index));
  if (info == nullptr) {
    return Errorf("%w: mediaType=%d, direction=%d, index=%d", Error(ErrBusNotFound), mediaType,
                  direction, index);
  }
  if (info->ActiveFlag) {
    // This reaches every copy that shares the flag but leaves IsActive as it was, so read the
    // state through Active() or GetBusInfo.
    info->ActiveFlag->store(active, std::memory_order_release);
  } else {
    info->IsActive = active;
  }
  return {};
}

Error Configuration::Validate() const {
  // A main output in either list is enough, so a layout with one main event output and no audio
  // buses passes.
  bool mainOutput = false;
  for (const Info& info : AudioBuses) {
    mainOutput = mainOutput || (info.Direction == DirectionOutput && info.BusType == BusTypeMain);
  }
  for (const Info& info : EventBuses) {
    mainOutput = mainOutput || (info.Direction == DirectionOutput && info.BusType == BusTypeMain);
  }
  if (!mainOutput) return ErrNoMainOutputBus;
  // Stops at the first bad bus in declaration order. Counts of 1 and 32 pass, 0 and 33 fail; event
  // buses are not looked at here.
  for (const Info& info : AudioBuses) {
    if (info.ChannelCount <= 0) {
      return Errorf("%w %d for bus %q", Error(ErrInvalidChannelCount), info.ChannelCount,
                    info.Name);
    }
    if (info.ChannelCount > MaxChannelCount) {
      return Errorf("%w: %d exceeds %d for bus %q", Error(ErrChannelCountTooHigh),
                    info.ChannelCount, MaxChannelCount, info.Name);
    }
  }
  return {};
}

int32_t Configuration::TotalChannelCount(int32_t direction) const {
  // The sum may run on a configuration that was never validated, so it is kept in 64 bits and
  // clamped: two buses of 2000000000 channels give INT32_MAX instead of overflowing.
  int64_t total = 0;
  for (const Info& info : AudioBuses) {
    if (info.Direction == direction && info.ChannelCount > 0) total += info.ChannelCount;
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// The base class is initialised before err_, so the text is read from err before the move empties
// it.
ConfigurationError::ConfigurationError(Error err)
    : std::runtime_error("bus: invalid configuration: " + err.Text()), err_(std::move(err)) {}

namespace {

// Each call makes its own flag, so buses added separately switch independently. The flag, IsActive
// and DefaultActive must start out in agreement.
Info mainBus(int32_t mediaType, int32_t direction, std::string name, int32_t channelCount) {
  Info info;
  info.MediaType = mediaType;
  info.Direction = direction;
  info.ChannelCount = channelCount;
  info.Name = std::move(name);
  info.BusType = BusTypeMain;
  info.IsActive = true;
  info.DefaultActive = true;
  info.ActiveFlag = std::make_shared<std::atomic<bool>>(true);
  return info;
}

}  // namespace

// Like the other adders below, this accepts any channel count; a bad one shows up only in
// Validate.
Builder& Builder::WithAudioInput(std::string name, int32_t channelCount) {
  config_.AudioBuses.push_back(
      mainBus(MediaTypeAudio, DirectionInput, std::move(name), channelCount));
  return *this;
}

Builder& Builder::WithAudioOutput(std::string name, int32_t channelCount) {
  config_.AudioBuses.push_back(
      mainBus(MediaTypeAudio, DirectionOutput, std::move(name), channelCount));
  return *this;
}

Builder& Builder::WithEventInput(std::string name, int32_t channelCount) {
  config_.EventBuses.push_back(
      mainBus(MediaTypeEvent, DirectionInput, std::move(name), channelCount));
  return *this;
}

Builder& Builder::WithEventOutput(std::string name, int32_t channelCount) {
  config_.EventBuses.push_back(
      mainBus(MediaTypeEvent, DirectionOutput, std::move(name), channelCount));
  return *this;
}

Builder& Builder::WithBus(Info info) {
  // A rejected bus is not stored. Only its error is kept, so the call chain can go on and several
  // problems can be reported together.
  if (info.Direction != DirectionInput && info.Direction != DirectionOutput) {
    errors_.push_back(Errorf("bus %q: unknown direction %d", info.Name, info.Direction));
    return *this;
  }
  // Every bus the builder makes can be switched while processing runs. A bus without a flag is
  // active by default exactly when IsActive is set, and keeps that meaning with one.
  if (!info.ActiveFlag) {
    // A bus that brings its own flag skips this step and keeps its DefaultActive as given.
    info.ActiveFlag = std::make_shared<std::atomic<bool>>(info.IsActive);
    info.DefaultActive = info.IsActive;
  }
  if (info.MediaType == MediaTypeAudio) {
    config_.AudioBuses.push_back(std::move(info));
  } else if (info.MediaType == MediaTypeEvent) {
    config_.EventBuses.push_back(std::move(info));
  } else {
    errors_.push_back(Errorf("bus %q: unknown media type %d", info.Name, info.MediaType));
  }
  return *this;
}

Error Builder::Validate() const {
  // Recorded errors go first, because a rejected bus may be the very main output that the layout
  // check would then report as absent.
  if (!errors_.empty()) return Errorf("builder errors: %w", Join(errors_));
  return config_.Validate();
}

Result<Configuration> Builder::Build() const {
  // The configuration is filled in even when validation fails, so callers must look at err before
  // using the value.
  return {config_, Validate()};
}

Configuration Builder::MustBuild() const {
  Result<Configuration> built = Build();
  if (built.err) throw ConfigurationError(built.err);
  // Build returned a copy, so moving out of it leaves the builder's own buses in place for another
  // build.
  return std::move(built.value);
}

Builder NewBuilder() {
  return Builder();
}

Configuration Stereo() {
  return NewBuilder().WithStereoInput("Stereo In").WithStereoOutput("Stereo Out").MustBuild();
}

}  // namespace tessel::bus
