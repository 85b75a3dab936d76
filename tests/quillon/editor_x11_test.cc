// The X11 editor against a real X server with real input (XTEST): in-process for the error texts,
// and through the built module's exports with our test host playing the host (its window, a plug
// frame that answers resizes with onSize, a run loop whose timer fires every 30 ms).
#include "quillon/editor_x11.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check_reports.h"
#include "host.h"
#include "host_objects.h"
#include "no_system_fonts.h"
#include "panel/x11font.h"
#include "panel_frame.h"
#include "quillon/editor_captions.h"
#include "quillon/editor_paint.h"
#include "quillon/processor.h"
#include "view_objects.h"
#include "xvfb_fixture.h"

namespace {

using namespace std::chrono_literals;
using quillon::ditherPanelState;
using tessel::plugin::EditorSize;
using testx11::WaitUntil;
namespace vst3 = tessel::vst3;

EditorSize baseOf(int edition) {
  return quillon::panelSizeOf(static_cast<quillon::editionKind>(edition));
}

// The painter's frame of a state, with the captions the editor paints with font.
std::vector<uint8_t> painted(int edition, EditorSize size, const ditherPanelState& state,
                             tessel::panel::x11font::Painter* font) {
  return quillon::ditherPanel(size, baseOf(edition), state, quillon::captionPainter(font));
}

// ---- in-process: the view's own calls and their error texts ----

class DitherX11Direct : public testx11::ParentWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ParentWindowTest::SetUp());
    if (IsSkipped()) return;
    context_.startTimer =
        [this](std::chrono::nanoseconds interval,
               tessel::plugin::EditorTick tick) -> tessel::Result<tessel::plugin::EditorTimerStop> {
      if (refuseTimer_) return {{}, tessel::Error::Make("no run loop")};
      if (throwTimer_) throw std::runtime_error("host threw");
      interval_ = interval;
      tick_ = std::move(tick);
      return {[this] { ++stops_; }, {}};
    };
  }

  quillon::processor proc_{quillon::editionKind::standard};
  tessel::plugin::EditorContext context_;
  std::chrono::nanoseconds interval_{};
  tessel::plugin::EditorTick tick_;
  int stops_ = 0;
  bool refuseTimer_ = false;
  bool throwTimer_ = false;
};

TEST_F(DitherX11Direct, AttachRefusesOtherPlatformsParentZeroAndASecondAttach) {
  quillon::ditherX11 view(proc_, context_);
  EXPECT_TRUE(view.SupportsPlatform("X11EmbedWindowID"));
  EXPECT_FALSE(view.SupportsPlatform("HWND"));
  const struct {
    const char* type;
    uintptr_t parent;
  } refused[] = {{"HWND", parent_}, {"NSView", parent_}, {"X11EmbedWindowID", 0}};
  for (const auto& c : refused) {
    EXPECT_EQ(view.Attach(c.type, c.parent).Text(), "invalid Quillon X11 attachment") << c.type;
  }
  EXPECT_EQ(x_->Children(parent_).size(), 0u);

  ASSERT_FALSE(view.Attach("X11EmbedWindowID", parent_));
  EXPECT_EQ(interval_, 30ms);
  EXPECT_EQ(x_->Children(parent_).size(), 1u);
  EXPECT_EQ(view.Attach("X11EmbedWindowID", parent_).Text(), "invalid Quillon X11 attachment");
  EXPECT_EQ(x_->Children(parent_).size(), 1u);

  view.Remove();
  EXPECT_EQ(stops_, 1);
  view.Remove();
  EXPECT_EQ(stops_, 1);
  tick_();  // a tick of the removed attachment does nothing
  x_->Sync();
  EXPECT_EQ(x_->Children(parent_).size(), 0u);
}

TEST_F(DitherX11Direct, AttachFailuresLeaveNoWindow) {
  quillon::ditherX11 view(proc_, context_);
  // A window that is not there: the native layer's error, wrapped.
  const tessel::Error gone = view.Attach("X11EmbedWindowID", 0x7fffff);
  EXPECT_EQ(gone.Text(), "could not open Quillon X11 editor: native: parent window is gone");
  EXPECT_TRUE(Is(gone, quillon::errOpenEditor));
  EXPECT_TRUE(Is(gone, tessel::native::ErrParentGone));
  refuseTimer_ = true;
  EXPECT_EQ(view.Attach("X11EmbedWindowID", parent_).Text(), "no run loop");
  EXPECT_EQ(view.window(), nullptr);
  refuseTimer_ = false;
  throwTimer_ = true;
  EXPECT_THROW((void)view.Attach("X11EmbedWindowID", parent_), std::runtime_error);
  EXPECT_EQ(view.window(), nullptr);
  throwTimer_ = false;
  ASSERT_FALSE(view.Attach("X11EmbedWindowID", parent_));
  view.Remove();
  x_->Sync();
  EXPECT_EQ(x_->Children(parent_).size(), 0u);
}

