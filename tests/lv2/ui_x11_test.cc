// The LV2 UIs in a small UI host of our own under Xvfb: the built QuillonUI.so loaded with dlopen
// and found through lv2ui_descriptor, instantiated in a parent window with a recording write
// function, ui:touch, ui:resize and an options scale, idled every 30 ms and driven with real
// XTEST input; the hostile calls a host can make; and the panel's pixels against the VST3
// editor's for the same state.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "check_reports.h"
#include "host.h"
#include "host_objects.h"
#include "panel/x11font.h"
#include "panel_frame.h"
#include "quillon/editor_captions.h"
#include "quillon/editor_model.h"
#include "quillon/editor_paint.h"
#include "quillon/lv2/plugins.h"
#include "quillon/processor.h"
#include "view_objects.h"
#include "xvfb_fixture.h"

namespace {

using namespace std::chrono_literals;
using quillon::ditherPanelState;
using tessel::plugin::EditorSize;
namespace vst3 = tessel::vst3;

// The ports: four audio ports, then the controls by parameter id.
constexpr uint32_t kFirstControl = 4;

EditorSize baseOf(int edition) {
  return quillon::panelSizeOf(static_cast<quillon::editionKind>(edition));
}
EditorSize scaled(EditorSize s, float scale) {
  return {static_cast<int32_t>(std::lround(s.Width * scale)),
          static_cast<int32_t>(std::lround(s.Height * scale))};
}

// The plug-in's control values by parameter id, as plain port values.
using controls = std::array<float, quillon::kControlCount>;
controls defaultsOf(int edition) {
  return {16, 1, 2, 1, edition == 2 ? 0.0f : 14000.0f};
}

// What the panel shows for plain port values: the processor's rules over the same parameters.
ditherPanelState shownFor(int edition, const controls& values, int focus = -1,
                          const char* depth = nullptr, size_t caret = 0, size_t anchor = 0) {
  const auto portValues = [&](quillon::processor& local) {
    for (uint32_t id = 0; id < quillon::kControlCount; ++id) {
      tessel::param::Parameter& p = local.Control(id);
      p.SetNormalized(p.Normalize(values[id]));
    }
  };
  return testsupport::ShownPanel(edition, portValues, focus, depth, caret, anchor);
}

// What a host offers at instantiate.
struct offer {
  float scale = 1;
  bool parent = true;
  bool hostFunctions = true;  // write function, ui:touch, ui:resize, urid:map, options, idle
};

class LV2UIHost : public testx11::ParentWindowTest {
 protected:
  void SetUp() override {
    parentWidth_ = 600;  // room for the FIR panel at scale 2
    ASSERT_NO_FATAL_FAILURE(ParentWindowTest::SetUp());
    if (IsSkipped()) return;
    library_ = dlopen(QUILLON_LV2_UI_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library_, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    for (uint32_t i = 0; const LV2UI_Descriptor* d = entry(i); ++i) descriptors_[d->URI] = d;
  }
  void TearDown() override {
    cleanup();
    if (library_) dlclose(library_);
    ParentWindowTest::TearDown();
  }

  // ---- the host's side ----

  static void writePort(LV2UI_Controller controller, uint32_t port, uint32_t size,
                        uint32_t protocol, const void* buffer) {
    auto* self = static_cast<LV2UIHost*>(controller);
    float value = std::numeric_limits<float>::quiet_NaN();
    if (size == sizeof value && protocol == 0) std::memcpy(&value, buffer, sizeof value);
    self->log_.push_back(tessel::Sprintf("write %d %v", port, value));
  }
  static void touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
    static_cast<LV2UIHost*>(handle)->log_.push_back(
        tessel::Sprintf("touch %d %s", port, grabbed ? "on" : "off"));
  }
  static int resize(LV2UI_Feature_Handle handle, int width, int height) {
    static_cast<LV2UIHost*>(handle)->log_.push_back(tessel::Sprintf("resize %d %d", width, height));
    return 0;
  }
  static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
    auto& uris = static_cast<LV2UIHost*>(handle)->uris_;
    auto [it, added] = uris.emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    return it->second;
  }

