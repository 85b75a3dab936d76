// VST3 processing side: IComponent, IAudioProcessor, their records, events, host lists.
#pragma once

#include <bit>

#include "vst3/abi_base.h"

namespace tessel::vst3 {

// ---- Constants ----

// Media types.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
// A count for sizing or bounds checks, not a media type itself; valid types are 0 and 1.
inline constexpr int32 kNumMediaTypes = 2;

// Bus directions.
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;

// Bus types.
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;

// I/O modes (setIoMode).
inline constexpr IoMode kSimple = 0;
inline constexpr IoMode kAdvanced = 1;
inline constexpr IoMode kOfflineProcessing = 2;

// Process modes.
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;

// Symbolic sample sizes.
inline constexpr int32 kSample32 = 0;
// These are selectors, not byte sizes. The value picks channelBuffers32 or channelBuffers64 in
// AudioBusBuffers.
inline constexpr int32 kSample64 = 1;

// Tail lengths (getTailSamples).
inline constexpr uint32 kNoTail = 0;
// The largest uint32, so test for it before doing arithmetic: adding even one sample wraps to 0,
// which equals kNoTail.
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

// Speaker bits of a SpeakerArrangement.
inline constexpr Speaker kSpeakerL = 0x1;
inline constexpr Speaker kSpeakerR = 0x2;
inline constexpr Speaker kSpeakerC = 0x4;
inline constexpr Speaker kSpeakerLfe = 0x8;
inline constexpr Speaker kSpeakerLs = 0x10;
inline constexpr Speaker kSpeakerRs = 0x20;
// The side speakers do not follow directly on kSpeakerRs, so a bit's position is not a channel
// index. A channel's index is the number of set bits below its own bit.
inline constexpr Speaker kSpeakerSl = 0x200;
inline constexpr Speaker kSpeakerSr = 0x400;
inline constexpr Speaker kSpeakerM = 0x80000;

namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
// Mono is the M bit, not C.
inline constexpr SpeakerArrangement kMono = kSpeakerM;
// 0x1 | 0x2 = 0x3, two channels.
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
// 0x3 | 0x10 | 0x20 = 0x33, four channels with neither centre nor LFE.
inline constexpr SpeakerArrangement k40Music = kStereo | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k50 = k40Music | kSpeakerC;
// 0x37 | 0x8 = 0x3F, six channels. The LFE bit lies below the surround bits, so LFE is channel 3
// and Ls is channel 4.
inline constexpr SpeakerArrangement k51 = k50 | kSpeakerLfe;
// Built on k50 rather than k51, so there is no LFE: 0x37 | 0x600 = 0x637, seven channels. k71Music
// adds it and gives 0x63F, eight channels.
inline constexpr SpeakerArrangement k70Music = k50 | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k71Music = k70Music | kSpeakerLfe;
}  // namespace SpeakerArr

// The channel count of an arrangement is its number of set bits.
constexpr int32 SpeakerChannelCount(SpeakerArrangement arr) {
  // Bits without a name above count as well. k51 (0x3F) gives 6, kMono gives 1 although its bit is
  // high up, and kEmpty gives 0. std::popcount accepts only unsigned types, which
  // SpeakerArrangement is.
  return static_cast<int32>(std::popcount(arr));
}

// ---- Bus records ----

struct BusInfo {
  // Bits for the flags field, to be combined with | and tested with &.
  static constexpr uint32 kDefaultActive = 1;
  static constexpr uint32 kIsControlVoltage = 2;

  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  // The text is stored inline as 128 UTF-16 units, terminator included, so a writer has to cut
  // longer names. It takes 256 bytes, from offset 12 up to busType at 268.
  String128 name;
  BusType busType;
  uint32 flags;
};
// 12 bytes of integers, 256 of name and 8 more make 276. Nothing here needs 8-byte alignment, so
// there is no padding.
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, mediaType) == 0);
static_assert(offsetof(BusInfo, direction) == 4);
static_assert(offsetof(BusInfo, channelCount) == 8);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

// Names a channel on a bus. getRoutingInfo takes two of these, one for the input side and one for
// the output side it leads to.
struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;  // -1 = all channels
};
static_assert(sizeof(RoutingInfo) == 12 && alignof(RoutingInfo) == 4);
static_assert(offsetof(RoutingInfo, mediaType) == 0);
static_assert(offsetof(RoutingInfo, busIndex) == 4);
static_assert(offsetof(RoutingInfo, channel) == 8);