TEST_F(DitherX11Direct, SizesFollowTheScaleAndOnlyTheTargetIsTaken) {
  quillon::ditherX11 view(proc_, context_);
  EXPECT_EQ(view.InitialSize(), (EditorSize{241, 56}));
  for (const float bad : {0.4f, 9.0f, std::nanf("")}) {
    EXPECT_EQ(view.SetScaleFactor(bad).Text(), "invalid Quillon editor scale") << bad;
  }
  const struct {
    float factor;
    EditorSize target;
  } scales[] = {{0.5f, {121, 28}}, {1.5f, {362, 84}}, {8, {1928, 448}}, {1, {241, 56}}};
  for (const auto& c : scales) {
    ASSERT_FALSE(view.SetScaleFactor(c.factor));
    EXPECT_EQ(view.InitialSize(), c.target) << c.factor;
  }
  EXPECT_EQ(view.Resize({242, 56}).Text(), "fixed Quillon editor size");

  // Without a resize callback the attachment keeps the unscaled panel.
  ASSERT_FALSE(view.SetScaleFactor(2));
  ASSERT_FALSE(view.Attach("X11EmbedWindowID", parent_));
  EXPECT_EQ(view.target(), (EditorSize{241, 56}));
  EXPECT_EQ(view.pixels().size(), size_t{241} * 56 * 4);
  // A refused request keeps the previous target and reports the refusal.
  EXPECT_TRUE(view.SetScaleFactor(2));
  EXPECT_EQ(view.target(), (EditorSize{241, 56}));
  view.Remove();
}

// A host that answers a bit-depth edit by removing the view, inside the edit.
class removingTarget final : public tessel::plugin::EditorParameterTarget {
 public:
  tessel::Error BeginEdit(uint32_t) override { return {}; }
  tessel::Error PerformEdit(uint32_t id, double) override {
    if (view && id == quillon::kDepthID) view->Remove();
    return {};
  }
  tessel::Error EndEdit(uint32_t id) override {
    ends += id == quillon::kDepthID;
    return {};
  }
  quillon::ditherX11* view = nullptr;
  int ends = 0;  // of bit-depth gestures
};

TEST_F(DitherX11Direct, ARemovalFromInsideAnEditClosesTheGestureAndLeavesTheViewUsable) {
  auto target = std::make_shared<removingTarget>();
  context_.Parameters = tessel::plugin::EditorParameters(target);
  quillon::ditherX11 view(proc_, context_);
  target->view = &view;
  ASSERT_FALSE(view.Attach("X11EmbedWindowID", parent_));
  EXPECT_TRUE(view.OnKey({0, 2, 0}, true));  // Tab: the bit-depth field
  EXPECT_TRUE(view.OnKey({u'8', 0, 0}, true));
  EXPECT_EQ(view.window(), nullptr);
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(target->ends, 1);
  EXPECT_FALSE(view.OnKey({u'9', 0, 0}, true));
  tick_();
  target->view = nullptr;
  ASSERT_FALSE(view.Attach("X11EmbedWindowID", parent_));
  view.tickNow();
  EXPECT_NE(view.window(), nullptr);
}

// ---- the editor through the module's exports ----

class EditorX11 : public testx11::ClipboardTest {
 protected:
  void SetUp() override {
    // Room for the panel at scale 2: GetImage reads only what lies inside the parent.
    parentWidth_ = 600;
    ASSERT_NO_FATAL_FAILURE(ClipboardTest::SetUp());
    if (IsSkipped()) return;
    std::string error;
    module_ = testhost::LoadedModule::Load(testhost::ModulePath(), &error);
    ASSERT_NE(module_, nullptr) << error;
    factory_ = testhost::Ref<vst3::IPluginFactory>(module_->GetPluginFactory());
    ASSERT_TRUE(factory_);
  }
  void TearDown() override {
    close();
    factory_.reset();
    module_.reset();
    ClipboardTest::TearDown();
  }

  // Removes and releases the view, then ends the instance.
  void close() {
    if (view_) {
      view_->vtbl->removed(view_.get());
      view_->vtbl->setFrame(view_.get(), nullptr);
    }
    view_.reset();
    if (instance_) {
      instance_->controller->vtbl->setComponentHandler(instance_->controller, nullptr);
      instance_->component->vtbl->terminate(instance_->component);
    }
    instance_.reset();
  }