  // Instantiates the UI of the edition's plug-in as a host does; the handle, or null.
  LV2UI_Handle instantiate(int edition, const offer& o = {}) {
    edition_ = edition;
    scale_ = o.scale;
    const LV2UI_Descriptor* d = descriptors_[quillon::kLV2UIURIs[edition]];
    EXPECT_NE(d, nullptr);
    if (!d) return nullptr;
    descriptor_ = d;
    uris_.clear();
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, map(this, LV2_UI__scaleFactor), sizeof(float),
         map(this, LV2_ATOM__Float), &scale_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    features_ = {
        {LV2_UI__parent, reinterpret_cast<void*>(uintptr_t{parent_})},
        {LV2_UI__idleInterface, nullptr},
        {LV2_UI__resize, &resize_},
        {LV2_UI__touch, &touch_},
        {LV2_URID__map, &map_},
        {LV2_OPTIONS__options, options_.data()},
    };
    if (!o.hostFunctions) features_.resize(1);
    if (!o.parent) features_.erase(features_.begin());
    std::vector<const LV2_Feature*> list;
    for (const LV2_Feature& f : features_) list.push_back(&f);
    list.push_back(nullptr);
    LV2UI_Widget widget = nullptr;
    handle_ = d->instantiate(d, quillon::kLV2URIs[edition], "/nonexistent/",
                             o.hostFunctions ? &writePort : nullptr, this, &widget, list.data());
    widget_ = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(widget));
    const auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
    EXPECT_NE(idle, nullptr);
    idle_ = idle ? idle->idle : nullptr;
    return handle_;
  }

  // Instantiates, sends the values as port events (as hosts do once a UI is open) and idles until
  // the panel shows them.
  void open(int edition, float scale = 1, const controls* values = nullptr) {
    ASSERT_NE(instantiate(edition, {.scale = scale}), nullptr);
    values_ = values ? *values : defaultsOf(edition);
    for (uint32_t id = 0; id < quillon::kControlCount; ++id) portEvent(id, values_[id]);
    ASSERT_NE(widget_, 0u);
    ASSERT_TRUE(idleUntil([&] { return x_->ViewableMapped(widget_); }));
    auto pos = x_->RootPosition(widget_);
    ASSERT_TRUE(pos);
    widgetX_ = pos->first, widgetY_ = pos->second;
    font_ = quillon::openCaptionFont();  // the face the UI found
    ASSERT_TRUE(idleUntil([&] { return shows(shown(), size()); }));
    EXPECT_EQ(
        take(),
        (std::vector<std::string>{tessel::Sprintf("resize %d %d", size().Width, size().Height)}));
  }
  void cleanup() {
    if (handle_) descriptor_->cleanup(handle_);
    handle_ = nullptr;
  }
  void portEvent(uint32_t id, float value) {
    values_[id] = value;
    descriptor_->port_event(handle_, kFirstControl + id, sizeof value, 0, &value);
  }
  int idle() { return idle_(handle_); }

  // The host's idle calls, every 30 ms, until done holds (or 3 s have passed).
  bool idleUntil(const std::function<bool()>& done) {
    return testx11::WaitUntil(
        [&] {
          idle();
          if (!x_->Broken()) x_->Sync();
          return done();
        },
        3s, 30ms);
  }
  // A few idle calls after the server has handled our input.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      x_->Sync();
      std::this_thread::sleep_for(30ms);
      idle();
    }
    x_->Sync();
  }

  EditorSize size() const { return scaled(baseOf(edition_), scale_); }
  ditherPanelState shown(int focus = -1, const char* depth = nullptr, size_t caret = 0,
                         size_t anchor = 0) const {
    return shownFor(edition_, values_, focus, depth, caret, anchor);
  }
  bool shows(const ditherPanelState& state, EditorSize at) { return shows(widget_, state, at); }
  bool shows(xcb_window_t window, const ditherPanelState& state, EditorSize at) {
    return testsupport::SameAsFrame(
        x_->GetImage(window, 0, 0, at.Width, at.Height),
        quillon::ditherPanel(at, baseOf(edition_), state, quillon::captionPainter(font_.get())));
  }
  // The host's log since the last take: writes, touches and resizes in order.
  std::vector<std::string> take() { return std::exchange(log_, {}); }
  // Idles until the log holds `count` entries that match, and takes the log.
  std::vector<std::string> waitFor(const std::function<bool(const std::string&)>& match,
                                   int count = 1) {
    std::vector<std::string> seen;
    idleUntil([&] {
      for (std::string& e : take()) seen.push_back(std::move(e));
      return std::count_if(seen.begin(), seen.end(), match) >= count;
    });
    return seen;
  }
  std::vector<std::string> waitFor(const std::string& entry, int count = 1) {
    return waitFor([&](const std::string& e) { return e == entry; }, count);
  }

  void at(int x, int y) { x_->MovePointer(widgetX_ + x, widgetY_ + y); }
  void tap(uint32_t keysym) {
    const xcb_keycode_t k = x_->Keycode(keysym);
    ASSERT_NE(k, 0) << keysym;
    x_->TapKey(k);
  }

  void* library_ = nullptr;
  std::map<std::string, const LV2UI_Descriptor*> descriptors_;
  const LV2UI_Descriptor* descriptor_ = nullptr;
  LV2UI_Handle handle_ = nullptr;
  int (*idle_)(LV2UI_Handle) = nullptr;
  xcb_window_t widget_ = 0;
  int widgetX_ = 0, widgetY_ = 0;
  int edition_ = 0;
  float scale_ = 1;
  controls values_{};
  std::unique_ptr<tessel::panel::x11font::Painter> font_;
  std::vector<std::string> log_;
  std::map<std::string, LV2_URID> uris_;
  LV2UI_Resize resize_{this, &LV2UIHost::resize};
  LV2UI_Touch touch_{this, &LV2UIHost::touch};
  LV2_URID_Map map_{this, &LV2UIHost::map};
  std::vector<LV2_Options_Option> options_;
  std::vector<LV2_Feature> features_;
};