// ---- Processing records ----

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  // The upper limit for ProcessData::numSamples; blocks may be shorter, so size buffers by this
  // and loop by numSamples.
  int32 maxSamplesPerBlock;
  // The double needs 8-byte alignment, so bytes 12..15 are padding and the rate starts at 16.
  SampleRate sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, processMode) == 0);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

struct AudioBusBuffers {
  // Counts the pointers in the channel array. Four bytes of padding follow, which put silenceFlags
  // at 8.
  int32 numChannels;
  // For a stereo bus with both channels silent the value is 0x3. The flag is a hint beside the
  // buffers and does not replace their contents.
  uint64 silenceFlags;  // bit c set: channel c is silent
  // Which member is valid follows ProcessData::symbolicSampleSize.
  union {
    // An array of numChannels pointers, one per channel, so samples are not interleaved:
    // channelBuffers32[c][i] is frame i of channel c.
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};
// Both union members are pointers and share offset 16, so the record has one size for either
// sample type.
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, numChannels) == 0);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(offsetof(AudioBusBuffers, channelBuffers64) == 16);

struct Chord {
  static constexpr int16 kChordMask = 0x0FFF;
  // 0xF000 does not fit a positive int16, hence the cast; the stored value is -4096. In an
  // expression it widens to int with the sign kept, so compare a masked result with 0 rather than
  // with 0xF000.
  static constexpr int16 kReservedMask = static_cast<int16>(0xF000);

  uint8 keyNote;
  uint8 rootNote;
  // Twelve low bits, one per semitone, as kChordMask selects them.
  int16 chordMask;
};
static_assert(sizeof(Chord) == 4 && alignof(Chord) == 2);
static_assert(offsetof(Chord, keyNote) == 0);
static_assert(offsetof(Chord, rootNote) == 1);
static_assert(offsetof(Chord, chordMask) == 2);

struct FrameRate {
  // Pull-down slows the nominal rate by 1000/1001: framesPerSecond 30 with this bit means about
  // 29.97. Using framesPerSecond alone drifts against the real timecode.
  static constexpr uint32 kPullDownRate = 1;
  static constexpr uint32 kDropRate = 2;

  uint32 framesPerSecond;
  uint32 flags;
};
static_assert(sizeof(FrameRate) == 8 && alignof(FrameRate) == 4);
static_assert(offsetof(FrameRate, framesPerSecond) == 0);
static_assert(offsetof(FrameRate, flags) == 4);

// The host's transport and timing for one block. The low state bits describe the transport, and
// the Valid bits say which optional fields have been filled in. A field whose Valid bit is clear
// must not be read as data.
struct ProcessContext {
  static constexpr uint32 kPlaying = 0x2;
  // Says that looping is on. Whether cycleStartMusic and cycleEndMusic can be read is a separate
  // matter, told by kCycleValid.
  static constexpr uint32 kCycleActive = 0x4;
  static constexpr uint32 kRecording = 0x8;
  static constexpr uint32 kSystemTimeValid = 0x100;
  static constexpr uint32 kProjectTimeMusicValid = 0x200;
  static constexpr uint32 kTempoValid = 0x400;
  static constexpr uint32 kBarPositionValid = 0x800;
  static constexpr uint32 kCycleValid = 0x1000;
  static constexpr uint32 kTimeSigValid = 0x2000;
  // Covers two fields together, smpteOffsetSubframes and frameRate.
  static constexpr uint32 kSmpteValid = 0x4000;
  static constexpr uint32 kClockValid = 0x8000;
  static constexpr uint32 kContTimeValid = 0x20000;
  static constexpr uint32 kChordValid = 0x40000;