  // Creates the instance of the class, its view, frames and attaches it (scaled first when
  // scale is given) and waits until the panel shows.
  void open(int edition, float scale = 0) {
    edition_ = edition;
    std::string error;
    instance_ = testhost::HostInstance::Create(factory_.get(), edition, &error);
    ASSERT_NE(instance_, nullptr) << error;
    vst3::IEditController* ctl = instance_->controller;
    ASSERT_EQ(instance_->component->vtbl->initialize(instance_->component, nullptr),
              vst3::kResultOk);
    ASSERT_EQ(ctl->vtbl->setComponentHandler(ctl, instance_->handler.handler()), vst3::kResultOk);
    view_ = testhost::Ref<vst3::IPlugView>(ctl->vtbl->createView(ctl, vst3::kEditor));
    ASSERT_TRUE(view_);
    vst3::IPlugView* v = view_.get();
    ASSERT_EQ(v->vtbl->setFrame(v, frame_.frame()), vst3::kResultOk);
    if (scale > 0) {
      ASSERT_EQ(setScale(scale), vst3::kResultOk);
    }
    ASSERT_EQ(v->vtbl->attached(v, reinterpret_cast<void*>(uintptr_t{parent_}),
                                vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultOk);
    ASSERT_EQ(loop_.timers.size(), 1u);
    EXPECT_EQ(loop_.timers[0].milliseconds, 30u);
    const auto children = x_->Children(parent_);
    ASSERT_EQ(children.size(), 1u);
    child_ = children[0];
    ASSERT_TRUE(ticksUntil([&] { return x_->ViewableMapped(child_); }));
    font_ = quillon::openCaptionFont();  // the face the editor found when it attached
    auto pos = x_->RootPosition(child_);
    ASSERT_TRUE(pos);
    childX_ = pos->first, childY_ = pos->second;
    settle();
  }

  vst3::tresult setScale(float factor) {
    void* obj = nullptr;
    vst3::IPlugView* v = view_.get();
    if (v->vtbl->queryInterface(v, vst3::kIPlugViewContentScaleSupportIid.bytes, &obj) !=
        vst3::kResultOk) {
      return vst3::kNoInterface;
    }
    auto* scale = static_cast<vst3::IPlugViewContentScaleSupport*>(obj);
    const vst3::tresult r = scale->vtbl->setContentScaleFactor(scale, factor);
    scale->vtbl->release(scale);
    return r;
  }

  // The run loop: a tick every 30 ms until done holds.
  bool ticksUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3000ms) {
    return WaitUntil(
        [&] {
          loop_.Fire();
          if (!x_->Broken()) x_->Sync();
          return done();
        },
        timeout, 30ms);
  }
  // Ticks until the server has handled our input and the editor has taken it.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      x_->Sync();
      std::this_thread::sleep_for(5ms);
      loop_.Fire();
    }
    x_->Sync();
  }

  double param(vst3::ParamID id) {
    return instance_->controller->vtbl->getParamNormalized(instance_->controller, id);
  }
  double plain(vst3::ParamID id) {
    return instance_->controller->vtbl->normalizedParamToPlain(instance_->controller, id,
                                                               param(id));
  }
  // What the panel shows for the host's values now, with the field's text, focus and selection.
  ditherPanelState shown(int focus = -1, const char* depth = nullptr, size_t caret = 0,
                         size_t anchor = 0) {
    const auto hostValues = [&](quillon::processor& local) {
      for (uint32_t id = 0; id < quillon::kControlCount; ++id) {
        local.Control(id).SetNormalized(param(id));
      }
    };
    return testsupport::ShownPanel(edition_, hostValues, focus, depth, caret, anchor);
  }
  // Whether the child window's pixels are the painter's frame of state at size.
  bool shows(const ditherPanelState& state, EditorSize size) {
    return testsupport::SameAsFrame(x_->GetImage(child_, 0, 0, size.Width, size.Height),
                                    painted(edition_, size, state, font_.get()));
  }
  bool showsWithinTicks(const ditherPanelState& state, EditorSize size) {
    return ticksUntil([&] { return shows(state, size); });
  }
  EditorSize base() const { return baseOf(edition_); }

  void at(int x, int y) { x_->MovePointer(childX_ + x, childY_ + y); }
  void tap(uint32_t keysym) {
    const xcb_keycode_t k = x_->Keycode(keysym);
    ASSERT_NE(k, 0) << keysym;
    x_->TapKey(k);
  }
  void controlTap(uint32_t keysym) {
    const xcb_keycode_t ctrl = x_->Keycode(testx11::keysym::ControlL);
    ASSERT_NE(ctrl, 0);
    x_->PressKey(ctrl);
    tap(keysym);
    x_->ReleaseKey(ctrl);
  }
  // Gives the panel the keyboard and moves the focus to the bit-depth field with Tab.
  void focusDepth() {
    at(5, 5);
    x_->SetFocus(child_);
    settle();
    tap(testx11::keysym::Tab);
    settle();
  }
  // Clicks the dither list (or the list at x, y) and waits for its popup menu on the root.
  void openListMenu(xcb_window_t* popup, int x = 120, int y = 42) {
    const auto before = x_->Children(x_->root());
    at(x, y);
    x_->ClickButton(1);
    ASSERT_NO_FATAL_FAILURE(waitForPopup(before, popup));
  }
  // Waits for a window on the root that was not among before, mapped.
  void waitForPopup(const std::vector<xcb_window_t>& before, xcb_window_t* popup) {
    *popup = 0;
    ASSERT_TRUE(ticksUntil([&] {
      for (xcb_window_t w : x_->Children(x_->root())) {
        if (std::find(before.begin(), before.end(), w) == before.end() && x_->ViewableMapped(w)) {
          *popup = w;
        }
      }
      return *popup != 0;
    }));
  }
  // Presses on the dial and drags it up, holding the button: the gesture stays open.
  void startDialDrag() {
    at(222, 45);
    x_->PressButton(1);
    settle();
    at(222, 25);
    ASSERT_TRUE(ticksUntil([&] { return calls(3).size() >= 2; }));
  }
  std::vector<std::string> calls(vst3::ParamID id) {
    std::vector<std::string> out;
    for (const auto& c : instance_->handler.Calls()) {
      if (c.id == id && c.method.find("Edit") != std::string::npos) out.push_back(c.method);
    }
    return out;
  }

  testhost::RunLoop loop_;
  testhost::PlugFrame frame_{&loop_};
  std::unique_ptr<testhost::LoadedModule> module_;
  testhost::Ref<vst3::IPluginFactory> factory_;
  std::unique_ptr<testhost::HostInstance> instance_;
  testhost::Ref<vst3::IPlugView> view_;
  int edition_ = 0;
  std::unique_ptr<tessel::panel::x11font::Painter> font_;
  xcb_window_t child_ = 0;
  int childX_ = 0, childY_ = 0;
};