// Each UI opens inside the parent at its scale, tells the host its size (open checks that), shows
// the host's values as the painter draws them and writes nothing; cleanup takes its window away.
TEST_F(LV2UIHost, EachUIOpensInTheParentAtItsScaleAndWritesNothing) {
  EXPECT_EQ(descriptors_.size(), 3u);
  for (int edition : {0, 1, 2}) {
    for (float scale : {1.0f, 2.0f}) {
      SCOPED_TRACE(tessel::Sprintf("edition %d, scale %v", edition, scale));
      ASSERT_NO_FATAL_FAILURE(open(edition, scale));
      auto g = x_->GetGeometry(widget_);
      ASSERT_TRUE(g);
      EXPECT_EQ(g->parent, parent_);
      EXPECT_EQ((EditorSize{g->width, g->height}), size());
      for (int i = 0; i < 3; ++i) settle();
      EXPECT_TRUE(take().empty());
      cleanup();
      x_->Sync();
      EXPECT_TRUE(x_->Children(parent_).empty());
    }
  }
}

// The port events of a host (automation, a preset, another UI) show on the next idle call.
TEST_F(LV2UIHost, PortEventsShowOnTheNextIdleCall) {
  for (int edition : {0, 2}) {
    SCOPED_TRACE(edition);
    ASSERT_NO_FATAL_FAILURE(open(edition));
    const controls changed = {8, 0, 3, 2.5f, edition == 2 ? 9.0f : 3000.0f};
    for (uint32_t id = 0; id < quillon::kControlCount; ++id) {
      portEvent(id, changed[id]);
      idle();
      x_->Sync();
      EXPECT_TRUE(shows(shown(), size())) << id;
    }
    EXPECT_TRUE(take().empty());  // an echo of the host's own value is not written back
    cleanup();
  }
}