  // Four bytes of padding follow, because sampleRate needs 8-byte alignment.
  uint32 state;
  SampleRate sampleRate;
  TSamples projectTimeSamples;
  // In nanoseconds, unlike the neighbouring times, which count samples.
  int64 systemTime;
  TSamples continousTimeSamples;  // the published field name is spelled so
  TQuarterNotes projectTimeMusic;
  // Measured in quarter notes, not in beats of the time signature. In 6/8 a bar lasts 6 * 4 / 8 =
  // 3 quarter notes, so successive bars start 3 apart.
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  // A subframe is 1/80 of a frame, so 25 frames per second make 2000 subframes per second.
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  // Distance to the nearest MIDI clock, of which there are 24 per quarter note; it may be
  // negative. At 120 BPM and 48000 Hz a quarter note is 24000 samples and clocks lie 1000 samples
  // apart.
  int32 samplesToNextClock;
};
// The last field ends at 108; the size is rounded up to 112 to keep the 8-byte alignment.
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, state) == 0);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, systemTime) == 24);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, barPositionMusic) == 48);
static_assert(offsetof(ProcessContext, cycleStartMusic) == 56);
static_assert(offsetof(ProcessContext, cycleEndMusic) == 64);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, timeSigDenominator) == 84);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

// ---- Events ----

inline constexpr int32 kNoteIDUserRangeLowerBound = -10000;
// Both bounds are negative, and the range stays clear of -1, the id that stands for none.
inline constexpr int32 kNoteIDUserRangeUpperBound = -1000;

struct NoteOnEvent {
  int16 channel;
  int16 pitch;     // 0..127
  float tuning;    // cents
  float velocity;  // 0..1
  int32 length;    // frames
  int32 noteId;    // -1 = none
};
static_assert(sizeof(NoteOnEvent) == 20 && alignof(NoteOnEvent) == 4);
static_assert(offsetof(NoteOnEvent, channel) == 0);
static_assert(offsetof(NoteOnEvent, pitch) == 2);
static_assert(offsetof(NoteOnEvent, tuning) == 4);
static_assert(offsetof(NoteOnEvent, velocity) == 8);
static_assert(offsetof(NoteOnEvent, length) == 12);
static_assert(offsetof(NoteOnEvent, noteId) == 16);

// Not a prefix of NoteOnEvent: only channel and pitch share their offsets. Velocity is at 4 here
// and at 8 there, while tuning is at 12 here and at 4 there, so the two cannot be read through one
// type.
struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  // Matches the noteId of the note-on. When it is -1, channel and pitch have to identify the note.
  int32 noteId;
  float tuning;
};
static_assert(sizeof(NoteOffEvent) == 16 && alignof(NoteOffEvent) == 4);
static_assert(offsetof(NoteOffEvent, channel) == 0);
static_assert(offsetof(NoteOffEvent, pitch) == 2);
static_assert(offsetof(NoteOffEvent, velocity) == 4);
static_assert(offsetof(NoteOffEvent, noteId) == 8);
static_assert(offsetof(NoteOffEvent, tuning) == 12);

struct DataEvent {
  static constexpr uint32 kMidiSysEx = 0;

  uint32 size;
  uint32 type;
  // Copying the event copies this pointer, not the size bytes behind it. Code that keeps the data
  // for later needs its own copy.
  const uint8* bytes;
};
static_assert(sizeof(DataEvent) == 16 && alignof(DataEvent) == 8);
static_assert(offsetof(DataEvent, size) == 0);
static_assert(offsetof(DataEvent, type) == 4);
static_assert(offsetof(DataEvent, bytes) == 8);

struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};
static_assert(sizeof(PolyPressureEvent) == 12 && alignof(PolyPressureEvent) == 4);
static_assert(offsetof(PolyPressureEvent, channel) == 0);
static_assert(offsetof(PolyPressureEvent, pitch) == 2);
static_assert(offsetof(PolyPressureEvent, pressure) == 4);
static_assert(offsetof(PolyPressureEvent, noteId) == 8);

// Carries no channel or pitch, so noteId is the link to the sounding note.
struct NoteExpressionValueEvent {
  uint32 typeId;
  int32 noteId;
  double value;
};
static_assert(sizeof(NoteExpressionValueEvent) == 16 && alignof(NoteExpressionValueEvent) == 8);
static_assert(offsetof(NoteExpressionValueEvent, typeId) == 0);
static_assert(offsetof(NoteExpressionValueEvent, noteId) == 4);
static_assert(offsetof(NoteExpressionValueEvent, value) == 8);