TEST_F(EditorX11, ThePanelAppearsInTheHostsWindowAsThePainterDrawsIt) {
  for (int edition : {0, 2}) {
    SCOPED_TRACE(edition);
    open(edition);
    auto g = x_->GetGeometry(child_);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, base().Width);
    EXPECT_EQ(g->height, base().Height);
    EXPECT_EQ(g->parent, parent_);
    EXPECT_TRUE(shows(shown(), base()));
    ASSERT_EQ(view_->vtbl->removed(view_.get()), vst3::kResultOk);
    EXPECT_TRUE(loop_.timers.empty());
    x_->Sync();
    EXPECT_TRUE(x_->Children(parent_).empty());
    view_.reset();
    instance_->component->vtbl->terminate(instance_->component);
    instance_.reset();
  }
}

// Without a system font the captions are the built-in face drawn dark like a system font's,
// and they grow with the panel.
TEST_F(EditorX11, WithoutASystemFontTheBuiltInFaceIsDrawnAsASystemFontIs) {
  testsupport::NoSystemFonts env;
  open(2, 2);
  ASSERT_NE(font_, nullptr);
  EXPECT_EQ(font_->Path(), "built-in");
  EXPECT_TRUE(showsWithinTicks(shown(), {502, 170}));
}

// The panel shows 14000 Hz at its nearest position; the host's value must stay as it is.
TEST_F(EditorX11, AttachingSendsNoEdit) {
  open(1);
  for (int i = 0; i < 3; ++i) loop_.Fire(), std::this_thread::sleep_for(30ms);
  for (const auto& c : instance_->handler.Calls()) {
    EXPECT_EQ(c.method.find("Edit"), std::string::npos) << c.method << " " << c.id;
  }
  EXPECT_DOUBLE_EQ(plain(4), 14000);
  EXPECT_TRUE(shows(shown(), base()));
}

TEST_F(EditorX11, TheHostsPlatformChecksAndASecondAttachAreRefused) {
  open(0);
  vst3::IPlugView* v = view_.get();
  EXPECT_EQ(v->vtbl->isPlatformTypeSupported(v, vst3::kPlatformTypeHWND), vst3::kResultFalse);
  EXPECT_EQ(v->vtbl->attached(v, reinterpret_cast<void*>(uintptr_t{parent_}),
                              vst3::kPlatformTypeX11EmbedWindowID),
            vst3::kResultFalse);
  EXPECT_EQ(v->vtbl->canResize(v), vst3::kResultFalse);
  vst3::ViewRect wrong{0, 0, 300, 56};
  EXPECT_EQ(v->vtbl->onSize(v, &wrong), vst3::kResultFalse);
  EXPECT_EQ(x_->Children(parent_).size(), 1u);
}

// A parent that is not there: the host gets kResultFalse, and a checking build reports the
// native layer's error as the editor wrapped it.
TEST_F(EditorX11, AFailedAttachReportsTheNativeErrorInCheckingBuilds) {
  std::string error;
  instance_ = testhost::HostInstance::Create(factory_.get(), 0, &error);
  ASSERT_NE(instance_, nullptr) << error;
  vst3::IEditController* ctl = instance_->controller;
  view_ = testhost::Ref<vst3::IPlugView>(ctl->vtbl->createView(ctl, vst3::kEditor));
  ASSERT_TRUE(view_);
  vst3::IPlugView* v = view_.get();
  ASSERT_EQ(v->vtbl->setFrame(v, frame_.frame()), vst3::kResultOk);
  const std::vector<std::string> reports = testsupport::reportsOf([&] {
    EXPECT_EQ(v->vtbl->attached(v, reinterpret_cast<void*>(uintptr_t{0x7fffff}),
                                vst3::kPlatformTypeX11EmbedWindowID),
              vst3::kResultFalse);
  });
  EXPECT_TRUE(loop_.timers.empty());
  if (!tessel::kCheckingBuild) {
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].find("tessel: check failed: IPlugView.attached: could not open Quillon X11 "
                            "editor: native: parent window is gone ("),
            0u)
      << reports[0];
}