// XTEST input reaches the host as plain port values, each inside its touch.
TEST_F(LV2UIHost, ClicksKeysAndTheWheelWritePlainValuesInsideTouches) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  at(138, 9);  // the upper spin button
  x_->ClickButton(1);
  EXPECT_EQ(waitFor("touch 4 off"),
            (std::vector<std::string>{"touch 4 on", "write 4 17", "touch 4 off"}));
  values_[0] = 17;
  EXPECT_TRUE(idleUntil([&] { return shows(shown(), size()); }));

  at(200, 12);  // the limit switch
  x_->ClickButton(1);
  EXPECT_EQ(waitFor("touch 5 off"),
            (std::vector<std::string>{"touch 5 on", "write 5 0", "touch 5 off"}));

  at(222, 41);  // the wheel over the dial: one step up from amplitude 1
  settle();
  x_->ClickButton(4);
  std::vector<std::string> wheel = waitFor("touch 7 off");
  ASSERT_EQ(wheel.size(), 3u);
  const double amplitude = std::stod(wheel[1].substr(std::string("write 7 ").size()));
  EXPECT_GT(amplitude, 1);
  EXPECT_LT(amplitude, 1.1);

  // The keyboard: the click left the focus on the limit switch. Tab goes on to the dither list,
  // the frequency and round to the field, which takes "24"; three more Tabs reach the frequency
  // again, whose Home is 200 Hz.
  x_->SetFocus(widget_);
  settle();
  for (int i = 0; i < 3; ++i) tap(testx11::keysym::Tab);
  settle();
  tap('2');
  tap('4');
  tap(testx11::keysym::Return);
  // Each digit applies at once: "2", then "24".
  EXPECT_EQ(waitFor("touch 4 off", 2),
            (std::vector<std::string>{"touch 4 on", "write 4 2", "touch 4 off", "touch 4 on",
                                      "write 4 24", "touch 4 off"}));
  for (int i = 0; i < 3; ++i) tap(testx11::keysym::Tab);
  settle();
  tap(testx11::keysym::Home);
  EXPECT_EQ(waitFor("touch 8 off"),
            (std::vector<std::string>{"touch 8 on", "write 8 200", "touch 8 off"}));
}

// The lists' menus and keys write the list's index.
TEST_F(LV2UIHost, TheListsWriteTheirIndex) {
  ASSERT_NO_FATAL_FAILURE(open(2));
  const auto before = x_->Children(x_->root());
  at(120, 42);  // the dither list
  x_->ClickButton(1);
  xcb_window_t popup = 0;
  ASSERT_TRUE(idleUntil([&] {
    for (xcb_window_t w : x_->Children(x_->root())) {
      if (std::find(before.begin(), before.end(), w) == before.end() && x_->ViewableMapped(w)) {
        popup = w;
      }
    }
    return popup != 0;
  }));
  auto pos = x_->RootPosition(popup);
  ASSERT_TRUE(pos);
  x_->MovePointer(pos->first + 40, pos->second + 3 + 17 * 3 + 8);  // "Gauss"
  settle();
  x_->ClickButton(1);
  EXPECT_EQ(waitFor("touch 6 off"),
            (std::vector<std::string>{"touch 6 on", "write 6 3", "touch 6 off"}));
  // The noise-shaper list focused by Tab (first in the FIR order): End is the last shaper.
  x_->SetFocus(widget_);
  at(5, 5);
  settle();
  tap(testx11::keysym::Tab);
  settle();
  tap(testx11::keysym::End);
  EXPECT_EQ(waitFor("touch 8 off"),
            (std::vector<std::string>{"touch 8 on", "write 8 15", "touch 8 off"}));
}