struct NoteExpressionTextEvent {
  uint32 typeId;
  int32 noteId;
  // Counts UTF-16 units, not bytes: a length of 5 spans 10 bytes. Padding after it fills 12..15 so
  // that the pointer lands at 16.
  uint32 textLen;
  const char16* text;
};
static_assert(sizeof(NoteExpressionTextEvent) == 24 && alignof(NoteExpressionTextEvent) == 8);
static_assert(offsetof(NoteExpressionTextEvent, typeId) == 0);
static_assert(offsetof(NoteExpressionTextEvent, noteId) == 4);
static_assert(offsetof(NoteExpressionTextEvent, textLen) == 8);
static_assert(offsetof(NoteExpressionTextEvent, text) == 16);

struct ChordEvent {
  int16 root;
  int16 bassNote;
  int16 mask;
  // The four 2-byte fields fill 8 bytes exactly, so the pointer follows with no padding.
  uint16 textLen;
  const char16* text;
};
static_assert(sizeof(ChordEvent) == 16 && alignof(ChordEvent) == 8);
static_assert(offsetof(ChordEvent, root) == 0);
static_assert(offsetof(ChordEvent, bassNote) == 2);
static_assert(offsetof(ChordEvent, mask) == 4);
static_assert(offsetof(ChordEvent, textLen) == 6);
static_assert(offsetof(ChordEvent, text) == 8);

struct ScaleEvent {
  int16 root;
  int16 mask;
  // With three 2-byte fields before the pointer, bytes 6 and 7 are padding, unlike in ChordEvent.
  uint16 textLen;
  const char16* text;
};
static_assert(sizeof(ScaleEvent) == 16 && alignof(ScaleEvent) == 8);
static_assert(offsetof(ScaleEvent, root) == 0);
static_assert(offsetof(ScaleEvent, mask) == 2);
static_assert(offsetof(ScaleEvent, textLen) == 4);
static_assert(offsetof(ScaleEvent, text) == 8);

struct LegacyMIDICCOutEvent {
  // Unsigned because controller numbers go past the MIDI range of 0..127: 128 and up stand for
  // messages such as aftertouch and pitch bend. As int8 these would turn negative.
  uint8 controlNumber;
  int8 channel;
  int8 value;
  // Second data byte for messages that need two, such as pitch bend.
  int8 value2;
};
static_assert(sizeof(LegacyMIDICCOutEvent) == 4 && alignof(LegacyMIDICCOutEvent) == 1);
static_assert(offsetof(LegacyMIDICCOutEvent, controlNumber) == 0);
static_assert(offsetof(LegacyMIDICCOutEvent, channel) == 1);
static_assert(offsetof(LegacyMIDICCOutEvent, value) == 2);
static_assert(offsetof(LegacyMIDICCOutEvent, value2) == 3);

struct Event {
  // Event types.
  static constexpr uint16 kNoteOnEvent = 0;
  static constexpr uint16 kNoteOffEvent = 1;
  static constexpr uint16 kDataEvent = 2;
  static constexpr uint16 kPolyPressureEvent = 3;
  static constexpr uint16 kNoteExpressionValueEvent = 4;
  static constexpr uint16 kNoteExpressionTextEvent = 5;
  static constexpr uint16 kChordEvent = 6;
  static constexpr uint16 kScaleEvent = 7;
  // The largest uint16, far from the consecutive types 0..7, so a table indexed by type needs a
  // separate case for it.
  static constexpr uint16 kLegacyMIDICCOutEvent = 65535;
  // Event flags.
  static constexpr uint16 kIsLive = 1;
  static constexpr uint16 kUserReserved1 = 1 << 14;
  // 1 << 15 is 32768, which fits the unsigned flags field but would not fit int16.
  static constexpr uint16 kUserReserved2 = 1 << 15;

  int32 busIndex;
  // Lies within 0..numSamples - 1 of the block. An event at 64 in a 256-frame block takes effect
  // after the first 64 frames are rendered.
  int32 sampleOffset;  // frames from the block start
  TQuarterNotes ppqPosition;
  uint16 flags;
  // Check this before touching the union. Byte 28 of the record is velocity in a note-off but
  // tuning in a note-on, so a wrong choice reads plausible but false numbers.
  uint16 type;
  // Which member is valid follows `type`.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionTextEvent noteExpressionText;
    ChordEvent chord;
    ScaleEvent scale;
    LegacyMIDICCOutEvent midiCCOut;
  };
};
// The header ends at 20 and the union starts at 24, as some members hold a pointer or a double.
// The largest member takes 24 bytes, which gives 48.
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, busIndex) == 0);
static_assert(offsetof(Event, sampleOffset) == 4);
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, noteOn) == 24);
static_assert(offsetof(Event, noteOff) == 24);
static_assert(offsetof(Event, data) == 24);
static_assert(offsetof(Event, polyPressure) == 24);
static_assert(offsetof(Event, noteExpressionValue) == 24);
static_assert(offsetof(Event, noteExpressionText) == 24);
static_assert(offsetof(Event, chord) == 24);
static_assert(offsetof(Event, scale) == 24);
static_assert(offsetof(Event, midiCCOut) == 24);