TEST_F(EditorX11, TheUpperSpinButtonRaisesTheDepthAndRepeatsWhileHeld) {
  open(0);
  at(138, 9);
  x_->ClickButton(1);
  ASSERT_TRUE(ticksUntil([&] { return plain(0) == 17; }));
  EXPECT_TRUE(showsWithinTicks(shown(), base()));
  EXPECT_EQ(calls(0), (std::vector<std::string>{"beginEdit", "performEdit", "endEdit"}));

  x_->PressButton(1);
  // The first step at once, then the repeat after its delay.
  EXPECT_TRUE(ticksUntil([&] { return plain(0) >= 20; }));
  x_->ReleaseButton(1);
  settle();
  const double released = plain(0);
  for (int i = 0; i < 8; ++i) loop_.Fire(), std::this_thread::sleep_for(30ms);
  EXPECT_EQ(plain(0), released);
  EXPECT_TRUE(showsWithinTicks(shown(), base()));
}

TEST_F(EditorX11, AVerticalDragOnTheDialChangesTheAmplitude) {
  open(0);
  const double before = param(3);
  at(222, 45);
  x_->PressButton(1);
  settle();
  for (int dy = 4; dy <= 40; dy += 4) at(222, 45 - dy);
  settle();
  x_->ReleaseButton(1);
  ASSERT_TRUE(ticksUntil([&] { return !calls(3).empty() && calls(3).back() == "endEdit"; }));
  EXPECT_GT(param(3), before);
  const auto c = calls(3);
  EXPECT_EQ(c.front(), "beginEdit");
  EXPECT_EQ(std::count(c.begin(), c.end(), "beginEdit"), 1);
  EXPECT_TRUE(showsWithinTicks(shown(), base()));
}

TEST_F(EditorX11, TheDitherListOpensItsMenuAndAnItemSelectsTheType) {
  open(0);
  xcb_window_t popup = 0;
  ASSERT_NO_FATAL_FAILURE(openListMenu(&popup));
  auto g = x_->GetGeometry(popup);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 99);
  EXPECT_EQ(g->height, 5 * 17 + 6);
  // The item texts are painted dark on white: some pixel of the second row is dark.
  const auto row = x_->GetImage(popup, 19, 3 + 17, 78, 17);
  bool ink = false;
  for (size_t i = 0; i < row.size(); i += 4) ink |= row[i + 1] < 128;
  EXPECT_TRUE(ink);

  auto pos = x_->RootPosition(popup);
  ASSERT_TRUE(pos);
  ASSERT_EQ(plain(2), 2);                                          // "Triangular"
  x_->MovePointer(pos->first + 40, pos->second + 3 + 17 * 3 + 8);  // "Gauss"
  settle();
  x_->ClickButton(1);
  ASSERT_TRUE(ticksUntil([&] { return plain(2) == 3; }));
  EXPECT_FALSE(x_->ViewableMapped(popup));
  // The list keeps the focus it took for the menu.
  EXPECT_TRUE(showsWithinTicks(shown(2), base()));
}

TEST_F(EditorX11, TheNoiseShaperMenuIsAsWideAsItsWidestItem) {
  open(2);
  xcb_window_t popup = 0;
  ASSERT_NO_FATAL_FAILURE(openListMenu(&popup, 170, 70));
  auto g = x_->GetGeometry(popup);
  ASSERT_TRUE(g);
  // 198 pixels with Liberation Sans; the list's 145 and the earlier fixed 165 cut items.
  EXPECT_EQ(g->width, quillon::makeMenu(font_.get(), 145, quillon::noiseShaperTexts).Width);
  EXPECT_GT(g->width, 165);
  EXPECT_EQ(g->height, 16 * 17 + 6);
}

// Press on the list, drag onto an item, release: the item is chosen, as on every desktop. The
// click above (press and release in place) keeps the menu open for the choosing click instead.
TEST_F(EditorX11, PressDragAndReleaseOnTheDitherListChoosesAnItem) {
  open(0);
  const auto before = x_->Children(x_->root());
  at(120, 42);
  x_->PressButton(1);
  xcb_window_t popup = 0;
  ASSERT_NO_FATAL_FAILURE(waitForPopup(before, &popup));
  auto pos = x_->RootPosition(popup);
  ASSERT_TRUE(pos);
  ASSERT_EQ(plain(2), 2);  // "Triangular"
  x_->MovePointer(pos->first + 40, pos->second + 3 + 17 * 2 + 8);
  settle();
  x_->MovePointer(pos->first + 40, pos->second + 3 + 17 * 3 + 8);  // on to "Gauss"
  settle();
  x_->ReleaseButton(1);
  ASSERT_TRUE(ticksUntil([&] { return plain(2) == 3; }));
  EXPECT_FALSE(x_->ViewableMapped(popup));
  EXPECT_EQ(calls(2), (std::vector<std::string>{"beginEdit", "performEdit", "endEdit"}));
}

