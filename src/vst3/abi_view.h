// The VST3 editor side: IPlugView and its scale support, the host's IPlugFrame and Linux run loop.
#pragma once

#include "base/platform.h"
#include "vst3/abi_base.h"

namespace tessel::vst3 {

// ---- Constants ----

// The only view type createView is asked for.
inline constexpr const char* kEditor = "editor";

// Platform types of isPlatformTypeSupported / attached. On Linux `parent` is the X11 window id
// itself cast to a pointer.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = PlatformX11.data();
// The text is fixed by the VST3 interface, so these spellings must stay as they are. HWND is the
// Windows handle, NSView and HIView belong to macOS and UIView to iOS.
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeNSView = "NSView";
inline constexpr const char* kPlatformTypeHIView = "HIView";
inline constexpr const char* kPlatformTypeUIView = "UIView";

// Bits of the `modifiers` argument of onKeyDown/onKeyUp.
inline constexpr int16 kShiftKey = 1 << 0;
// The bits are combined with OR, so Shift with Alt arrives as 1 | 2 = 3; test them with a mask,
// not with ==.
inline constexpr int16 kAlternateKey = 1 << 1;
// VST3 uses this bit for Ctrl on Windows and for Cmd on macOS; the next bit is the Windows key and
// the macOS Ctrl key.
inline constexpr int16 kCommandKey = 1 << 2;
inline constexpr int16 kControlKey = 1 << 3;

// Virtual key codes of the `keyCode` argument of onKeyDown/onKeyUp (0 = none).
enum VirtualKeyCodes : int16 {
  // Only this first key has a written value and each name after it is one more, so inserting or
  // moving a name shifts the code of all that follow until VKEY_FIRST_ASCII.
  KEY_BACK = 1,
  KEY_TAB,
  KEY_CLEAR,
  KEY_RETURN,
  KEY_PAUSE,
  KEY_ESCAPE,
  KEY_SPACE,
  KEY_NEXT,
  KEY_END,
  KEY_HOME,
  KEY_LEFT,
  KEY_UP,
  KEY_RIGHT,
  KEY_DOWN,
  KEY_PAGEUP,
  KEY_PAGEDOWN,
  KEY_SELECT,
  KEY_PRINT,
  KEY_ENTER,
  KEY_SNAPSHOT,
  KEY_INSERT,
  KEY_DELETE,
  KEY_HELP,
  // The ten digits are consecutive: digit 5 is 24 + 5 = 29.
  KEY_NUMPAD0,
  KEY_NUMPAD1,
  KEY_NUMPAD2,
  KEY_NUMPAD3,
  KEY_NUMPAD4,
  KEY_NUMPAD5,
  KEY_NUMPAD6,
  KEY_NUMPAD7,
  KEY_NUMPAD8,
  KEY_NUMPAD9,
  KEY_MULTIPLY,
  KEY_ADD,
  KEY_SEPARATOR,
  KEY_SUBTRACT,
  KEY_DECIMAL,
  KEY_DIVIDE,
  KEY_F1,
  KEY_F2,
  KEY_F3,
  KEY_F4,
  KEY_F5,
  KEY_F6,
  KEY_F7,
  KEY_F8,
  KEY_F9,
  KEY_F10,
  KEY_F11,
  KEY_F12,
  KEY_NUMLOCK,
  KEY_SCROLL,
  KEY_SHIFT,
  KEY_CONTROL,
  KEY_ALT,
  KEY_EQUALS,
  KEY_CONTEXTMENU,
  KEY_MEDIA_PLAY,
  KEY_MEDIA_STOP,
  KEY_MEDIA_PREV,
  KEY_MEDIA_NEXT,
  KEY_VOLUME_UP,
  KEY_VOLUME_DOWN,
  // These do not continue from KEY_F12. KEY_F1 + n reaches only F12 (40 + 11 = 51); 40 + 12 is
  // KEY_NUMLOCK, so F13 to F24 must be counted from 65.
  KEY_F13,
  KEY_F14,
  KEY_F15,
  KEY_F16,
  KEY_F17,
  KEY_F18,
  KEY_F19,
  KEY_F20,
  KEY_F21,
  KEY_F22,
  KEY_F23,
  KEY_F24,
  KEY_SUPER,
  // From here on: 128 + (character - '0') for the ASCII digits and upper-case letters.
  VKEY_FIRST_ASCII = 128,
};
// Anchors spread along the list catch a lost or added name between them. Codes from 128 up are
// computed instead: 'A' is 128 + (65 - 48) = 145, clear of KEY_SUPER at 77.
static_assert(KEY_LEFT == 11 && KEY_DELETE == 22 && KEY_NUMPAD0 == 24 && KEY_F1 == 40 &&
              KEY_F12 == 51 && KEY_NUMLOCK == 52 && KEY_VOLUME_DOWN == 64 && KEY_F13 == 65 &&
              KEY_F24 == 76 && KEY_SUPER == 77);

// ---- ViewRect ----

// Physical pixels on X11; width = right - left.
struct ViewRect {
  // The fields are edges, not a position and a size: an 800 by 600 view whose left and top are 100
  // has right 900 and bottom 700.
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};
// The struct crosses the module boundary by pointer, so both sides must agree on four packed
// 32-bit fields.
static_assert(sizeof(ViewRect) == 16 && alignof(ViewRect) == 4);
static_assert(offsetof(ViewRect, left) == 0);
static_assert(offsetof(ViewRect, top) == 4);
static_assert(offsetof(ViewRect, right) == 8);
static_assert(offsetof(ViewRect, bottom) == 12);

// Declared early because the two sides refer to each other: setFrame takes an IPlugFrame, and
// resizeView takes an IPlugView.
struct IPlugFrame;

// ---- IPlugView ----

struct IPlugViewVtbl {
  // These three entries open each table in the same order, so any interface pointer can be
  // queried, retained and released without knowing which interface it is.
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*isPlatformTypeSupported)(void* self, FIDString type);
  // Pairs with removed: the parent window belongs to the host and must not be used by the view
  // after that call.
  tresult (*attached)(void* self, void* parent, FIDString type);
  tresult (*removed)(void* self);
  tresult (*onWheel)(void* self, float distance);
  tresult (*onKeyDown)(void* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*onKeyUp)(void* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*getSize)(void* self, ViewRect* size);
  // This can arrive while the view's own resizeView call is still on the stack, so the view must
  // not hold a lock across resizeView that it takes again here.
  tresult (*onSize)(void* self, ViewRect* newSize);
  tresult (*onFocus)(void* self, TBool state);
  // The frame is the view's way back to the host, both for resizeView and for reaching the run
  // loop.
  tresult (*setFrame)(void* self, IPlugFrame* frame);
  // The answer is a tresult, in which yes is kResultTrue with the value 0, so it cannot be tested
  // like a bool.
  tresult (*canResize)(void* self);
  // The rect goes both ways: the host proposes a size and the view may change it in place to one
  // it accepts.
  tresult (*checkSizeConstraint)(void* self, ViewRect* rect);
};
// The size catches an added or dropped entry and the offsets below catch two swapped ones, which
// would leave the size unchanged. The factor 8 is the pointer size, so only 64-bit targets
// compile.
static_assert(sizeof(IPlugViewVtbl) == 15 * 8);
static_assert(offsetof(IPlugViewVtbl, isPlatformTypeSupported) == 3 * 8);
static_assert(offsetof(IPlugViewVtbl, attached) == 4 * 8);
static_assert(offsetof(IPlugViewVtbl, removed) == 5 * 8);
static_assert(offsetof(IPlugViewVtbl, onWheel) == 6 * 8);
static_assert(offsetof(IPlugViewVtbl, onKeyDown) == 7 * 8);
static_assert(offsetof(IPlugViewVtbl, onKeyUp) == 8 * 8);
static_assert(offsetof(IPlugViewVtbl, getSize) == 9 * 8);
static_assert(offsetof(IPlugViewVtbl, onSize) == 10 * 8);
static_assert(offsetof(IPlugViewVtbl, onFocus) == 11 * 8);
static_assert(offsetof(IPlugViewVtbl, setFrame) == 12 * 8);
static_assert(offsetof(IPlugViewVtbl, canResize) == 13 * 8);
static_assert(offsetof(IPlugViewVtbl, checkSizeConstraint) == 14 * 8);

