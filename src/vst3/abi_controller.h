// VST3 controller side: IEditController, IUnitInfo, IMidiMapping, records, host handler.
#pragma once

#include "vst3/abi_base.h"
#include "vst3/abi_component.h"

namespace tessel::vst3 {

struct IPlugView;

// ---- Constants ----

inline constexpr ParamID kNoParamId = 0xFFFFFFFF;

// Unit and program list ids.
inline constexpr UnitID kRootUnitId = 0;
// The root unit is the top of the unit tree, so its UnitInfo carries this value as parentUnitId.
// As -1 it can't be confused with a child of the root, whose parent is 0.
inline constexpr UnitID kNoParentUnitId = -1;
// Goes in UnitInfo::programListId for a unit without programs. Zero would not do as the empty
// mark, since it can be a real list id.
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;

// Flags of IComponentHandler::restartComponent.
inline constexpr int32 kReloadComponent = 1 << 0;
// Each flag has its own bit, so one restartComponent call can report several changes:
// kParamValuesChanged | kLatencyChanged is 4 | 8 = 12. The numbers cross the binary boundary to
// the host, so existing bits must not be renumbered.
inline constexpr int32 kIoChanged = 1 << 1;
inline constexpr int32 kParamValuesChanged = 1 << 2;
inline constexpr int32 kLatencyChanged = 1 << 3;
inline constexpr int32 kParamTitlesChanged = 1 << 4;
inline constexpr int32 kMidiCCAssignmentChanged = 1 << 5;
inline constexpr int32 kNoteExpressionChanged = 1 << 6;
inline constexpr int32 kIoTitlesChanged = 1 << 7;
inline constexpr int32 kPrefetchableSupportChanged = 1 << 8;
inline constexpr int32 kRoutingInfoChanged = 1 << 9;
inline constexpr int32 kKeyswitchChanged = 1 << 10;
inline constexpr int32 kParamIDMappingChanged = 1 << 11;

// Knob modes of IEditController2::setKnobMode.
inline constexpr int32 kCircularMode = 0;
// The knob modes are plain values, not bits. Combining 1 and 2 with OR gives 3, which is no mode.
inline constexpr int32 kRelativCircularMode = 1;
inline constexpr int32 kLinearMode = 2;

// MIDI controller numbers beyond the 128 CCs (getMidiControllerAssignment).
inline constexpr CtrlNumber kAfterTouch = 128;
inline constexpr CtrlNumber kPitchBend = 129;
inline constexpr CtrlNumber kCountCtrlNumber = 130;  // one past the last valid number
// Shares the value 130 with kCountCtrlNumber. A table sized by that count has slots 0 to 129, so
// this number and the two after it would index past its end.
inline constexpr CtrlNumber kCtrlProgramChange = 130;
inline constexpr CtrlNumber kCtrlPolyPressure = 131;
inline constexpr CtrlNumber kCtrlQuarterFrame = 132;

// ---- Controller records ----

struct ParameterInfo {
  static constexpr int32 kNoFlags = 0;
  static constexpr int32 kCanAutomate = 1 << 0;
  static constexpr int32 kIsReadOnly = 1 << 1;
  static constexpr int32 kIsWrapAround = 1 << 2;
  static constexpr int32 kIsList = 1 << 3;
  static constexpr int32 kIsHidden = 1 << 4;
  // Bits 5 to 14 are skipped, so the next flag is 32768 and not 32. Flags combine by OR: an
  // automatable bypass is 1 | 65536 = 65537.
  static constexpr int32 kIsProgramChange = 1 << 15;
  static constexpr int32 kIsBypass = 1 << 16;

  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // The default below is normalized, so a stepped parameter has to convert it. With stepCount 3
  // the four values 0, 1, 2, 3 sit at 0, 1/3, 2/3 and 1. Dividing by stepCount must be guarded,
  // because 0 means continuous.
  int32 stepCount;  // 0 continuous, 1 toggle, n: n+1 discrete values
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};
// Host and module copy this record by raw layout. Each String128 takes 256 bytes: the id ends at
// 4, three strings end at 772, and stepCount ends at 776, a multiple of 8, so the double needs no
// padding. Two more 4-byte fields give 792.
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, id) == 0);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};
// 4 + 4 + 256 + 4 = 268. With nothing wider than 4 bytes inside, there is no tail padding, and an
// array of these records has a stride of 268.
static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4);
static_assert(offsetof(UnitInfo, id) == 0);
static_assert(offsetof(UnitInfo, parentUnitId) == 4);
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264 && alignof(ProgramListInfo) == 4);
static_assert(offsetof(ProgramListInfo, id) == 0);
static_assert(offsetof(ProgramListInfo, name) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

// ---- Host side: IComponentHandler, IComponentHandler2, IHostApplication ----

struct IComponentHandlerVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // A gesture runs beginEdit, then any number of performEdit calls, then endEdit, all with the
  // same id. The host uses the brackets to tell a touch from a release when it records automation,
  // so a missing endEdit leaves the parameter held. These calls belong on the UI thread.
  tresult (*beginEdit)(void* self, ParamID id);
  tresult (*performEdit)(void* self, ParamID id, ParamValue valueNormalized);
  tresult (*endEdit)(void* self, ParamID id);
  tresult (*restartComponent)(void* self, int32 flags);
};
// The 8 is the size of a pointer, so these checks hold only in 64-bit builds. A 32-bit target
// stops here at compile time.
static_assert(sizeof(IComponentHandlerVtbl) == 7 * 8);
static_assert(offsetof(IComponentHandlerVtbl, beginEdit) == 3 * 8);
static_assert(offsetof(IComponentHandlerVtbl, performEdit) == 4 * 8);
static_assert(offsetof(IComponentHandlerVtbl, endEdit) == 5 * 8);
static_assert(offsetof(IComponentHandlerVtbl, restartComponent) == 6 * 8);