// From the keyboard (Tab to the list, then space) the menu opens below its list, wherever the
// pointer is: at scale 2 its corner is the list's bottom left, (74, 53) times 2.
TEST_F(EditorX11, AMenuOpenedFromTheKeyboardOpensBelowItsList) {
  open(0, 2);
  at(5, 5);
  x_->SetFocus(child_);
  settle();
  for (int i = 0; i < 3; ++i) tap(testx11::keysym::Tab);  // the field, the switch, the dither list
  settle();
  x_->MovePointer(childX_ + 470, childY_ + 5);  // far from the list
  settle();
  const auto before = x_->Children(x_->root());
  tap(' ');
  xcb_window_t popup = 0;
  ASSERT_NO_FATAL_FAILURE(waitForPopup(before, &popup));
  auto pos = x_->RootPosition(popup);
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->first, childX_ + 148);
  EXPECT_EQ(pos->second, childY_ + 106);
  tap(0xFF1B);  // Escape
  ASSERT_TRUE(ticksUntil([&] { return !x_->ViewableMapped(popup); }));
}

TEST_F(EditorX11, LosingTheFocusClosesTheMenuAndAChoiceAfterwardsChangesNothing) {
  open(0);
  xcb_window_t popup = 0;
  ASSERT_NO_FATAL_FAILURE(openListMenu(&popup));
  ASSERT_EQ(view_->vtbl->onFocus(view_.get(), 0), vst3::kResultOk);
  x_->Sync();
  EXPECT_FALSE(x_->ViewableMapped(popup));
  at(40, 40);
  x_->ClickButton(1);
  settle();
  EXPECT_EQ(plain(2), 2);  // still the default "Triangular"
  EXPECT_TRUE(showsWithinTicks(shown(), base()));
}

TEST_F(EditorX11, TabDigitsAndReturnEditTheField) {
  open(0);
  focusDepth();
  EXPECT_TRUE(showsWithinTicks(shown(0, "16", 2, 0), base()));
  tap('2');
  tap('4');
  tap(testx11::keysym::Return);
  ASSERT_TRUE(ticksUntil([&] { return plain(0) == 24; }));
  EXPECT_TRUE(showsWithinTicks(shown(0, "24", 2, 2), base()));
  tap(testx11::keysym::Tab);  // on to the limit switch
  EXPECT_TRUE(showsWithinTicks(shown(1), base()));
}

TEST_F(EditorX11, CopyAndCutOfferTheSelectionToAnotherClient) {
  open(0);
  focusDepth();
  controlTap('c');
  settle();
  clip_->Request("UTF8_STRING");
  std::optional<std::optional<testx11::Property>> answer;
  ASSERT_TRUE(ticksUntil([&] { return (answer = clip_->TakeAnswer()).has_value(); }));
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->Text(), "16");
  EXPECT_EQ(plain(0), 16);

  // Cutting empties the field; an empty text is no depth, so the depth stays.
  controlTap('x');
  EXPECT_TRUE(showsWithinTicks(shown(0, "", 0, 0), base()));
  EXPECT_EQ(plain(0), 16);
  clip_->Request("UTF8_STRING");
  answer.reset();
  ASSERT_TRUE(ticksUntil([&] { return (answer = clip_->TakeAnswer()).has_value(); }));
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->Text(), "16");
}

TEST_F(EditorX11, APasteStopsAtANulAndIsDroppedWhenTheFocusMovedAway) {
  open(0);
  ASSERT_TRUE(clip_->Own({{"UTF8_STRING", std::string("3\0"
                                                      "9",
                                                      3)}}));
  focusDepth();
  controlTap('v');
  ASSERT_TRUE(ticksUntil([&] {
    clip_->Serve();
    return plain(0) == 3;
  }));
  EXPECT_TRUE(showsWithinTicks(shown(0, "3", 1, 1), base()));

  // Select all again, ask for the text, and move on before it arrives.
  ASSERT_TRUE(clip_->Own({{"UTF8_STRING", "7"}}));
  controlTap('a');
  controlTap('v');
  tap(testx11::keysym::Tab);
  settle();
  ASSERT_TRUE(ticksUntil([&] { return clip_->Serve() > 0; }));
  settle();
  for (int i = 0; i < 3; ++i) loop_.Fire(), std::this_thread::sleep_for(10ms);
  EXPECT_EQ(plain(0), 3);
  EXPECT_TRUE(showsWithinTicks(shown(1), base()));
}

// A pasted "5 €" shows as those three characters, with the caret where the face's glyphs end
// (15 pixels on, not 6 a character).
TEST_F(EditorX11, APastedUTF8TextIsDrawnAsUTF8WithTheCaretAtItsAdvance) {
  open(0);
  const std::string pasted = "5 \xE2\x82\xAC";
  ASSERT_TRUE(clip_->Own({{"UTF8_STRING", pasted}}));
  focusDepth();
  controlTap('v');
  ASSERT_TRUE(ticksUntil([&] {
    clip_->Serve();
    return shows(shown(0, pasted.c_str(), pasted.size(), pasted.size()), base());
  }));
  ASSERT_TRUE(font_->SetSize(11));
  const int caret = 104 + static_cast<int>((font_->Advance(pasted) + 32) >> 6);
  const std::vector<uint8_t> row = x_->GetImage(child_, 0, 7, base().Width, 1);  // above the glyphs
  ASSERT_EQ(row.size(), size_t(base().Width) * 4);
  EXPECT_EQ(row[size_t(caret) * 4], 0);
  EXPECT_EQ(row[size_t(caret + 1) * 4], 255);
}