// ---- Host lists read during process ----

struct IParamValueQueueVtbl {
  // These three slots repeat FUnknownVtbl in the same order, as in the other tables below, so a
  // pointer to any of these interfaces can also be used as an FUnknown.
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  ParamID (*getParameterId)(void* self);
  int32 (*getPointCount)(void* self);
  // Index runs from 0 to getPointCount() - 1. Offset and value come back through the pointers, and
  // the value is normalized to 0..1 rather than in the parameter's own units.
  tresult (*getPoint)(void* self, int32 index, int32* sampleOffset, ParamValue* value);
  tresult (*addPoint)(void* self, int32 sampleOffset, ParamValue value, int32* index);
};
// A call goes by slot position alone, so swapping two entries would still compile at the call
// sites but reach a different method. The size and offset checks catch that at build time.
static_assert(sizeof(IParamValueQueueVtbl) == 7 * 8);
static_assert(offsetof(IParamValueQueueVtbl, getParameterId) == 3 * 8);
static_assert(offsetof(IParamValueQueueVtbl, getPointCount) == 4 * 8);
static_assert(offsetof(IParamValueQueueVtbl, getPoint) == 5 * 8);
static_assert(offsetof(IParamValueQueueVtbl, addPoint) == 6 * 8);

struct IParamValueQueue {
  // A method is called through the table with the object passed again as self:
  // q->vtbl->getPointCount(q).
  const IParamValueQueueVtbl* vtbl;
};

inline constexpr Uid kIParamValueQueueIid = MakeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

// The outer level of the automation data: one queue per changed parameter, and within each queue
// the points for the block. A reader loops over getParameterCount, then over getPointCount.
struct IParameterChangesVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  int32 (*getParameterCount)(void* self);
  IParamValueQueue* (*getParameterData)(void* self, int32 index);
  // The id is passed by address because the interface declares it as a C++ reference, which
  // travels as a pointer in this ABI. Passing the number itself would make the callee read from
  // that address.
  IParamValueQueue* (*addParameterData)(void* self, const ParamID* id, int32* index);
};
static_assert(sizeof(IParameterChangesVtbl) == 6 * 8);
static_assert(offsetof(IParameterChangesVtbl, getParameterCount) == 3 * 8);
static_assert(offsetof(IParameterChangesVtbl, getParameterData) == 4 * 8);
static_assert(offsetof(IParameterChangesVtbl, addParameterData) == 5 * 8);

struct IParameterChanges {
  const IParameterChangesVtbl* vtbl;
};

inline constexpr Uid kIParameterChangesIid =
    MakeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

struct IEventListVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  int32 (*getEventCount)(void* self);
  // Fills a record owned by the caller. Text and data members still point at memory outside that
  // record.
  tresult (*getEvent)(void* self, int32 index, Event* e);
  tresult (*addEvent)(void* self, Event* e);
};
static_assert(sizeof(IEventListVtbl) == 6 * 8);
static_assert(offsetof(IEventListVtbl, getEventCount) == 3 * 8);
static_assert(offsetof(IEventListVtbl, getEvent) == 4 * 8);
static_assert(offsetof(IEventListVtbl, addEvent) == 5 * 8);

struct IEventList {
  const IEventListVtbl* vtbl;
};

inline constexpr Uid kIEventListIid = MakeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  // May be 0 when the host only wants parameter changes delivered; then there may be no audio
  // buses either, so handle the changes before relying on buffers.
  int32 numSamples;
  // Counts buses, not channels: one stereo input gives 1 here and numChannels 2 in inputs[0].
  int32 numInputs;  // number of input AudioBusBuffers
  // Five int32 fields end at 20, so 4 bytes of padding come before the first pointer at 24.
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;  // each of these four may be null
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;  // may be null
};
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, processMode) == 0);
static_assert(offsetof(ProcessData, symbolicSampleSize) == 4);
static_assert(offsetof(ProcessData, numSamples) == 8);
static_assert(offsetof(ProcessData, numInputs) == 12);
static_assert(offsetof(ProcessData, numOutputs) == 16);
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
static_assert(offsetof(ProcessData, processContext) == 72);