struct IComponentHandler {
  // The table pointer sits at offset 0, where a C++ object with virtual methods keeps its own.
  // Calls go through it with the object passed again as self: handler->vtbl->beginEdit(handler,
  // id).
  const IComponentHandlerVtbl* vtbl;
};

inline constexpr Uid kIComponentHandlerIid =
    MakeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

struct IComponentHandler2Vtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // Slot 3 is setDirty here but beginEdit in IComponentHandler, and both tables have seven
  // entries, so size can't tell them apart. Get this interface through queryInterface with
  // kIComponentHandler2Iid; don't cast the handler pointer.
  tresult (*setDirty)(void* self, TBool state);
  tresult (*requestOpenEditor)(void* self, FIDString name);
  // Brackets edits of several parameters so that the host can treat them as one. Every start needs
  // its finishGroupEdit.
  tresult (*startGroupEdit)(void* self);
  tresult (*finishGroupEdit)(void* self);
};
static_assert(sizeof(IComponentHandler2Vtbl) == 7 * 8);
static_assert(offsetof(IComponentHandler2Vtbl, setDirty) == 3 * 8);
static_assert(offsetof(IComponentHandler2Vtbl, requestOpenEditor) == 4 * 8);
static_assert(offsetof(IComponentHandler2Vtbl, startGroupEdit) == 5 * 8);
static_assert(offsetof(IComponentHandler2Vtbl, finishGroupEdit) == 6 * 8);

struct IComponentHandler2 {
  const IComponentHandler2Vtbl* vtbl;
};

inline constexpr Uid kIComponentHandler2Iid =
    MakeUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);

// The context handed to initialize.
struct IHostApplicationVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // No length is passed. The buffer is a String128, so at most 127 characters and the terminator
  // fit.
  tresult (*getName)(void* self, char16* name);
  tresult (*createInstance)(void* self, char* cid, char* iid, void** obj);
};
static_assert(sizeof(IHostApplicationVtbl) == 5 * 8);
static_assert(offsetof(IHostApplicationVtbl, getName) == 3 * 8);
static_assert(offsetof(IHostApplicationVtbl, createInstance) == 4 * 8);

struct IHostApplication {
  const IHostApplicationVtbl* vtbl;
};