TEST_F(EditorX11, ScaleTwoOnTheFIREditionAsksForTwiceTheSizeAndRepaintsAtIt) {
  open(2);
  ASSERT_EQ(setScale(2), vst3::kResultOk);
  ASSERT_FALSE(frame_.requests.empty());
  EXPECT_EQ(frame_.requests.back().right - frame_.requests.back().left, 502);
  EXPECT_EQ(frame_.requests.back().bottom - frame_.requests.back().top, 170);
  vst3::ViewRect rect{};
  ASSERT_EQ(view_->vtbl->getSize(view_.get(), &rect), vst3::kResultOk);
  EXPECT_EQ(rect.right, 502);
  ASSERT_TRUE(ticksUntil([&] {
    auto g = x_->GetGeometry(child_);
    return g && g->width == 502 && g->height == 170;
  }));
  EXPECT_TRUE(showsWithinTicks(shown(), {502, 170}));
}

TEST_F(EditorX11, ScaledBeforeAttachingTheEditorOpensAtTheScaledSize) {
  open(0, 2);
  auto g = x_->GetGeometry(child_);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 482);
  EXPECT_EQ(g->height, 112);
  EXPECT_TRUE(showsWithinTicks(shown(), {482, 112}));
}

// GTK hosts size the embedded window to their own plug-in window: Ardour makes the FIR editor's
// 392 pixels wide. Beside and below the panel the window shows the face, also after the resize.
TEST_F(EditorX11, AWindowTheEmbedderEnlargesShowsTheFaceBesideThePanel) {
  open(2);
  const uint32_t wh[] = {392, 100};
  xcb_configure_window(x_->conn(), child_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wh);
  settle();
  const auto faced = [&](int x, int y, int w, int h) {
    const std::vector<uint8_t> band = x_->GetImage(child_, x, y, w, h);
    if (band.size() != size_t(w) * h * 4) return false;
    for (size_t i = 0; i < band.size(); i += 4)
      if (band[i] != 245 || band[i + 1] != 245 || band[i + 2] != 245) return false;
    return true;
  };
  EXPECT_TRUE(faced(251, 0, 392 - 251, 100));
  EXPECT_TRUE(faced(0, 85, 251, 100 - 85));
  EXPECT_TRUE(showsWithinTicks(shown(), base()));
}

TEST_F(EditorX11, AWindowDestroyedFromOutsideEndsTheDialGestureOnTheNextTick) {
  open(0);
  ASSERT_NO_FATAL_FAILURE(startDialDrag());
  EXPECT_EQ(calls(3).back(), "performEdit");
  x_->Destroy(child_);
  x_->Sync();
  std::this_thread::sleep_for(5ms);
  loop_.Fire();
  EXPECT_EQ(calls(3).back(), "endEdit");
  EXPECT_TRUE(loop_.timers.empty());
  x_->ReleaseButton(1);
  EXPECT_EQ(view_->vtbl->removed(view_.get()), vst3::kResultOk);
  // The host may attach again.
  ASSERT_EQ(view_->vtbl->attached(view_.get(), reinterpret_cast<void*>(uintptr_t{parent_}),
                                  vst3::kPlatformTypeX11EmbedWindowID),
            vst3::kResultOk);
  EXPECT_EQ(loop_.timers.size(), 1u);
}

TEST_F(EditorX11, KillingTheXServerLeavesTheHostRunning) {
  open(0);
  ASSERT_NO_FATAL_FAILURE(startDialDrag());
  server_->Kill();
  for (int i = 0; i < 3; ++i) loop_.Fire();
  EXPECT_TRUE(loop_.timers.empty());
  EXPECT_EQ(calls(3).back(), "endEdit");
  EXPECT_EQ(view_->vtbl->removed(view_.get()), vst3::kResultOk);
  vst3::IPlugView* v = view_.get();
  EXPECT_EQ(v->vtbl->onKeyDown(v, u'1', 0, 0), vst3::kResultFalse);
  // Attaching again fails cleanly: there is no server.
  EXPECT_EQ(v->vtbl->attached(v, reinterpret_cast<void*>(uintptr_t{parent_}),
                              vst3::kPlatformTypeX11EmbedWindowID),
            vst3::kResultFalse);
  EXPECT_TRUE(loop_.timers.empty());
}