// ---- IBStream (host streams for the state calls) ----

inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;

struct IBStreamVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Compare numBytesRead with the request, since a stream near its end can deliver less. The count
  // is an int32, while seek and tell use 64-bit positions.
  tresult (*read)(void* self, void* buffer, int32 numBytes, int32* numBytesRead);
  tresult (*write)(void* self, void* buffer, int32 numBytes, int32* numBytesWritten);
  // The meaning of pos depends on mode: with kIBSeekEnd, -4 means four bytes before the end. The
  // new position comes back through result.
  tresult (*seek)(void* self, int64 pos, int32 mode, int64* result);
  tresult (*tell)(void* self, int64* pos);
};
static_assert(sizeof(IBStreamVtbl) == 7 * 8);
static_assert(offsetof(IBStreamVtbl, read) == 3 * 8);
static_assert(offsetof(IBStreamVtbl, write) == 4 * 8);
static_assert(offsetof(IBStreamVtbl, seek) == 5 * 8);
static_assert(offsetof(IBStreamVtbl, tell) == 6 * 8);

struct IBStream {
  const IBStreamVtbl* vtbl;
};

inline constexpr Uid kIBStreamIid = MakeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kISizeableStreamIid = MakeUid(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);

// ---- IPluginBase, IComponent ----

struct IPluginBaseVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Opens the object's working life and hands over the host context; terminate closes it. What is
  // acquired from the context has to be released by then.
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
};
static_assert(sizeof(IPluginBaseVtbl) == 5 * 8);
static_assert(offsetof(IPluginBaseVtbl, initialize) == 3 * 8);
static_assert(offsetof(IPluginBaseVtbl, terminate) == 4 * 8);

struct IPluginBase {
  const IPluginBaseVtbl* vtbl;
};

inline constexpr Uid kIPluginBaseIid = MakeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

// The first five slots equal IPluginBaseVtbl, so one component pointer can answer queries for
// FUnknown, IPluginBase and IComponent.
struct IComponentVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
  // The callee writes 16 raw bytes into classId. An id may contain zero bytes and has no
  // terminator, so string functions must not be used on it.
  tresult (*getControllerClassId)(void* self, char* classId);
  tresult (*setIoMode)(void* self, IoMode mode);
  // Buses are numbered separately for each pair of type and direction, so index 0 exists once for
  // audio inputs and again for audio outputs.
  int32 (*getBusCount)(void* self, MediaType type, BusDirection dir);
  tresult (*getBusInfo)(void* self, MediaType type, BusDirection dir, int32 index, BusInfo* bus);
  tresult (*getRoutingInfo)(void* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
  tresult (*activateBus)(void* self, MediaType type, BusDirection dir, int32 index, TBool state);
  tresult (*setActive)(void* self, TBool state);
  tresult (*setState)(void* self, IBStream* state);
  // The counterpart of setState: this one writes to the stream and setState reads from it, so both
  // must agree on the byte layout.
  tresult (*getState)(void* self, IBStream* state);
};
static_assert(sizeof(IComponentVtbl) == 14 * 8);
static_assert(offsetof(IComponentVtbl, initialize) == 3 * 8);
static_assert(offsetof(IComponentVtbl, terminate) == 4 * 8);
static_assert(offsetof(IComponentVtbl, getControllerClassId) == 5 * 8);
static_assert(offsetof(IComponentVtbl, setIoMode) == 6 * 8);
static_assert(offsetof(IComponentVtbl, getBusCount) == 7 * 8);
static_assert(offsetof(IComponentVtbl, getBusInfo) == 8 * 8);
static_assert(offsetof(IComponentVtbl, getRoutingInfo) == 9 * 8);
static_assert(offsetof(IComponentVtbl, activateBus) == 10 * 8);
static_assert(offsetof(IComponentVtbl, setActive) == 11 * 8);
static_assert(offsetof(IComponentVtbl, setState) == 12 * 8);
static_assert(offsetof(IComponentVtbl, getState) == 13 * 8);

struct IComponent {
  const IComponentVtbl* vtbl;
};

