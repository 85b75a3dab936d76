// Fuzz target: random pointer, wheel, key, timer, text and host sequences driven into the editor
// model. It must never crash, never break the begin/perform/end protocol, never send a value
// outside its parameter's range, and never leave a gesture or grab open after a blur.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "../quillon/editor_fake.h"

namespace {

using quillon::ditherControl;
using quillon::testing::editorRig;

// Reads the input front to back; past its end every read gives 0.
struct bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  bool more() const { return at < size; }
  // Reading past the end is allowed and gives 0, so an operation cut off by the end of the input
  // still runs, with zeros for its missing arguments.
  uint8_t u8() { return at < size ? data[at++] : 0; }
  uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
  int32_t i32() {
    uint32_t v = 0;
    // Little-endian, one byte per statement so the order is fixed: bytes 01 02 00 00 give 0x0201,
    // which is 513.
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  bool flag() { return u8() & 1; }
  // Mostly panel coordinates, sometimes anything.
  int32_t coordinate() {
    // Values 0 to 239 take one more byte as a coordinate of 0 to 255; the other 16 values take
    // four bytes and can give any int32, negatives included.
    uint8_t k = u8();
    return k < 240 ? int32_t(u8()) : i32();
  }
  double number() {
    static const double special[] = {
        0,     1,        -1,        0.5,    4,
        16,    32,       1000,      1e9,    -1e9,
        NAN,   INFINITY, -INFINITY, 1e-300, std::numeric_limits<double>::denorm_min(),
        0.0025};
    // The first byte picks the kind: below 16 it indexes the table, which must keep 16 entries; 16
    // to 31 loads eight raw bytes as a double, so any bit pattern can appear; the rest give small
    // fractions between -128 and 127, such as 100 / 8 = 12.5.
    uint8_t k = u8();
    if (k < 16) return special[k];
    if (k < 32) {
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits |= uint64_t(u8()) << (8 * i);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    return double(int8_t(u8())) / double(1 + u8() % 8);
  }
};

using namespace tessel::panel;

// The keys the model acts on, and some it does not (keypad keys among them).
const quillon::ditherKey kKeys[] = {
    {KeyTab},
    {KeyBackTab},
    {KeyBackspace},
    {KeyDelete},
    {KeyEnter},
    {KeyEnter, 0, true},
    {KeyEscape},
    {KeyHome},
    {KeyEnd},
    {KeyLeft},
    {KeyRight},
    {KeyUp},
    {KeyDown},
    {KeyPageUp},
    {KeyPageDown},
    {KeySpace, U' '},
    {KeyNone, U'+'},
    {KeyNone, U'-'},
    {KeyNone, U'a'},
    {KeyNone, U'A'},
    {KeyNone, U'0'},
    {KeyNone, U'1'},
    {KeyNone, U'3'},
    {KeyNone, U'9'},
    {KeyNone, U'x'},
    {KeyNone, U'$'},
    {KeyNone, U'5', true},
    {KeyHome, 0, true},
    {KeyNone, U'+', true},
};

// Aborting is what makes the fuzzer record the input as a crash; the message tells which rule was
// broken.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "editor_model_fuzz: %s\n", what);
  std::abort();
}

void checkPanel(const ditherControl& c) {
  const quillon::ditherPanelState& p = c.panel();
  // Both may equal the text's length, which is the position after the last character.
  if (p.caret > p.depth.size() || p.anchor > p.depth.size()) fail("caret outside the text");
  if (p.depth.size() > 65536) fail("text over the limit");
  if (c.capture() == -1 && p.spin != 0) fail("spin held without a grab");
  if (p.focus == int(quillon::kAmplitudeID) || p.focus < -1 || p.focus > 4) fail("bad focus");
}

void checkRig(const editorRig& r) {
  // Only the first recorded fault is reported, since later ones may just follow from it.
  if (!r.params->faults.empty()) fail(r.params->faults.front().c_str());
  for (uint32_t id = 0; id < quillon::kControlCount; ++id) {
    const tessel::param::Parameter& p = r.proc.Control(id);
    const double v = p.GetNormalized();
    // Written as a negated range test so that NaN, for which each comparison is false, fails too.
    // The plain value below is tested the same way.
    if (!(v >= 0 && v <= 1)) fail("normalised value outside 0..1");
    const double plain = p.GetPlain();
    if (!(plain >= p.Min && plain <= p.Max)) fail("plain value outside the range");
  }
  checkPanel(*r.control);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bytes in{data, size};
  const uint8_t setup = in.u8();
  // One byte sets up the rig: 7 gives 7 % 3 = 1 and, with bit 2 set, false.
  editorRig r(setup % 3, (setup & 4) == 0);
  ditherControl& c = *r.control;
  bool removeOnNextCall = false;
  r.params->onCall = [&](char, uint32_t) {
    if (!removeOnNextCall) return;
    // Cleared before the removal, so that a host call made while the editor is being removed
    // returns at the top instead of starting a second removal.
    removeOnNextCall = false;
    // The host removes the editor from inside one of its callbacks.
    c.deactivate();
    c.finishEdit();
  };
  c.open();
  checkRig(r);

  // Stops at the end of the input or after 4096 operations, which bounds the time one input can
  // take.
  for (int steps = 0; in.more() && steps < 4096; ++steps) {
    const uint8_t op = in.u8();
    switch (op % 20) {
      case 0:
      case 1:
      case 2:
      case 3: {
        // Window sizes: unscaled, scaled, odd, and degenerate.
        static const tessel::plugin::EditorSize sizes[] = {
            {0, 0}, {241, 56}, {251, 85}, {482, 112}, {1, 1}, {-4, 7}, {2008, 680}, {300, 40}};
        // The window can change before any pointer event, so a drag may start at one size and go
        // on at another.
        r.window = sizes[in.u8() % 8];
        const int button = 1 + in.u8() % 5;
        const bool shift = in.flag(), ctrl = in.flag();
        const int32_t x = in.coordinate(), y = in.coordinate();
        const quillon::ditherPointer e = r.at(x, y, button, shift, ctrl);
        if (op % 20 == 0) c.pointerDown(e);
        if (op % 20 == 1) c.pointerMove(e);
        if (op % 20 == 2) c.pointerUp(e);
        if (op % 20 == 3) c.pointerHover(e);
        break;
      }
      case 4:
        c.pointerLeave();
        break;
      case 5:
        c.OnWheel(static_cast<float>(in.number()));
        break;
      case 6: {
        tessel::plugin::EditorKey k;
        k.Character = in.flag() ? in.u16() : uint16_t(in.u8() % 40);
        k.Code = int16_t(in.flag() ? int16_t(in.u16()) : in.u8() % 24);
        k.Modifiers = int16_t(in.u8() % 16);
        c.OnKey(k, in.flag());
        break;
      }
      case 7: {
        const uint8_t k = in.u8();
        quillon::ditherKey key;
        if (k < 200) {
          key = kKeys[k % (sizeof kKeys / sizeof kKeys[0])];
        } else {
          key.key = static_cast<Key>(in.u8() % 32);
          // The four bytes can give a value above U+10FFFF, which is no valid code point.
          key.rune = static_cast<char32_t>(in.i32());
          key.keypad = in.flag();
        }
        key.mods = in.u8() % 32;
        c.key(key, in.u8() % 4 != 0);
        break;
      }
      case 8:
        r.ticks(1 + in.u8() % 4, std::chrono::milliseconds(in.u8() % 4 == 0 ? 400 : 30));
        break;
      case 9:
        c.refresh();
        break;
      case 10:
        c.blur();
        // The model and the host's recorder must agree that nothing is open. This is tested here
        // and not in checkRig because a gesture may rightly be open between other operations.
        if (c.editing() != -1 || r.params->open != -1) fail("gesture open after blur");
        if (c.capture() != -1) fail("grab held after blur");
        break;
      case 11:
        // Gives -1 to 5; checkPanel accepts no focus above 4, so 5 must not be stored.
        c.focus(int(in.u8() % 7) - 1);
        break;
      case 12: {
        const int id = int(in.u8() % 7) - 1;
        const auto mode = static_cast<quillon::editMode>(in.u8() % 6);  // 2 and 5 name no mode
        c.edit(id, mode, in.number());
        break;
      }
      case 13: {
        // The two are independent, so first may lie after last (6 and 2) and either may lie past
        // the end of the text.
        const size_t first = in.u8() % 8, last = in.u8() % 8;
        std::string text;
        const uint8_t n = in.u8();
        if (n == 255) {
          // Exactly the length checkPanel still accepts, so any text kept beside it would break
          // the limit.
          text.assign(65536, '1');
        } else {
          for (uint8_t i = 0; i < n % 8; ++i) text.push_back(static_cast<char>(in.u8()));
        }
        c.replaceDepth(first, last, text);
        break;
      }
      case 14:
        c.openMenu(int(in.u8() % 7) - 1);
        break;
      case 15: {
        // Host automation or a program change between ticks.
        const uint8_t k = in.u8();
        if (k < 32) {
          r.proc.ApplyFactoryProgram(k % 3);
        } else {
          const uint32_t id = k % quillon::kControlCount;
          r.proc.Control(id).SetNormalized(in.number());
          // Passes on the value read back from the parameter, not the raw number, which may be NaN
          // or out of range.
          r.proc.AutomationParameterChanged(id, r.proc.Control(id).GetNormalized());
        }
        break;
      }
      case 16:
        r.log.grant = in.flag();
        break;
      case 17:
        r.params->refuseBegin = in.u8() % 4 == 0;
        break;
      case 18:
        c.open();
        break;
      case 19:
        // Stays armed through later operations until a host call uses it up.
        if (in.u8() % 8 == 0) removeOnNextCall = true;
        break;
    }
    checkRig(r);
    if (!c.active()) {
      // Removed from inside a host call: the removal closed the gesture and nothing follows.
      if (r.params->open != -1) fail("gesture open after removal");
      // The call count must stay the same through a blur, a key and a tick one second ahead.
      const size_t before = r.params->calls.size();
      c.blur();
      c.key({KeyUp}, true);
      c.tick(r.now + std::chrono::seconds(1));
      if (r.params->calls.size() != before) fail("edit after removal");
      // Leaves the operation loop, as the switch has already ended.
      break;
    }
  }
  c.blur();
  // A removal still armed can happen inside this last blur, hence the test for an active editor.
  if (c.active() && (c.editing() != -1 || r.params->open != -1)) fail("gesture open after blur");
  checkRig(r);
  return 0;
}