// A host may offer only the parent: no write function, touch, resize, options or idle feature.
// The UI still opens at scale 1 and takes the host's idle calls.
TEST_F(LV2UIHost, AParentIsAllAUINeeds) {
  testsupport::stderrCapture capture;
  ASSERT_NE(instantiate(0, {.hostFunctions = false}), nullptr);
  ASSERT_TRUE(idleUntil([&] { return x_->ViewableMapped(widget_); }));
  auto pos = x_->RootPosition(widget_);
  ASSERT_TRUE(pos);
  widgetX_ = pos->first, widgetY_ = pos->second;
  font_ = quillon::openCaptionFont();
  values_ = defaultsOf(0);
  at(138, 9);
  x_->ClickButton(1);
  values_[0] = 17;  // the panel shows the edit it could not send
  EXPECT_TRUE(idleUntil([&] { return shows(shown(), size()); }));
  cleanup();
  EXPECT_EQ(capture.Take(), "");
  EXPECT_TRUE(take().empty());
}

TEST_F(LV2UIHost, WithoutAParentInstantiateGivesNullAndSaysWhy) {
  testsupport::stderrCapture capture;
  EXPECT_EQ(instantiate(0, {.parent = false}), nullptr);
  EXPECT_EQ(capture.Take(),
            "tessel: lv2: cannot open the UI urn:orrinproject:quillon-ui: the host gave no parent "
            "window (the ui:parent feature)\n");
  x_->Sync();
  EXPECT_TRUE(x_->Children(parent_).empty());
}

// Port events a host gets wrong change nothing (a checking build reports each), and calls with
// a handle the host has cleaned up find nothing.
TEST_F(LV2UIHost, HostileCallsChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  const float eight = 8;
  const double wide = 8;
  const struct {
    const char* what;
    uint32_t port, size, format;
    const void* buffer;
  } faults[] = {
      {"an audio port", 0, sizeof eight, 0, &eight},
      {"past the last port", 9, sizeof eight, 0, &eight},
      {"a huge index", 0xFFFFFFFF, sizeof eight, 0, &eight},
      {"a double", kFirstControl, sizeof wide, 0, &wide},
      {"no bytes", kFirstControl, 0, 0, &eight},
      {"another protocol", kFirstControl, sizeof eight, 7, &eight},
      {"no buffer", kFirstControl, sizeof eight, 0, nullptr},
  };
  for (const auto& f : faults) {
    EXPECT_TRUE(testsupport::reportedAsMisuse([&] {
      descriptor_->port_event(handle_, f.port, f.size, f.format, f.buffer);
    })) << f.what;
  }
  for (float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    descriptor_->port_event(handle_, kFirstControl, sizeof odd, 0, &odd);
  }
  settle();
  EXPECT_TRUE(shows(shown(), size()));
  EXPECT_TRUE(take().empty());

  const LV2UI_Handle stale = handle_;
  cleanup();
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] { EXPECT_NE(idle_(stale), 0); }));
  EXPECT_TRUE(testsupport::reportedAsMisuse(
      [&] { descriptor_->port_event(stale, kFirstControl, sizeof eight, 0, &eight); }));
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] { descriptor_->cleanup(stale); }));
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] { descriptor_->cleanup(nullptr); }));
}

// A host that destroys its window before the UI: the UI closes on an idle call (idle says so),
// ends the gesture the user was making and cleans up.
TEST_F(LV2UIHost, AParentDestroyedFirstClosesTheUI) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  at(222, 45);  // a drag on the dial, held
  x_->PressButton(1);
  settle();
  at(222, 25);
  EXPECT_EQ(waitFor([](const std::string& e) { return e.starts_with("write 7 "); }).front(),
            "touch 7 on");
  x_->Destroy(parent_);
  x_->Sync();
  EXPECT_TRUE(idleUntil([&] { return idle() != 0; }));
  x_->ReleaseButton(1);
  EXPECT_EQ(take().back(), "touch 7 off");
  EXPECT_NE(idle(), 0);
  cleanup();
}