inline constexpr Uid kIComponentIid = MakeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

// ---- IAudioProcessor ----

struct IAudioProcessorVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Each array holds one arrangement per bus: numIns is a number of buses, and the channels of a
  // bus are the set bits of its entry.
  tresult (*setBusArrangements)(void* self, SpeakerArrangement* inputs, int32 numIns,
                                SpeakerArrangement* outputs, int32 numOuts);
  tresult (*getBusArrangement)(void* self, BusDirection dir, int32 index, SpeakerArrangement* arr);
  // The answer is a tresult, not a boolean: yes is kResultTrue, which is 0, and no is
  // kResultFalse, which is 1. Testing it as a truth value inverts the meaning.
  tresult (*canProcessSampleSize)(void* self, int32 symbolicSampleSize);
  uint32 (*getLatencySamples)(void* self);
  // Comes while the component is inactive, before setActive turns it on, so this is where the
  // sample rate and block limit for later allocations are known.
  tresult (*setupProcessing)(void* self, ProcessSetup* setup);
  tresult (*setProcessing)(void* self, TBool state);
  // Runs on the real-time audio thread during playback, so an implementation should not block or
  // allocate here.
  tresult (*process)(void* self, ProcessData* data);
  uint32 (*getTailSamples)(void* self);
};
static_assert(sizeof(IAudioProcessorVtbl) == 11 * 8);
static_assert(offsetof(IAudioProcessorVtbl, setBusArrangements) == 3 * 8);
static_assert(offsetof(IAudioProcessorVtbl, getBusArrangement) == 4 * 8);
static_assert(offsetof(IAudioProcessorVtbl, canProcessSampleSize) == 5 * 8);
static_assert(offsetof(IAudioProcessorVtbl, getLatencySamples) == 6 * 8);
static_assert(offsetof(IAudioProcessorVtbl, setupProcessing) == 7 * 8);
static_assert(offsetof(IAudioProcessorVtbl, setProcessing) == 8 * 8);
static_assert(offsetof(IAudioProcessorVtbl, process) == 9 * 8);
static_assert(offsetof(IAudioProcessorVtbl, getTailSamples) == 10 * 8);

struct IAudioProcessor {
  const IAudioProcessorVtbl* vtbl;
};

inline constexpr Uid kIAudioProcessorIid = MakeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

// ---- IProcessContextRequirements (asked of the audio processor) ----

struct IProcessContextRequirementsVtbl {
  // Static constants take no room in the table, which stays at four slots. These bits differ from
  // those in ProcessContext::state: tempo is 0x40 here but kTempoValid is 0x400 there.
  static constexpr uint32 kNeedSystemTime = 1 << 0;
  static constexpr uint32 kNeedContinousTimeSamples = 1 << 1;
  static constexpr uint32 kNeedProjectTimeMusic = 1 << 2;
  static constexpr uint32 kNeedBarPositionMusic = 1 << 3;
  static constexpr uint32 kNeedCycleMusic = 1 << 4;
  static constexpr uint32 kNeedSamplesToNextClock = 1 << 5;
  static constexpr uint32 kNeedTempo = 1 << 6;
  static constexpr uint32 kNeedTimeSignature = 1 << 7;
  static constexpr uint32 kNeedChord = 1 << 8;
  static constexpr uint32 kNeedFrameRate = 1 << 9;
  static constexpr uint32 kNeedTransportState = 1 << 10;

  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Returns the needed fields as a mask. Tempo and transport state together give 0x40 | 0x400 =
  // 0x440.
  uint32 (*getProcessContextRequirements)(void* self);
};
static_assert(sizeof(IProcessContextRequirementsVtbl) == 4 * 8);
static_assert(offsetof(IProcessContextRequirementsVtbl, getProcessContextRequirements) == 3 * 8);

struct IProcessContextRequirements {
  const IProcessContextRequirementsVtbl* vtbl;
};

inline constexpr Uid kIProcessContextRequirementsIid =
    MakeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

// Ids of interfaces the module neither offers nor calls, so queries for them can be answered no.
inline constexpr Uid kIConnectionPointIid = MakeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIMessageIid = MakeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
inline constexpr Uid kIAttributeListIid = MakeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
inline constexpr Uid kIAudioPresentationLatencyIid =
    MakeUid(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);

}  // namespace tessel::vst3