TEST_F(EditorX11, HostAutomationShowsWithinOneTick) {
  open(2);
  const struct {
    vst3::ParamID id;
    double plain;
  } edits[] = {{2, 3}, {0, 8}, {4, 5}, {1, 0}, {3, 2}};
  for (const auto& e : edits) {
    ASSERT_EQ(instance_->SetPlain(e.id, e.plain), vst3::kResultOk);
    loop_.Fire();
    x_->Sync();
    EXPECT_TRUE(shows(shown(), base())) << e.id;
  }
}

// The host keeps its own copy of every value: after a program change, applied at once while
// nothing processes or by the audio thread, the editor's next tick asks it to re-read them,
// once, and never from inside the host's call that chose or carried the program.
TEST_F(EditorX11, AProgramChangeReachesTheHostOnTheNextTick) {
  for (bool processing : {false, true}) {
    SCOPED_TRACE(processing ? "automated in a process call" : "chosen while nothing processes");
    open(0);
    auto restarts = [&] {
      int n = 0;
      for (const auto& c : instance_->handler.Calls()) {
        n += c.method == "restartComponent" && c.value == vst3::kParamValuesChanged;
      }
      return n;
    };
    if (processing) {
      vst3::IAudioProcessor* p = instance_->processor;
      vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 256, 48000};
      ASSERT_EQ(p->vtbl->setupProcessing(p, &setup), vst3::kResultOk);
      ASSERT_EQ(instance_->component->vtbl->setActive(instance_->component, 1), vst3::kResultOk);
      ASSERT_EQ(p->vtbl->setProcessing(p, 1), vst3::kResultOk);
      testhost::ProcessBlock block({2}, {2}, 256);
      block.inputChanges.Add(quillon::kProgramID, 0, 0.5);
      ASSERT_EQ(instance_->Process(block), vst3::kResultOk);
      std::this_thread::sleep_for(100ms);  // the instance's own thread leaves it to the tick
    } else {
      ASSERT_EQ(instance_->SetPlain(quillon::kProgramID, 1), vst3::kResultOk);
    }
    EXPECT_EQ(restarts(), 0) << "never from inside the host's call";
    loop_.Fire();
    EXPECT_EQ(restarts(), 1);
    loop_.Fire();
    loop_.Fire();
    EXPECT_EQ(restarts(), 1);
    ditherPanelState empty = shown();
    empty.values[0] = 0;
    empty.values[4] = 0;
    empty.depth = "0";
    EXPECT_TRUE(showsWithinTicks(empty, base()));
    if (processing) {
      instance_->processor->vtbl->setProcessing(instance_->processor, 0);
      instance_->component->vtbl->setActive(instance_->component, 0);
    }
    close();
  }
}

// "Preset 1" carries no bit depth: the field shows 0, and the host's own write of the value it
// already has changes nothing. The user's click on the upper spin button is sent although the
// parameter stays at 1 bit, and from then on the depth is shown.
TEST_F(EditorX11, AnEditInAnEmptyProgramSlotShowsItsValue) {
  open(0);
  ASSERT_EQ(instance_->SetPlain(quillon::kProgramID, 1), vst3::kResultOk);
  ASSERT_EQ(instance_->controller->vtbl->setParamNormalized(instance_->controller, 0, 0.0),
            vst3::kResultOk);
  auto depthText = [&] {
    vst3::char16 text[128] = {};
    instance_->controller->vtbl->getParamStringByValue(instance_->controller, 0, param(0), text);
    return std::u16string(text);
  };
  EXPECT_EQ(depthText(), u"0");
  ditherPanelState empty = shown();
  empty.values[0] = 0;
  empty.depth = "0";
  EXPECT_TRUE(showsWithinTicks(empty, base()));

  at(138, 9);
  x_->ClickButton(1);
  ASSERT_TRUE(ticksUntil([&] { return calls(0).size() == 3; }));
  EXPECT_EQ(plain(0), 1);
  EXPECT_EQ(depthText(), u"1");
  EXPECT_TRUE(showsWithinTicks(shown(), base()));
  x_->ClickButton(1);
  ASSERT_TRUE(ticksUntil([&] { return plain(0) == 2; }));
  EXPECT_TRUE(showsWithinTicks(shown(), base()));
}

TEST_F(EditorX11, HostKeysAndWheelReachTheEditor) {
  open(0);
  vst3::IPlugView* v = view_.get();
  // Tab from the host focuses the field; a digit replaces its selected text.
  EXPECT_EQ(v->vtbl->onKeyDown(v, 0, 2, 0), vst3::kResultTrue);
  EXPECT_EQ(v->vtbl->onKeyDown(v, u'8', 0, 0), vst3::kResultTrue);
  EXPECT_EQ(plain(0), 8);
  // The wheel turns the dial only under the pointer.
  const double amplitude = param(3);
  at(10, 10);
  settle();
  EXPECT_EQ(v->vtbl->onWheel(v, 1), vst3::kResultFalse);
  at(222, 41);
  settle();
  EXPECT_EQ(v->vtbl->onWheel(v, 1), vst3::kResultTrue);
  EXPECT_GT(param(3), amplitude);
  EXPECT_TRUE(showsWithinTicks(shown(0, "8", 1, 1), base()));
}

}  // namespace