// The X server goes away under the UI: it closes, and nothing hangs or crashes.
TEST_F(LV2UIHost, ALostXServerClosesTheUI) {
  ASSERT_NO_FATAL_FAILURE(open(2));
  server_->Kill();
  EXPECT_TRUE(idleUntil([&] { return idle() != 0; }));
  const float eight = 8;
  descriptor_->port_event(handle_, kFirstControl, sizeof eight, 0, &eight);
  cleanup();
}

// The LV2 UI and the VST3 editor draw the same pixels for the same state, at scales 1 and 2.
TEST_F(LV2UIHost, TheUIShowsTheVST3EditorsPixels) {
  std::string error;
  auto module = testhost::LoadedModule::Load(testhost::ModulePath(), &error);
  ASSERT_NE(module, nullptr) << error;
  testhost::Ref<vst3::IPluginFactory> factory(module->GetPluginFactory());
  for (int edition : {0, 2}) {
    for (float scale : {1.0f, 2.0f}) {
      SCOPED_TRACE(tessel::Sprintf("edition %d, scale %v", edition, scale));
      const controls values = {20, 0, 4, 2.5f, edition == 2 ? 9.0f : 3000.0f};
      const EditorSize at = scaled(baseOf(edition), scale);

      // The VST3 editor, as editor_x11_test drives it through the module's exports.
      auto instance = testhost::HostInstance::Create(factory.get(), edition, &error);
      ASSERT_NE(instance, nullptr) << error;
      vst3::IEditController* ctl = instance->controller;
      ASSERT_EQ(instance->component->vtbl->initialize(instance->component, nullptr),
                vst3::kResultOk);
      for (uint32_t id = 0; id < quillon::kControlCount; ++id) {
        ASSERT_EQ(instance->SetPlain(id, values[id]), vst3::kResultOk);
      }
      testhost::RunLoop loop;
      testhost::PlugFrame frame{&loop};
      testhost::Ref<vst3::IPlugView> view(ctl->vtbl->createView(ctl, vst3::kEditor));
      ASSERT_TRUE(view);
      vst3::IPlugView* v = view.get();
      ASSERT_EQ(v->vtbl->setFrame(v, frame.frame()), vst3::kResultOk);
      void* obj = nullptr;
      ASSERT_EQ(v->vtbl->queryInterface(v, vst3::kIPlugViewContentScaleSupportIid.bytes, &obj),
                vst3::kResultOk);
      auto* scaling = static_cast<vst3::IPlugViewContentScaleSupport*>(obj);
      ASSERT_EQ(scaling->vtbl->setContentScaleFactor(scaling, scale), vst3::kResultOk);
      scaling->vtbl->release(scaling);
      ASSERT_EQ(v->vtbl->attached(v, reinterpret_cast<void*>(uintptr_t{parent_}),
                                  vst3::kPlatformTypeX11EmbedWindowID),
                vst3::kResultOk);
      const xcb_window_t editor = x_->Children(parent_).at(0);
      font_ = quillon::openCaptionFont();
      edition_ = edition, scale_ = scale, values_ = values;
      std::vector<uint8_t> vst3Pixels;
      for (int i = 0; i < 100 && !shows(editor, shown(), at); ++i) {
        loop.Fire();
        x_->Sync();
        std::this_thread::sleep_for(30ms);
      }
      EXPECT_TRUE(shows(editor, shown(), at)) << "the VST3 editor shows the painter's frame";
      vst3Pixels = x_->GetImage(editor, 0, 0, at.Width, at.Height);
      v->vtbl->removed(v);
      v->vtbl->setFrame(v, nullptr);
      view.reset();
      instance->component->vtbl->terminate(instance->component);
      instance.reset();

      ASSERT_NO_FATAL_FAILURE(open(edition, scale, &values));
      ASSERT_EQ(vst3Pixels.size(), size_t(at.Width) * at.Height * 4);
      EXPECT_TRUE(vst3Pixels == x_->GetImage(widget_, 0, 0, at.Width, at.Height));
      cleanup();
    }
  }
}

}  // namespace