// An object of this interface starts with its table pointer, and a caller passes the object itself
// as self: view->vtbl->removed(view).
struct IPlugView {
  const IPlugViewVtbl* vtbl;
};

inline constexpr Uid kIPlugViewIid = MakeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

// ---- IPlugViewContentScaleSupport (asked of the view) ----

struct IPlugViewContentScaleSupportVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // The factor is a ratio, so 1.5 means 150 percent.
  tresult (*setContentScaleFactor)(void* self, float factor);
};
static_assert(sizeof(IPlugViewContentScaleSupportVtbl) == 4 * 8);
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, setContentScaleFactor) == 3 * 8);

struct IPlugViewContentScaleSupport {
  const IPlugViewContentScaleSupportVtbl* vtbl;
};

inline constexpr Uid kIPlugViewContentScaleSupportIid =
    MakeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

// ---- Host side: IPlugFrame ----

struct IPlugFrameVtbl {
  // Here the host fills the table and the module calls it, the reverse of IPlugViewVtbl.
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // The host answers by calling the view's onSize in the same call stack when it accepts.
  tresult (*resizeView)(void* self, IPlugView* view, ViewRect* newSize);
};
static_assert(sizeof(IPlugFrameVtbl) == 4 * 8);
static_assert(offsetof(IPlugFrameVtbl, resizeView) == 3 * 8);

