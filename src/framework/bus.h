// Bus configuration: the audio and event buses a processor declares, their validation and the
// shared active flags the host switches.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"

namespace tessel::bus {

// Values as VST3 numbers them; other bus types than main are auxiliary.
inline constexpr int32_t MediaTypeAudio = 0;
inline constexpr int32_t MediaTypeEvent = 1;
inline constexpr int32_t DirectionInput = 0;
inline constexpr int32_t DirectionOutput = 1;
inline constexpr int32_t BusTypeMain = 0;
inline constexpr int32_t BusTypeAux = 1;

inline constexpr int32_t MaxChannelCount = 32;

inline constexpr Sentinel ErrBusNotFound{"bus not found"};
inline constexpr Sentinel ErrNoMainOutputBus{
    "configuration must have at least one main output bus (audio or event)"};
inline constexpr Sentinel ErrInvalidChannelCount{"invalid channel count"};
inline constexpr Sentinel ErrChannelCountTooHigh{"channel count exceeds maximum"};

// One bus. Copies share the active flag, so a copy taken for the audio thread sees the host's
// later switches.
struct Info {
  int32_t MediaType = MediaTypeAudio;
  int32_t Direction = DirectionInput;
  int32_t ChannelCount = 0;
  std::string Name;
  int32_t BusType = BusTypeMain;
  bool IsActive = false;
  bool DefaultActive = false;
  // Written by the host's controller thread and read by the audio thread; may be null, and then
  // IsActive is the state (such a bus must not be switched while processing runs).
  std::shared_ptr<std::atomic<bool>> ActiveFlag;

  // The current state: the shared flag when there is one, else IsActive.
  bool Active() const;
  // The host's default-active flag: DefaultActive where there is a shared flag, else IsActive.
  bool ActiveByDefault() const { return ActiveFlag ? DefaultActive : IsActive; }
};

// Audio and event buses, each list in declaration order. A bus is addressed by media type,
// direction and an index counting only the buses of that media type and direction.
class Configuration {
 public:
  std::vector<Info> AudioBuses;
  std::vector<Info> EventBuses;

  // Number of buses of the media type with the direction; 0 for an unknown media type.
  int32_t GetBusCount(int32_t mediaType, int32_t direction) const;
  // A copy of the bus with IsActive holding its current state; none when there is no such bus.
  std::optional<Info> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) const;
  // Stores the state into the bus's shared flag (or IsActive where it has none).
  Error SetBusActive(int32_t mediaType, int32_t direction, int32_t index, bool active);

  // A main output bus must exist and every audio bus needs 1 to 32 channels.
  Error Validate() const;
  // Sum of the channel counts of the audio buses of a direction.
  int32_t TotalChannelCount(int32_t direction) const;

 private:
  const Info* find(int32_t mediaType, int32_t direction, int32_t index) const;
};

// Thrown by MustBuild; carries the validation error.
class ConfigurationError : public std::runtime_error {
 public:
  explicit ConfigurationError(Error err);
  const Error& Err() const { return err_; }

 private:
  Error err_;
};

// Collects buses; problems are recorded and reported by Validate.
class Builder {
 public:
  // A main audio bus, active and active by default, with a new shared flag set.
  Builder& WithAudioInput(std::string name, int32_t channelCount);
  Builder& WithAudioOutput(std::string name, int32_t channelCount);
  Builder& WithStereoInput(std::string name) { return WithAudioInput(std::move(name), 2); }
  Builder& WithStereoOutput(std::string name) { return WithAudioOutput(std::move(name), 2); }
  // A main event bus (16 MIDI channels by default), active, with a new shared flag set.
  Builder& WithEventInput(std::string name, int32_t channelCount = 16);
  Builder& WithEventOutput(std::string name, int32_t channelCount = 16);
  // Any bus as given; one without a shared flag gets one holding its IsActive (and is then active
  // by default when IsActive is set). Configurations built from one builder share its buses'
  // flags. An unknown media type or direction is recorded as an error.
  Builder& WithBus(Info info);

  Error Validate() const;
  Result<Configuration> Build() const;
  // For fixed layouts that cannot be wrong: throws ConfigurationError when validation fails.
  Configuration MustBuild() const;

 private:
  Configuration config_;
  std::vector<Error> errors_;
};

Builder NewBuilder();

// Two main stereo buses, "Stereo In" and "Stereo Out", both active.
Configuration Stereo();

}  // namespace tessel::bus