inline constexpr Uid kIHostApplicationIid = MakeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

// ---- IEditController ----

struct IEditControllerVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // The context arrives as a bare FUnknown. Ask it for kIHostApplicationIid before using the host
  // methods, and release the pointer that the query returns.
  tresult (*initialize)(void* self, FUnknown* context);
  tresult (*terminate)(void* self);
  // Takes the state written by the component, so that the controller's values match the processor.
  // setState and getState carry the controller's own data, and the two formats need not agree.
  tresult (*setComponentState)(void* self, IBStream* state);
  tresult (*setState)(void* self, IBStream* state);
  tresult (*getState)(void* self, IBStream* state);
  int32 (*getParameterCount)(void* self);
  // Takes a position from 0 to getParameterCount() - 1, while the methods below take the ParamID
  // found in the record. The two are both 32-bit integers, so the compiler won't catch a mix-up.
  tresult (*getParameterInfo)(void* self, int32 paramIndex, ParameterInfo* info);
  tresult (*getParamStringByValue)(void* self, ParamID id, ParamValue valueNormalized,
                                   char16* string);
  tresult (*getParamValueByString)(void* self, ParamID id, TChar* string,
                                   ParamValue* valueNormalized);
  ParamValue (*normalizedParamToPlain)(void* self, ParamID id, ParamValue valueNormalized);
  ParamValue (*plainParamToNormalized)(void* self, ParamID id, ParamValue plainValue);
  // Returns the value itself, with no tresult, so an unknown id can't be reported to the caller.
  // The two conversions above have the same limit.
  ParamValue (*getParamNormalized)(void* self, ParamID id);
  tresult (*setParamNormalized)(void* self, ParamID id, ParamValue value);
  // A controller that keeps the handler must addRef it and release the previous one. The host may
  // pass null to clear it.
  tresult (*setComponentHandler)(void* self, IComponentHandler* handler);
  // The returned view carries a reference that the caller must release. Null means there is no
  // view for that name.
  IPlugView* (*createView)(void* self, FIDString name);
};
static_assert(sizeof(IEditControllerVtbl) == 18 * 8);
// The offset checks catch what the size check can't: swapping setState and getState leaves the
// table at 144 bytes with matching signatures, yet the host would load where it meant to save.
static_assert(offsetof(IEditControllerVtbl, initialize) == 3 * 8);
static_assert(offsetof(IEditControllerVtbl, terminate) == 4 * 8);
static_assert(offsetof(IEditControllerVtbl, setComponentState) == 5 * 8);
static_assert(offsetof(IEditControllerVtbl, setState) == 6 * 8);
static_assert(offsetof(IEditControllerVtbl, getState) == 7 * 8);
static_assert(offsetof(IEditControllerVtbl, getParameterCount) == 8 * 8);
static_assert(offsetof(IEditControllerVtbl, getParameterInfo) == 9 * 8);
static_assert(offsetof(IEditControllerVtbl, getParamStringByValue) == 10 * 8);
static_assert(offsetof(IEditControllerVtbl, getParamValueByString) == 11 * 8);
static_assert(offsetof(IEditControllerVtbl, normalizedParamToPlain) == 12 * 8);
static_assert(offsetof(IEditControllerVtbl, plainParamToNormalized) == 13 * 8);
static_assert(offsetof(IEditControllerVtbl, getParamNormalized) == 14 * 8);
static_assert(offsetof(IEditControllerVtbl, setParamNormalized) == 15 * 8);
static_assert(offsetof(IEditControllerVtbl, setComponentHandler) == 16 * 8);
static_assert(offsetof(IEditControllerVtbl, createView) == 17 * 8);

struct IEditController {
  const IEditControllerVtbl* vtbl;
};

inline constexpr Uid kIEditControllerIid = MakeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
// Not offered by the module; hosts ask for it and get no.
inline constexpr Uid kIEditController2Iid = MakeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

// ---- IUnitInfo ----