struct IPlugFrame {
  const IPlugFrameVtbl* vtbl;
};

inline constexpr Uid kIPlugFrameIid = MakeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

// ---- Linux run loop: ITimerHandler, IEventHandler (module side), IRunLoop (host side) ----

using TimerInterval = uint64;  // milliseconds
using FileDescriptor = int;

struct ITimerHandlerVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // There is no argument naming the timer, so a handler registered for two timers could not tell
  // which one fired.
  void (*onTimer)(void* self);
};
static_assert(sizeof(ITimerHandlerVtbl) == 4 * 8);
static_assert(offsetof(ITimerHandlerVtbl, onTimer) == 3 * 8);

struct ITimerHandler {
  const ITimerHandlerVtbl* vtbl;
};

inline constexpr Uid kITimerHandlerIid = MakeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

struct IEventHandlerVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  // The descriptor is passed along, so one handler can tell several sources apart.
  void (*onFDIsSet)(void* self, FileDescriptor fd);
};
static_assert(sizeof(IEventHandlerVtbl) == 4 * 8);
static_assert(offsetof(IEventHandlerVtbl, onFDIsSet) == 3 * 8);

struct IEventHandler {
  const IEventHandlerVtbl* vtbl;
};

inline constexpr Uid kIEventHandlerIid = MakeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

// Obtained by queryInterface on the IPlugFrame given to setFrame.
struct IRunLoopVtbl {
  tresult (*queryInterface)(void* self, const char* iid, void** obj);
  uint32 (*addRef)(void* self);
  uint32 (*release)(void* self);
  tresult (*registerEventHandler)(void* self, IEventHandler* handler, FileDescriptor fd);
  // Removal names only the handler, so the pointer given at registration has to be kept, and the
  // object alive, until this call.
  tresult (*unregisterEventHandler)(void* self, IEventHandler* handler);
  // An interval of 16 asks for about 60 calls a second (1000 / 16 = 62.5).
  tresult (*registerTimer)(void* self, ITimerHandler* handler, TimerInterval milliseconds);
  tresult (*unregisterTimer)(void* self, ITimerHandler* handler);
};
static_assert(sizeof(IRunLoopVtbl) == 7 * 8);
static_assert(offsetof(IRunLoopVtbl, registerEventHandler) == 3 * 8);
static_assert(offsetof(IRunLoopVtbl, unregisterEventHandler) == 4 * 8);
static_assert(offsetof(IRunLoopVtbl, registerTimer) == 5 * 8);
static_assert(offsetof(IRunLoopVtbl, unregisterTimer) == 6 * 8);

struct IRunLoop {
  const IRunLoopVtbl* vtbl;
};

inline constexpr Uid kIRunLoopIid = MakeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

}  // namespace tessel::vst3