struct IUnitInfoVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  int32 (*getUnitCount)(void* self);
  tresult (*getUnitInfo)(void* self, int32 unitIndex, UnitInfo* info);
  int32 (*getProgramListCount)(void* self);
  tresult (*getProgramListInfo)(void* self, int32 listIndex, ProgramListInfo* info);
  tresult (*getProgramName)(void* self, ProgramListID listId, int32 programIndex, char16* name);
  tresult (*getProgramInfo)(void* self, ProgramListID listId, int32 programIndex,
                            CString attributeId, char16* attributeValue);
  // The answer is a tresult, where 0 means yes. Testing it as a bool reads the answer backwards.
  tresult (*hasProgramPitchNames)(void* self, ProgramListID listId, int32 programIndex);
  tresult (*getProgramPitchName)(void* self, ProgramListID listId, int32 programIndex,
                                 int16 midiPitch, char16* name);
  UnitID (*getSelectedUnit)(void* self);
  tresult (*selectUnit)(void* self, UnitID unitId);
  tresult (*getUnitByBus)(void* self, MediaType type, BusDirection dir, int32 busIndex,
                          int32 channel, UnitID* unitId);
  tresult (*setUnitProgramData)(void* self, int32 listOrUnitId, int32 programIndex, IBStream* data);
};
static_assert(sizeof(IUnitInfoVtbl) == 15 * 8);
static_assert(offsetof(IUnitInfoVtbl, getUnitCount) == 3 * 8);
static_assert(offsetof(IUnitInfoVtbl, getUnitInfo) == 4 * 8);
static_assert(offsetof(IUnitInfoVtbl, getProgramListCount) == 5 * 8);
static_assert(offsetof(IUnitInfoVtbl, getProgramListInfo) == 6 * 8);
static_assert(offsetof(IUnitInfoVtbl, getProgramName) == 7 * 8);
static_assert(offsetof(IUnitInfoVtbl, getProgramInfo) == 8 * 8);
static_assert(offsetof(IUnitInfoVtbl, hasProgramPitchNames) == 9 * 8);
static_assert(offsetof(IUnitInfoVtbl, getProgramPitchName) == 10 * 8);
static_assert(offsetof(IUnitInfoVtbl, getSelectedUnit) == 11 * 8);
static_assert(offsetof(IUnitInfoVtbl, selectUnit) == 12 * 8);
static_assert(offsetof(IUnitInfoVtbl, getUnitByBus) == 13 * 8);
static_assert(offsetof(IUnitInfoVtbl, setUnitProgramData) == 14 * 8);

struct IUnitInfo {
  const IUnitInfoVtbl* vtbl;
};

inline constexpr Uid kIUnitInfoIid = MakeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

// ---- IMidiMapping ----

struct IMidiMappingVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // 0 = assigned, with *id written.
  tresult (*getMidiControllerAssignment)(void* self, int32 busIndex, int16 channel,
                                         CtrlNumber midiControllerNumber, ParamID* id);
};
static_assert(sizeof(IMidiMappingVtbl) == 4 * 8);
static_assert(offsetof(IMidiMappingVtbl, getMidiControllerAssignment) == 3 * 8);

struct IMidiMapping {
  const IMidiMappingVtbl* vtbl;
};

inline constexpr Uid kIMidiMappingIid = MakeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

// Ids hosts and the validator ask about; the module answers none of them.
inline constexpr Uid kIPlugInterfaceSupportIid =
    MakeUid(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);
inline constexpr Uid kIUnitHandlerIid = MakeUid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
inline constexpr Uid kIComponentHandlerBusActivationIid =
    MakeUid(0x067D02C1, 0x5B4E274D, 0xA92D90FD, 0x6EAF7240);
inline constexpr Uid kIMidiLearnIid = MakeUid(0x6B2449CC, 0x419740B5, 0xAB3C79DA, 0xC5FE5C86);
inline constexpr Uid kINoteExpressionControllerIid =
    MakeUid(0xB7F8F859, 0x41234872, 0x91169581, 0x4F3721A3);
inline constexpr Uid kIKeyswitchControllerIid =
    MakeUid(0x1F2F76D3, 0xBFFB4B96, 0xB99527A5, 0x5EBCCEF4);

}  // namespace tessel::vst3
