// The plug view and its timers as a host drives them: createView, interface queries and the
// shared count, attachment, sizes, input, content scale, run-loop timers, the last release, and
// the editor's parameter edits reaching the host's component handler.
#include "bridge/view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../host/host.h"
#include "../host/view_objects.h"
#include "bridge/component.h"
#include "check_reports.h"
#include "fake_processor.h"
#include "plugin/callbacks.h"
#include "plugin/editor.h"
#include "plugin/handles.h"
#include "vst3/errors.h"

namespace tessel::bridge {
namespace {

namespace vst3 = tessel::vst3;
using namespace std::chrono_literals;
using plugin::EditorContext;
using plugin::EditorKey;
using plugin::EditorPlatform;
using plugin::EditorSize;
using plugin::EditorTimerStop;
using plugin::testing::fakeLog;
using plugin::testing::fakeProcessor;
using testhost::PlugFrame;
using testhost::Ref;
using testhost::RunLoop;
using testsupport::reportedAsMisuse;

constexpr uint32_t kGain = 7;  // the fake processor's one parameter
constexpr const char* kX11 = vst3::kPlatformTypeX11EmbedWindowID;
// A window id carried in a pointer, the way X11 embedding passes it. The fake editor logs it as a
// number and does not follow it.
void* const kParent = reinterpret_cast<void*>(uintptr_t{0x2a00007});

// What the test editor should do.
struct editorScript {
  // The script is copied into the processor and from there into the editor, so a test has to set
  // it before the host is built; later changes would reach neither.
  bool none = false;  // CreateEditor makes no editor
  bool throwOnCreate = false;
  bool capable = true;  // resizable, scalable and taking input
  // Both sides must be at least 1. With 0 or a negative value, createView refuses the editor after
  // it has been made.
  EditorSize initial{400, 300};
  bool failAttach = false;
  bool throwOnAttach = false;
  bool failResize = false;
  bool failScale = false;
  std::optional<EditorSize> constrainTo = std::nullopt;  // else ConstrainSize answers its input
  bool handleInput = true;
  std::chrono::nanoseconds attachTimer{0};  // started inside Attach when above 0
  bool observe = true;                      // off for tests whose audio thread makes host calls
};

// What the editor saw, kept apart from it so it can be read after the editor is gone.
struct editorLog {
  std::vector<std::string> calls;
  // Counts ticks of the timer started inside Attach; timers that tests start themselves keep their
  // own counters.
  int ticks = 0;
  // This copy stays callable after the view has ended, which lets tests check that late requests
  // are turned down.
  EditorContext context;  // as given to CreateEditor
  // Kept so a test can stop the timer after the editor that started it has been removed.
  EditorTimerStop attachTimerStop;
  // Matches whole entries, so "remove" does not count "removed" or an entry that merely begins
  // with it.
  int count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
};

class plainEditor : public plugin::EditorView {
 public:
  // Sharing the log keeps it alive for the destructor's entry, the last thing an editor writes.
  plainEditor(std::shared_ptr<editorLog> log, editorScript script)
      : log_(std::move(log)), script_(script) {}
  ~plainEditor() override { log_->calls.push_back("destroyed"); }

  Error Attach(EditorPlatform platform, uintptr_t parent) override {
    log_->calls.push_back("attach " + std::string(platform) + " " + std::to_string(parent));
    // The timer starts before the scripted failures below. A failing attach therefore leaves a
    // running timer behind, which the view has to clean up.
    if (script_.attachTimer.count() > 0) {
      // The tick captures a plain pointer to the log. That is enough because viewHost holds the
      // log and outlives the view whose timer this is.
      Result<EditorTimerStop> t =
          log_->context.StartTimer(script_.attachTimer, [log = log_.get()] { ++log->ticks; });
      // A timer that cannot start makes the whole attach fail with the same error.
      if (t.err) return t.err;
      log_->attachTimerStop = t.value;
    }
    if (script_.throwOnAttach) throw std::runtime_error("editor: no window");
    if (script_.failAttach) return NewError("editor: no window");
    return {};
  }
  EditorSize InitialSize() override { return script_.initial; }
  void Remove() override { log_->calls.push_back("remove"); }
  Error Resize(EditorSize size) override {
    // Logged before the scripted refusal, so a refused size appears in the log as well.
    log_->calls.push_back("resize " + std::to_string(size.Width) + "x" +
                          std::to_string(size.Height));
    return script_.failResize ? NewError("editor: too small") : Error();
  }
  bool SupportsPlatform(EditorPlatform platform) override { return platform == kX11; }

 protected:
  std::shared_ptr<editorLog> log_;
  editorScript script_;
};

// The optional abilities are separate base classes, so an editor has them by its type and not by a
// flag it reports. The script's capable field works by choosing between this class and
// plainEditor.
class capableEditor : public plainEditor,
                      public plugin::ResizableEditor,
                      public plugin::ScalableEditor,
                      public plugin::EditorInput {
 public:
  using plainEditor::plainEditor;
  EditorSize ConstrainSize(EditorSize size) override {
    return script_.constrainTo ? *script_.constrainTo : size;
  }
  Error SetScaleFactor(float factor) override {
    // std::to_string prints six decimals, so a factor of 1.5 is logged as "scale 1.500000".
    log_->calls.push_back("scale " + std::to_string(factor));
    return script_.failScale ? NewError("editor: no such scale") : Error();
  }
  void OnFocus(bool focused) override { log_->calls.push_back(focused ? "focus" : "blur"); }
  bool OnKey(EditorKey key, bool down) override {
    // Character, code and modifiers are written as decimal numbers, so 'A' appears as 65.
    log_->calls.push_back("key " + std::to_string(key.Character) + " " + std::to_string(key.Code) +
                          " " + std::to_string(key.Modifiers) + (down ? " down" : " up"));
    return script_.handleInput;
  }
  bool OnWheel(float distance) override {
    log_->calls.push_back("wheel " + std::to_string(distance));
    return script_.handleInput;
  }
};

class editorProcessor : public fakeProcessor, public plugin::EditorProvider {
 public:
  editorProcessor(std::shared_ptr<fakeLog> log, std::shared_ptr<editorLog> editor,
                  editorScript script)
      : fakeProcessor(std::move(log)), editor_(std::move(editor)), script_(script) {}
  std::unique_ptr<plugin::EditorView> CreateEditor(const EditorContext& context) override {
    // Stored before the script can throw or return null, so the context is recorded however
    // creation ends.
    editor_->context = context;
    if (script_.throwOnCreate) throw std::runtime_error("editor: cannot make one");
    if (script_.none) return nullptr;
    // Both classes share the same log and script and differ in which capability interfaces can be
    // found on them.
    if (script_.capable) return std::make_unique<capableEditor>(editor_, script_);
    return std::make_unique<plainEditor>(editor_, script_);
  }
  void ObserveHostCall(const plugin::HostCall& call) override {
    // With observe off the call goes no further, which keeps the audio thread's host calls out of
    // the fake's record while the test thread makes calls of its own.
    if (script_.observe) fakeProcessor::ObserveHostCall(call);
  }

 private:
  std::shared_ptr<editorLog> editor_;
  editorScript script_;
};

// One instance made as CoreCreateInstance makes it, with the host's handler, frame and run loop.
// The host objects outlive the instance and every view made of it.
struct viewHost {
  std::shared_ptr<fakeLog> log = std::make_shared<fakeLog>();
  std::shared_ptr<editorLog> editor = std::make_shared<editorLog>();
  testhost::ComponentHandler handler;
  RunLoop loop;
  // Built from the address of loop, so it has to be declared after it. Members are destroyed in
  // reverse order, and the frame therefore never outlives its run loop.
  PlugFrame frame{&loop};
  vst3::FUnknown* object = nullptr;
  componentObject* o = nullptr;
  vst3::IEditController* controller = nullptr;

  // Without an editor the plain fakeProcessor is used, which is not an EditorProvider at all. That
  // is a different case from script.none, where a provider exists but makes nothing.
  explicit viewHost(editorScript script = {}, bool withEditor = true) {
    std::unique_ptr<plugin::Processor> p;
    if (withEditor) {
      p = std::make_unique<editorProcessor>(log, editor, script);
    } else {
      p = std::make_unique<fakeProcessor>(log);
    }
    object = newComponentObject(plugin::createInstance(std::move(p)));
    o = reinterpret_cast<componentObject*>(object);
    // Points into the record and holds no reference, so it is valid as long as the instance is.
    controller = reinterpret_cast<vst3::IEditController*>(&o->controller);
  }
  ~viewHost() {
    // Runs before the members are destroyed, so the handler, frame and run loop still exist if
    // this release ends the instance.
    if (object) object->vtbl->release(object);
  }

  Ref<vst3::IPlugView> createView(const char* name = vst3::kEditor) {
    // Ref takes over the reference that createView returns and adds none, so a fresh view has a
    // count of 1. A null result gives an empty Ref.
    return Ref<vst3::IPlugView>(controller->vtbl->createView(controller, name));
  }
  // A view with the frame set, as hosts hand it over before attaching.
  Ref<vst3::IPlugView> framedView() {
    Ref<vst3::IPlugView> v = createView();
    if (v) v->vtbl->setFrame(v.get(), frame.frame());
    return v;
  }
  int observed(const std::string& method) const {
    int n = 0;
    for (const auto& c : log->observed) n += c.method == method;
    return n;
  }
};

vst3::tresult attach(vst3::IPlugView* v, void* parent = kParent, const char* type = kX11) {
  return v->vtbl->attached(v, parent, type);
}
vst3::tresult removed(vst3::IPlugView* v) {
  return v->vtbl->removed(v);
}
vst3::ViewRect sizeOf(vst3::IPlugView* v) {
  // Preset to -1 so that a getSize which reports success without writing fails the comparison that
  // follows.
  vst3::ViewRect r{-1, -1, -1, -1};
  EXPECT_EQ(v->vtbl->getSize(v, &r), vst3::kResultOk);
  return r;
}
// An object's count, read through addRef and release.
uint32_t refCount(void* object) {
  // The object must still be alive. A count of 2 goes to 3 and back, and the release returns the 2
  // that was there before.
  auto* u = static_cast<vst3::FUnknown*>(object);
  u->vtbl->addRef(u);
  return u->vtbl->release(u);
}
bool sameRect(const vst3::ViewRect& a, const vst3::ViewRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
uint64_t bridgeHandle(vst3::IPlugView* v) {
  // The cast works because the IPlugView pointer is the address of the whole view object. Tests
  // use the handle to call the Core functions directly.
  return reinterpret_cast<plugViewObject*>(v)->handle;
}

// A refused createView must return null and leave nothing behind: no reference on the component
// and no living editor.
TEST(PlugViewTest, CreateViewMakesAViewOnlyForTheEditorOfAnEditorProvider) {
  struct testCase {
    const char* what;
    const char* name;
    bool withEditor;
    editorScript script;
  };
  // The rows fail at successive stages: the name, the type of the processor, the making of the
  // editor, and finally the check of its first size.
  const testCase none[] = {
      {"another name", "Editor", true, {}},
      {"no name", nullptr, true, {}},
      {"a processor without an editor", vst3::kEditor, false, {}},
      {"a provider making no editor", vst3::kEditor, true, {.none = true}},
      {"a provider that throws", vst3::kEditor, true, {.throwOnCreate = true}},
      {"a zero-wide initial size", vst3::kEditor, true, {.initial = {0, 300}}},
      {"a negative initial height", vst3::kEditor, true, {.initial = {400, -1}}},
  };
  for (const testCase& tc : none) {
    SCOPED_TRACE(tc.what);
    viewHost host(tc.script, tc.withEditor);
    EXPECT_FALSE(host.createView(tc.name));
    // A view holds its component, so a count still at 1 shows that no half-made view was left
    // over.
    EXPECT_EQ(host.o->refs.load(), 1);
    // An editor that was made and refused is destroyed at once.
    EXPECT_EQ(host.editor->count("destroyed"),
              tc.script.initial.Width < 1 || tc.script.initial.Height < 1 ? 1 : 0);
  }

  viewHost host;
  Ref<vst3::IPlugView> view = host.createView();
  ASSERT_TRUE(view);
  EXPECT_EQ(host.observed("IEditController.createView"), 1);
  EXPECT_EQ(refCount(view.get()), 1u);
  // The view holds its owning controller.
  EXPECT_EQ(host.o->refs.load(), 2);
  // The view takes its first rectangle from InitialSize, placed at the origin.
  EXPECT_TRUE(sameRect(sizeOf(view.get()), {0, 0, 400, 300}));
  EXPECT_TRUE(reportedAsMisuse(
      [&] { EXPECT_EQ(view->vtbl->getSize(view.get(), nullptr), vst3::kInvalidArgument); }));
  view.reset();
  // Ending the view gives back the component's reference, 2 to 1, and destroys the editor.
  EXPECT_EQ(host.o->refs.load(), 1);
  EXPECT_EQ(host.editor->count("destroyed"), 1);
}

TEST(PlugViewTest, AnswersTheScaleInterfaceOnlyForScalableEditorsWithTheViewsCount) {
  for (bool scalable : {false, true}) {
    SCOPED_TRACE(scalable ? "scalable" : "not scalable");
    viewHost host({.capable = scalable});
    Ref<vst3::IPlugView> view = host.createView();
    ASSERT_TRUE(view);
    auto* v = view.get();
    // Not null, so the checks below prove that the query clears it even when the interface id is
    // null.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_TRUE(reportedAsMisuse([&] {
      EXPECT_EQ(v->vtbl->queryInterface(v, nullptr, &out), vst3::kInvalidArgument);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(v->vtbl->queryInterface(v, vst3::kIPlugViewIid.bytes, nullptr),
                vst3::kInvalidArgument);
    }));
    for (const vst3::Uid* iid : {&vst3::kFUnknownIid, &vst3::kIPlugViewIid}) {
      ASSERT_EQ(v->vtbl->queryInterface(v, iid->bytes, &out), vst3::kResultOk);
      EXPECT_EQ(out, v);
      // The query raised the count to 2, and this release has to bring it back to 1 for the next
      // id.
      EXPECT_EQ(v->vtbl->release(v), 1u);
    }
    out = reinterpret_cast<void*>(1);
    // IPlugFrame is the host's side of the conversation, so a view does not answer for it.
    EXPECT_EQ(v->vtbl->queryInterface(v, vst3::kIPlugFrameIid.bytes, &out), vst3::kNoInterface);
    EXPECT_EQ(out, nullptr);

    const vst3::tresult r =
        v->vtbl->queryInterface(v, vst3::kIPlugViewContentScaleSupportIid.bytes, &out);
    if (!scalable) {
      EXPECT_EQ(r, vst3::kNoInterface);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(refCount(v), 1u);
      continue;
    }
    ASSERT_EQ(r, vst3::kResultOk);
    auto* scale = static_cast<vst3::IPlugViewContentScaleSupport*>(out);
    // The scale interface lives at an address of its own inside the view object, yet it uses the
    // view's count. From here the count runs 2 after the query, 3 after addRef, 4 after the query
    // back to the view, then 3 and 2 by the two releases.
    EXPECT_NE(out, static_cast<void*>(v));
    EXPECT_EQ(refCount(v), 2u);
    EXPECT_EQ(scale->vtbl->addRef(scale), 3u);
    // The sub-object's own query gives the view.
    ASSERT_EQ(scale->vtbl->queryInterface(scale, vst3::kIPlugViewIid.bytes, &out), vst3::kResultOk);
    EXPECT_EQ(out, v);
    EXPECT_EQ(v->vtbl->release(v), 3u);
    EXPECT_EQ(scale->vtbl->release(scale), 2u);
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 2.0f), vst3::kResultOk);
    // Dropping the host's own reference through the sub-object leaves the view to it.
    view.release();
    // Ref has let go of its pointer without releasing, so this call gives back that reference by
    // hand, 2 to 1. The view now lives on through the scale pointer alone.
    EXPECT_EQ(v->vtbl->release(v), 1u);
    EXPECT_EQ(host.editor->count("destroyed"), 0);
    // The last reference goes through the sub-object, and this must end the whole view, including
    // its editor and its hold on the component.
    EXPECT_EQ(scale->vtbl->release(scale), 0u);
    EXPECT_EQ(host.editor->count("destroyed"), 1);
    EXPECT_EQ(host.o->refs.load(), 1);
  }
}

// The order of the checks shows in the results: a factor of 0 on a plain editor is an invalid
// argument and not kResultFalse, so the factor is judged before the editor's ability.
TEST(PlugViewTest, ContentScaleFactorsAreCheckedAndPassedOn) {
  struct testCase {
    float factor;
    bool capable;
    bool failScale;
    vst3::tresult want;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const testCase cases[] = {
      {0.0f, true, false, vst3::kInvalidArgument},
      {-1.0f, true, false, vst3::kInvalidArgument},
      {std::nanf(""), true, false, vst3::kInvalidArgument},
      {inf, true, false, vst3::kInvalidArgument},
      {0.0f, false, false, vst3::kInvalidArgument},
      {1.5f, false, false, vst3::kResultFalse},
      {1.5f, true, true, vst3::kResultFalse},
      {1.5f, true, false, vst3::kResultOk},
  };
  for (const testCase& tc : cases) {
    SCOPED_TRACE(std::to_string(tc.factor) + (tc.capable ? " scalable" : " plain"));
    viewHost host({.capable = tc.capable, .failScale = tc.failScale});
    Ref<vst3::IPlugView> view = host.createView();
    ASSERT_TRUE(view);
    // Called by handle because a view over a plain editor answers no scale interface through which
    // the call could be made.
    EXPECT_EQ(plugin::CorePlugViewScale(bridgeHandle(view.get()), tc.factor), tc.want);
    // The editor sees a factor that passed the checks even if it then refuses it, so the failing
    // row expects one entry too.
    EXPECT_EQ(host.editor->count("scale 1.500000"), tc.capable && tc.factor == 1.5f ? 1 : 0);
  }
}

// Attached is a state with one way in and one way out: a second attach or a second remove is
// refused without reaching the editor.
TEST(PlugViewTest, AttachesOnceForItsPlatformAndRemovesOnlyWhenAttached) {
  viewHost host;
  Ref<vst3::IPlugView> view = host.framedView();
  ASSERT_TRUE(view);
  auto* v = view.get();
  EXPECT_EQ(v->vtbl->isPlatformTypeSupported(v, kX11), vst3::kResultTrue);
  EXPECT_EQ(v->vtbl->isPlatformTypeSupported(v, vst3::kPlatformTypeHWND), vst3::kResultFalse);
  EXPECT_TRUE(reportedAsMisuse(
      [&] { EXPECT_EQ(v->vtbl->isPlatformTypeSupported(v, nullptr), vst3::kResultFalse); }));

  // Nothing has been attached yet, so there is nothing to remove.
  EXPECT_EQ(removed(v), vst3::kResultFalse);
  EXPECT_TRUE(reportedAsMisuse([&] {
    EXPECT_EQ(attach(v, nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(attach(v, kParent, nullptr), vst3::kInvalidArgument);
  }));
  EXPECT_EQ(attach(v, kParent, vst3::kPlatformTypeHWND), vst3::kResultFalse);
  // The trailing space makes this another platform. Names are compared whole, not by their
  // beginning.
  EXPECT_EQ(attach(v, kParent, "X11EmbedWindowID "), vst3::kResultFalse);
  // None of the refused calls reached Attach or Remove. The platform question itself is not logged
  // by the fake editor.
  EXPECT_TRUE(host.editor->calls.empty());

  ASSERT_EQ(attach(v), vst3::kResultOk);
  // Refused because the view is already attached; the log below shows no second "attach" for it.
  EXPECT_EQ(attach(v), vst3::kResultFalse);
  EXPECT_EQ(removed(v), vst3::kResultOk);
  EXPECT_EQ(removed(v), vst3::kResultFalse);
  // A removed view can be attached again.
  ASSERT_EQ(attach(v), vst3::kResultOk);
  EXPECT_EQ(removed(v), vst3::kResultOk);
  const std::string attached = "attach X11EmbedWindowID " + std::to_string(0x2a00007);
  EXPECT_EQ(host.editor->calls, (std::vector<std::string>{attached, "remove", attached, "remove"}));
  // Every attached and removed call with usable arguments is reported, accepted or not.
  EXPECT_EQ(host.observed("IPlugView.attached"), 5);
  // The four are the early refusal, the first success, the refused repeat and the last success.
  EXPECT_EQ(host.observed("IPlugView.removed"), 4);
}

// Attach can fail by an error or by an exception, and each time after the editor has started a
// timer. Both must end with the view detached, the timer unregistered and kResultFalse for the
// host.
TEST(PlugViewTest, AFailedAttachLeavesTheViewDetachedWithoutTimers) {
  struct testCase {
    const char* what;
    editorScript script;
    const char* logged;  // what standard error gets
  };
  // The editor's error is reported in checking builds, as host misuse is.
  const testCase cases[] = {
      {"an error",
       {.failAttach = true, .attachTimer = 30ms},
       kCheckingBuild ? "tessel: check failed: IPlugView.attached: editor: no window (" : ""},
      {"an exception",
       {.throwOnAttach = true, .attachTimer = 30ms},
       "tessel: panic in CorePlugViewAttach: editor: no window\n"},
  };
  for (const testCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    viewHost host(tc.script);
    Ref<vst3::IPlugView> view = host.framedView();
    ASSERT_TRUE(view);
    // Starts before the attach and is read right after it, so the text compared below is what this
    // one call wrote.
    testsupport::stderrCapture capture;
    EXPECT_EQ(attach(view.get()), vst3::kResultFalse);
    const std::string logged = capture.Take();
    // Compares the beginning only, since a check report goes on after its opening bracket.
    EXPECT_EQ(logged.substr(0, std::string(tc.logged).size()), tc.logged);
    // Needed because an empty expectation matches any text in the prefix comparison above. This
    // line makes sure that nothing at all was written in that case.
    EXPECT_EQ(logged.empty(), *tc.logged == 0);
    // The timer the editor started while attaching was registered, then unregistered.
    ASSERT_EQ(host.loop.registrations.size(), 1u);
    EXPECT_TRUE(host.loop.timers.empty());
    EXPECT_EQ(host.loop.unregistrations.size(), 1u);
    EXPECT_EQ(removed(view.get()), vst3::kResultFalse);
    // Detached: the host may try again.
    EXPECT_EQ(attach(view.get()), vst3::kResultFalse);
    // Remove belongs to a successful attach, so an editor whose Attach failed must not get it,
    // even after two attempts.
    EXPECT_EQ(host.editor->count("remove"), 0);
    // The second attempt ran Attach again and started a fresh timer, which had to be taken back
    // like the first.
    EXPECT_EQ(host.loop.registrations.size(), 2u);
    EXPECT_TRUE(host.loop.timers.empty());
  }
}

// An editor's refusal of onSize or of a scale factor reaches the checking build's report too.
TEST(PlugViewTest, EditorErrorsAreReportedInCheckingBuilds) {
  viewHost host({.failResize = true, .failScale = true});
  Ref<vst3::IPlugView> view = host.createView();
  ASSERT_TRUE(view);
  // Gathers both refusals in one capture, so the order of the reports can be checked along with
  // their number.
  const std::vector<std::string> reports = testsupport::reportsOf([&] {
    vst3::ViewRect r{0, 0, 500, 400};
    EXPECT_EQ(view->vtbl->onSize(view.get(), &r), vst3::kResultFalse);
    EXPECT_EQ(plugin::CorePlugViewScale(bridgeHandle(view.get()), 2.0f), vst3::kResultFalse);
  });
  // Release builds return the same result codes but write nothing, so there are no texts to
  // compare.
  if (!kCheckingBuild) {
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(reports.size(), 2u);
  // Finding the text at position 0 makes this a prefix check, as the rest of the report after the
  // bracket is left open.
  EXPECT_EQ(reports[0].find("tessel: check failed: IPlugView.onSize: editor: too small ("), 0u);
  EXPECT_EQ(reports[1].find("tessel: check failed: "
                            "IPlugViewContentScaleSupport.setContentScaleFactor: editor: no such "
                            "scale ("),
            0u);
}

// The thread that made the first view is the UI thread; a view call from another thread is
// reported in checking builds (and still served), and release builds say nothing.
TEST(PlugViewTest, ACallOffTheUIThreadIsReported) {
  viewHost host;
  Ref<vst3::IPlugView> view = host.createView();
  ASSERT_TRUE(view);
  // The same call on the UI thread is quiet, so the report below must come from the change of
  // thread.
  EXPECT_TRUE(testsupport::reportsOf([&] { sizeOf(view.get()); }).empty());
  vst3::ViewRect r{};
  const std::vector<std::string> reports = testsupport::reportsOf([&] {
    // Joined before r is read, so the two threads never touch the rectangle at the same time.
    std::thread other([&] { EXPECT_EQ(view->vtbl->getSize(view.get(), &r), vst3::kResultOk); });
    other.join();
  });
  EXPECT_TRUE(sameRect(r, {0, 0, 400, 300}));
  if (!kCheckingBuild) {
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].find("tessel: check failed: CorePlugViewGetSize called off the UI thread ("),
            0u)
      << reports[0];
}

// The view stores a new rectangle only after two hurdles: the sides must be valid, and the editor
// must accept the size. Failing either one leaves getSize at the initial 400 by 300.
TEST(PlugViewTest, OnSizeKeepsTheRectangleUnlessTheEditorTakesAValidOne) {
  struct testCase {
    const char* what;
    vst3::ViewRect rect;
    bool failResize;
    vst3::tresult want;
  };
  // The distance from kMin to kMax is 4294967295, which does not fit a 32-bit signed width. The
  // row using both catches a subtraction that would wrap to a small or negative number.
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const testCase cases[] = {
      {"zero height", {0, 0, 300, 0}, false, vst3::kInvalidArgument},
      {"negative width", {10, 0, 5, 100}, false, vst3::kInvalidArgument},
      {"width beyond 32 bits", {kMin, 0, kMax, 100}, false, vst3::kInvalidArgument},
      {"refused by the editor", {0, 0, 500, 400}, true, vst3::kResultFalse},
      {"taken, with its origin", {20, 30, 620, 530}, false, vst3::kResultOk},
  };
  for (const testCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    viewHost host({.failResize = tc.failResize});
    Ref<vst3::IPlugView> view = host.createView();
    ASSERT_TRUE(view);
    // A copy, because onSize takes a pointer it may write through and the table is const.
    vst3::ViewRect r = tc.rect;
    EXPECT_EQ(view->vtbl->onSize(view.get(), &r), tc.want);
    const vst3::ViewRect initial{0, 0, 400, 300};
    // In the accepted row the origin 20, 30 is kept as well, so the whole rectangle is stored and
    // not just its size of 600 by 500.
    EXPECT_TRUE(sameRect(sizeOf(view.get()), tc.want == vst3::kResultOk ? tc.rect : initial));
    // The refused row still asks the editor once with 500x400. The accepted row asks with 600x500,
    // so it does not count here, and invalid rectangles are not passed on.
    EXPECT_EQ(host.editor->count("resize 500x400"), tc.failResize ? 1 : 0);
  }
  viewHost host;
  Ref<vst3::IPlugView> view = host.createView();
  EXPECT_TRUE(reportedAsMisuse(
      [&] { EXPECT_EQ(view->vtbl->onSize(view.get(), nullptr), vst3::kInvalidArgument); }));
}

// The left and top edges stay fixed and the editor's answer moves right and bottom. When the call
// fails, the host's rectangle must come back unchanged.
TEST(PlugViewTest, CheckSizeConstraintWritesTheNearestUsableSize) {
  struct testCase {
    const char* what;
    bool capable;
    std::optional<EditorSize> constrainTo;
    vst3::ViewRect rect;
    vst3::tresult want;
    vst3::ViewRect after;
  };
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // For example, the rectangle 5, 6, 7, 8 with an answer of 300 by 200 becomes 5, 6, 305, 206. A
  // left edge of kMax - 10 plus 300 would pass the largest coordinate, so that answer is refused.
  // An empty rectangle is no error here, unlike in onSize, because the editor may correct it.
  const testCase cases[] = {
      {"not resizable", false, {}, {0, 0, 10, 10}, vst3::kResultFalse, {0, 0, 10, 10}},
      {"taken as asked", true, {}, {5, 5, 105, 55}, vst3::kResultOk, {5, 5, 105, 55}},
      {"moved to the nearest",
       true,
       EditorSize{300, 200},
       {5, 6, 7, 8},
       vst3::kResultOk,
       {5, 6, 305, 206}},
      {"a zero size passed on",
       true,
       EditorSize{300, 200},
       {0, 0, 0, 0},
       vst3::kResultOk,
       {0, 0, 300, 200}},
      {"an answer below 1",
       true,
       EditorSize{0, 200},
       {0, 0, 10, 10},
       vst3::kResultFalse,
       {0, 0, 10, 10}},
      {"an answer past the coordinates",
       true,
       EditorSize{300, 200},
       {kMax - 10, 0, kMax, 10},
       vst3::kResultFalse,
       {kMax - 10, 0, kMax, 10}},
      {"a width beyond 32 bits",
       true,
       {},
       {kMin, 0, kMax, 10},
       vst3::kInvalidArgument,
       {kMin, 0, kMax, 10}},
  };
  for (const testCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    viewHost host({.capable = tc.capable, .constrainTo = tc.constrainTo});
    Ref<vst3::IPlugView> view = host.createView();
    ASSERT_TRUE(view);
    // Resizing is offered exactly when the editor has the capability, whatever it later answers
    // for a given size.
    EXPECT_EQ(view->vtbl->canResize(view.get()),
              tc.capable ? vst3::kResultTrue : vst3::kResultFalse);
    vst3::ViewRect r = tc.rect;
    EXPECT_EQ(view->vtbl->checkSizeConstraint(view.get(), &r), tc.want);
    EXPECT_TRUE(sameRect(r, tc.after));
    EXPECT_TRUE(reportedAsMisuse([&] {
      EXPECT_EQ(view->vtbl->checkSizeConstraint(view.get(), nullptr), vst3::kInvalidArgument);
    }));
  }
}

// Two conditions decide whether input arrives: the view is attached and the editor has the input
// capability. The scripted handleInput value then decides the result for wheel and keys.
TEST(PlugViewTest, InputReachesOnlyAnAttachedEditorThatTakesIt) {
  struct testCase {
    const char* what;
    bool capable;
    bool handleInput;
    bool attachFirst;
    vst3::tresult wheelAndKeys;
    vst3::tresult focus;
  };
  // Focus has no handled or not handled answer, so it gives kResultOk once it is delivered, even
  // in the row where the editor handles nothing.
  const testCase cases[] = {
      {"detached", true, true, false, vst3::kResultFalse, vst3::kResultFalse},
      {"no input capability", false, true, true, vst3::kResultFalse, vst3::kResultFalse},
      {"not handled", true, false, true, vst3::kResultFalse, vst3::kResultOk},
      {"handled", true, true, true, vst3::kResultTrue, vst3::kResultOk},
  };
  for (const testCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    viewHost host({.capable = tc.capable, .handleInput = tc.handleInput});
    Ref<vst3::IPlugView> view = host.createView();
    ASSERT_TRUE(view);
    auto* v = view.get();
    if (tc.attachFirst) {
      ASSERT_EQ(attach(v), vst3::kResultOk);
    }
    // Drops the "attach" entry so that the comparison below sees input and nothing else.
    host.editor->calls.clear();
    EXPECT_EQ(v->vtbl->onWheel(v, 1.5f), tc.wheelAndKeys);
    // This arrives as "key 65 4 9 down": character 65 is 'A', 4 is the return key, and 9 joins
    // shift, 1, with control, 8.
    EXPECT_EQ(v->vtbl->onKeyDown(v, u'A', vst3::KEY_RETURN, vst3::kShiftKey | vst3::kControlKey),
              tc.wheelAndKeys);
    // A key without a character passes 0 and is known by its code alone.
    EXPECT_EQ(v->vtbl->onKeyUp(v, 0, vst3::KEY_ESCAPE, 0), tc.wheelAndKeys);
    EXPECT_EQ(v->vtbl->onFocus(v, 1), tc.focus);
    EXPECT_EQ(v->vtbl->onFocus(v, 0), tc.focus);
    // Focus is the better guide here, since an editor that handles nothing still receives all five
    // calls.
    if (tc.focus == vst3::kResultOk) {
      EXPECT_EQ(host.editor->calls, (std::vector<std::string>{"wheel 1.500000", "key 65 4 9 down",
                                                              "key 0 6 0 up", "focus", "blur"}));
    } else {
      EXPECT_TRUE(host.editor->calls.empty());
    }
  }
}

TEST(PlugViewTest, RequestResizeGoesThroughTheFrameAndTheSizeArrivesByOnSize) {
  viewHost host;
  Ref<vst3::IPlugView> view = host.createView();
  ASSERT_TRUE(view);
  // Refers to the copy in the log, not to one inside the editor, so it remains valid after the
  // view ends further down.
  const EditorContext& context = host.editor->context;

  // No frame yet.
  Error err = context.RequestResize({500, 400});
  // The number at the end is the result code. A missing frame is reported in the same words as a
  // host that refuses.
  EXPECT_EQ(err.Text(), "host resizeView returned 1");
  view->vtbl->setFrame(view.get(), host.frame.frame());
  // One reference belongs to the frame object itself and one to the view.
  EXPECT_EQ(host.frame.refs.load(), 2u);

  for (EditorSize bad : {EditorSize{0, 400}, EditorSize{500, -1}}) {
    EXPECT_TRUE(Is(context.RequestResize(bad), vst3::ErrInvalidArgument));
  }
  // Puts the left edge 100 below the largest coordinate. A width of 100 then ends exactly on the
  // limit and is allowed, while 101 would go one past it and is refused before the host is asked.
  vst3::ViewRect moved{std::numeric_limits<int32_t>::max() - 100, 0,
                       std::numeric_limits<int32_t>::max() - 50, 50};
  ASSERT_EQ(view->vtbl->onSize(view.get(), &moved), vst3::kResultOk);
  EXPECT_TRUE(Is(context.RequestResize({101, 50}), vst3::ErrInvalidArgument));
  EXPECT_TRUE(context.RequestResize({100, 50}).ok());
  EXPECT_TRUE(host.frame.requests.empty() == false);
  // Back to the origin, so the rectangles expected below are simply the requested sizes.
  vst3::ViewRect origin{0, 0, 400, 300};
  ASSERT_EQ(view->vtbl->onSize(view.get(), &origin), vst3::kResultOk);
  // Cleared so that index 0, and the total of three at the end, refer to the requests that follow.
  host.frame.requests.clear();

  // Accepted: the frame answers with onSize in the same call.
  EXPECT_TRUE(context.RequestResize({500, 400}).ok());
  ASSERT_EQ(host.frame.requests.size(), 1u);
  EXPECT_TRUE(sameRect(host.frame.requests[0], {0, 0, 500, 400}));
  // The new size got here through the frame's onSize call. The request alone does not change the
  // rectangle, as the refused case below shows.
  EXPECT_TRUE(sameRect(sizeOf(view.get()), {0, 0, 500, 400}));

  // Refused: the rectangle stays.
  host.frame.answer = vst3::kInvalidArgument;
  err = context.RequestResize({600, 500});
  EXPECT_EQ(err.Text(), "host resizeView returned 2");
  EXPECT_TRUE(sameRect(sizeOf(view.get()), {0, 0, 500, 400}));
  // References taken for the call are all given back.
  EXPECT_EQ(refCount(view.get()), 1u);
  EXPECT_EQ(host.frame.refs.load(), 2u);

  // A host dropping its last reference inside resizeView ends the view there; the editor
  // outlives the request it is inside of.
  host.frame.onResize = [&](vst3::IPlugView*, vst3::ViewRect*) {
    view.reset();
    return vst3::kResultOk;
  };
  // The request still returns success although the view ended while it was running.
  EXPECT_TRUE(context.RequestResize({600, 500}).ok());
  EXPECT_FALSE(view);
  EXPECT_EQ(host.editor->count("destroyed"), 1);
  // The view's reference on the frame went with the view, leaving the frame's own.
  EXPECT_EQ(host.frame.refs.load(), 1u);
  // With the view gone nothing is asked of the host.
  EXPECT_TRUE(Is(context.RequestResize({600, 500}), vst3::ErrNotImplemented));
  // The three are the accepted 500x400, the refused 600x500 and the one that ended the view. The
  // request made after that never got to the frame.
  EXPECT_EQ(host.frame.requests.size(), 3u);
}

// The count on a frame is 2 while the view holds it and 1 otherwise. Setting the same frame twice
// must not add a second reference, and the view has to let go when the frame is replaced, cleared,
// or still set at its end.
TEST(PlugViewTest, SetFrameKeepsOneReferenceOnTheFrameItHolds) {
  viewHost host;
  PlugFrame other;
  Ref<vst3::IPlugView> view = host.createView();
  ASSERT_TRUE(view);
  auto* v = view.get();
  EXPECT_EQ(v->vtbl->setFrame(v, host.frame.frame()), vst3::kResultOk);
  EXPECT_EQ(v->vtbl->setFrame(v, host.frame.frame()), vst3::kResultOk);
  EXPECT_EQ(host.frame.refs.load(), 2u);
  EXPECT_EQ(v->vtbl->setFrame(v, other.frame()), vst3::kResultOk);
  EXPECT_EQ(host.frame.refs.load(), 1u);
  EXPECT_EQ(other.refs.load(), 2u);
  EXPECT_EQ(v->vtbl->setFrame(v, nullptr), vst3::kResultOk);
  EXPECT_EQ(other.refs.load(), 1u);
  EXPECT_EQ(v->vtbl->setFrame(v, other.frame()), vst3::kResultOk);
  view.reset();
  EXPECT_EQ(other.refs.load(), 1u);
}

TEST(PlugViewTest, TimersRunOnTheFramesRunLoopInWholeMilliseconds) {
  struct testCase {
    std::chrono::nanoseconds interval;
    vst3::TimerInterval milliseconds;
  };
  // Intervals are rounded up to the next millisecond. 1ns becomes 1 and not 0, and 30ms plus 1ns
  // becomes 31, so a timer never fires sooner than asked.
  const testCase cases[] = {
      {1ns, 1},      {30ms, 30}, {30ms + 1ns, 31}, {std::chrono::nanoseconds(30000001), 31},
      {2h, 7200000},
  };
  viewHost host;
  Ref<vst3::IPlugView> view = host.framedView();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view.get()), vst3::kResultOk);
  const EditorContext& context = host.editor->context;
  for (const testCase& tc : cases) {
    SCOPED_TRACE(tc.milliseconds);
    // Emptied for every interval, so index 0 is the registration made in this pass.
    host.loop.registrations.clear();
    int ticks = 0;
    Result<EditorTimerStop> timer = context.StartTimer(tc.interval, [&] { ++ticks; });
    ASSERT_TRUE(timer.ok()) << timer.err.Text();
    ASSERT_EQ(host.loop.registrations.size(), 1u);
    EXPECT_EQ(host.loop.registrations[0].milliseconds, tc.milliseconds);
    vst3::ITimerHandler* handler = host.loop.registrations[0].handler;
    host.loop.Fire();
    host.loop.Fire();
    // Two rounds of the run loop give two ticks, so a timer repeats until it is stopped.
    EXPECT_EQ(ticks, 2);

    // Stopped: unregistered, and a tick arriving late (a host still holding the handler) does
    // nothing; a second stop does nothing either.
    handler->vtbl->addRef(handler);
    // The value of a started timer is the function that stops it.
    timer.value();
    EXPECT_FALSE(host.loop.Registered(handler));
    EXPECT_EQ(host.loop.unregistrations.back(), handler);
    handler->vtbl->onTimer(handler);
    EXPECT_EQ(ticks, 2);
    // Noted after the first stop, so the second one can be seen to send the run loop nothing.
    const size_t unregistered = host.loop.unregistrations.size();
    timer.value();
    EXPECT_EQ(host.loop.unregistrations.size(), unregistered);
    // The test held the last reference: after the stop neither the view nor the run loop keeps the
    // handler.
    EXPECT_EQ(handler->vtbl->release(handler), 0u);
  }
  // The view is still attached here, so the run loop's references were given back by stopping the
  // timers and not by ending the view.
  EXPECT_EQ(host.loop.refs.load(), 1u);
}

TEST(PlugViewTest, TimerHandlersAnswerTheirOwnInterfaces) {
  viewHost host;
  Ref<vst3::IPlugView> view = host.framedView();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view.get()), vst3::kResultOk);
  // Left running on purpose of the count below; the view ends before the host does and takes the
  // timer with it.
  Result<EditorTimerStop> timer = host.editor->context.StartTimer(10ms, [] {});
  ASSERT_TRUE(timer.ok());
  vst3::ITimerHandler* h = host.loop.timers.at(0).handler;
  void* out = reinterpret_cast<void*>(1);
  EXPECT_TRUE(reportedAsMisuse([&] {
    EXPECT_EQ(h->vtbl->queryInterface(h, nullptr, &out), vst3::kInvalidArgument);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(h->vtbl->queryInterface(h, vst3::kITimerHandlerIid.bytes, nullptr),
              vst3::kInvalidArgument);
  }));
  for (const vst3::Uid* iid : {&vst3::kFUnknownIid, &vst3::kITimerHandlerIid}) {
    ASSERT_EQ(h->vtbl->queryInterface(h, iid->bytes, &out), vst3::kResultOk);
    EXPECT_EQ(out, h);
    // Gives back the reference the query added, so the count at the end is not disturbed.
    h->vtbl->release(h);
  }
  // A timer handler is an object of its own and does not lead back to the view that started it.
  EXPECT_EQ(h->vtbl->queryInterface(h, vst3::kIPlugViewIid.bytes, &out), vst3::kNoInterface);
  // Ours and the run loop's.
  EXPECT_EQ(refCount(h), 2u);
}

TEST(PlugViewTest, TimersNeedAnAttachingViewAndAHostRunLoop) {
  struct testCase {
    const char* what;
    bool frame;
    bool runLoop;
    bool refuse;
    bool attachFirst;
    std::chrono::nanoseconds interval;
    bool tick;
    const Sentinel* want;
  };
  // The first three rows have everything in place except a valid argument and give
  // ErrInvalidArgument. The others pass good arguments but lack an attached view, a frame, a run
  // loop or the run loop's consent, and give ErrNotImplemented.
  const testCase cases[] = {
      {"no tick", true, true, false, true, 30ms, false, &vst3::ErrInvalidArgument},
      {"a zero interval", true, true, false, true, 0ns, true, &vst3::ErrInvalidArgument},
      {"a negative interval", true, true, false, true, -1ms, true, &vst3::ErrInvalidArgument},
      {"detached", true, true, false, false, 30ms, true, &vst3::ErrNotImplemented},
      {"no frame", false, true, false, true, 30ms, true, &vst3::ErrNotImplemented},
      {"a frame without a run loop", true, false, false, true, 30ms, true,
       &vst3::ErrNotImplemented},
      {"a run loop refusing", true, true, true, true, 30ms, true, &vst3::ErrNotImplemented},
  };
  for (const testCase& tc : cases) {
    SCOPED_TRACE(tc.what);
    viewHost host;
    host.loop.refuseTimers = tc.refuse;
    PlugFrame bare;
    Ref<vst3::IPlugView> view = host.createView();
    ASSERT_TRUE(view);
    // The bare frame was built without a run loop, so the view has a frame to ask but gets no loop
    // from it.
    if (tc.frame) view->vtbl->setFrame(view.get(), tc.runLoop ? host.frame.frame() : bare.frame());
    if (tc.attachFirst) {
      ASSERT_EQ(attach(view.get()), vst3::kResultOk);
    }
    // The context is available from CreateEditor on, so an editor can ask for a timer before it is
    // attached; that is the detached row.
    Result<EditorTimerStop> timer =
        host.editor->context.StartTimer(tc.interval, tc.tick ? plugin::EditorTick([] {}) : nullptr);
    EXPECT_TRUE(Is(timer.err, *tc.want)) << timer.err.Text();
    // A failed start gives no stop function, so a caller must check the error before calling the
    // value.
    EXPECT_FALSE(timer.value);
    EXPECT_TRUE(host.loop.timers.empty());
    // Every reference a refused registration took is given back.
    EXPECT_EQ(host.loop.refs.load(), 1u);
  }
}

TEST(PlugViewTest, ATickMayStopItsOwnTimerAndEndTheView) {
  viewHost host;
  Ref<vst3::IPlugView> view = host.framedView();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view.get()), vst3::kResultOk);
  const EditorContext& context = host.editor->context;
  int ticks = 0;
  // Declared before the timer because the tick captures it by reference. It is filled from the
  // result below, before the first round of the run loop, so the tick never calls an empty
  // function.
  EditorTimerStop stop;
  Result<EditorTimerStop> timer = context.StartTimer(16ms, [&] {
    ++ticks;
    stop();
  });
  ASSERT_TRUE(timer.ok());
  stop = timer.value;
  host.loop.Fire();
  host.loop.Fire();
  // The first tick stopped the timer while it was running, so the second round finds nothing to
  // call.
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(host.loop.timers.empty());

  // A tick in which the host drops the view: the editor is removed and lives until the tick
  // has returned.
  Result<EditorTimerStop> closing = context.StartTimer(16ms, [&] {
    view->vtbl->removed(view.get());
    view.reset();
    // Reads its captures after the view's last reference has gone. The tick and the editor must
    // therefore both be kept alive until this function returns.
    host.editor->calls.push_back("tick after release");
  });
  ASSERT_TRUE(closing.ok());
  host.loop.Fire();
  EXPECT_FALSE(view);
  ASSERT_GE(host.editor->calls.size(), 3u);
  // The last three entries give the order: removed by the host, then the rest of the tick, and the
  // editor destroyed only when the tick is over.
  const size_t n = host.editor->calls.size();
  EXPECT_EQ(host.editor->calls[n - 3], "remove");
  EXPECT_EQ(host.editor->calls[n - 2], "tick after release");
  EXPECT_EQ(host.editor->calls[n - 1], "destroyed");
  EXPECT_TRUE(host.loop.timers.empty());
  EXPECT_EQ(host.loop.refs.load(), 1u);
}

// A timer must be unregistered from the loop it was registered with. Looking the loop up again
// through the current frame would find the wrong one, or none after setFrame(null), and the host
// would go on firing the timer.
TEST(PlugViewTest, TimersLeaveTheRunLoopTheyJoinedEvenAfterTheFrameIsCleared) {
  for (bool releaseInstead : {false, true}) {
    SCOPED_TRACE(releaseInstead ? "last release while attached" : "setFrame(null), removed()");
    viewHost host({.attachTimer = 30ms});
    RunLoop otherLoop;
    PlugFrame other(&otherLoop);
    Ref<vst3::IPlugView> view = host.framedView();
    ASSERT_TRUE(view);
    ASSERT_EQ(attach(view.get()), vst3::kResultOk);
    // Together with the timer from Attach this makes two, so the clean-up has to go through a list
    // and not stop at the first.
    Result<EditorTimerStop> second = host.editor->context.StartTimer(50ms, [] {});
    ASSERT_TRUE(second.ok());
    ASSERT_EQ(host.loop.timers.size(), 2u);
    // The reference host clears the frame before removing the view; another host may hand
    // over a new frame meanwhile.
    view->vtbl->setFrame(view.get(), other.frame());
    view->vtbl->setFrame(view.get(), nullptr);
    if (releaseInstead) {
      view.reset();
      EXPECT_EQ(host.editor->count("destroyed"), 1);
    } else {
      EXPECT_EQ(removed(view.get()), vst3::kResultOk);
    }
    // Both ways out run Remove exactly once, whether the host calls removed() or simply drops the
    // view.
    EXPECT_EQ(host.editor->count("remove"), 1);
    EXPECT_TRUE(host.loop.timers.empty());
    EXPECT_EQ(host.loop.unregistrations.size(), 2u);
    // The other frame was set for a moment, but no timer ever joined its loop, so nothing may be
    // sent there.
    EXPECT_TRUE(otherLoop.unregistrations.empty());
    EXPECT_EQ(host.loop.refs.load(), 1u);
    EXPECT_EQ(host.frame.refs.load(), 1u);
    EXPECT_EQ(other.refs.load(), 1u);
    // The editor's stop after its removal does nothing.
    host.editor->attachTimerStop();
    // Still the two from the removal, so the late stop did not unregister a second time.
    EXPECT_EQ(host.loop.unregistrations.size(), 2u);
  }
}

TEST(PlugViewTest, ReleasingTheLastReferenceWhileAttachedRemovesTheEditorOnce) {
  viewHost host({.attachTimer = 30ms});
  Ref<vst3::IPlugView> view = host.framedView();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view.get()), vst3::kResultOk);
  vst3::ITimerHandler* handler = host.loop.timers.at(0).handler;
  // Acts as a host that keeps a timer handler longer than the view, so that a tick can be sent
  // after the view has ended.
  handler->vtbl->addRef(handler);
  view.reset();
  // The host never called removed(), so the release has to do it before the editor is destroyed.
  EXPECT_EQ(host.editor->count("remove"), 1);
  EXPECT_EQ(host.editor->count("destroyed"), 1);
  EXPECT_TRUE(host.loop.timers.empty());
  EXPECT_EQ(host.frame.refs.load(), 1u);
  // The view's hold on the component and on the frame must go even on this shortened way out.
  EXPECT_EQ(host.o->refs.load(), 1);
  // The timer object outlives the view for whoever still holds it; its tick does nothing.
  handler->vtbl->onTimer(handler);
  // The tick from Attach would have raised this number, so 0 shows that the late call did not
  // reach it.
  EXPECT_EQ(host.editor->ticks, 0);
  EXPECT_EQ(handler->vtbl->release(handler), 0u);
}

TEST(PlugViewTest, EditsReachTheComponentHandlerWithTheClampedValue) {
  viewHost host;
  ASSERT_EQ(host.controller->vtbl->setComponentHandler(host.controller, host.handler.handler()),
            vst3::kResultOk);
  Ref<vst3::IPlugView> view = host.createView();
  ASSERT_TRUE(view);
  const plugin::EditorParameters& params = host.editor->context.Parameters;

  struct editCase {
    double value;
    double sent;  // NaN: refused
  };
  const double nan = std::nan("");
  // Values are clamped to the range 0 to 1, so 1.7 is sent as 1.0 and -3.0 as 0.0. NaN and
  // infinity are refused instead, so infinity does not become 1.0.
  const editCase edits[] = {
      {0.25, 0.25},
      {1.7, 1.0},
      {-3.0, 0.0},
      {nan, nan},
      {std::numeric_limits<double>::infinity(), nan},
  };
  for (const editCase& e : edits) {
    SCOPED_TRACE(e.value);
    const size_t before = host.handler.Calls().size();
    ASSERT_TRUE(params.BeginEdit(kGain).ok());
    const Error err = params.PerformEdit(kGain, e.value);
    ASSERT_TRUE(params.EndEdit(kGain).ok());
    const std::vector<testhost::ComponentHandler::Call> calls = host.handler.Calls();
    // An accepted edit makes three calls, begin, perform and end. A refused value leaves out the
    // middle one, while begin and end still arrive as a pair.
    ASSERT_EQ(calls.size(), before + (std::isnan(e.sent) ? 2 : 3));
    EXPECT_EQ(calls[before].method, "beginEdit");
    EXPECT_EQ(calls.back().method, "endEdit");
    // NaN is unequal to itself, so the mark for a refused value has to be tested with isnan.
    if (std::isnan(e.sent)) {
      EXPECT_TRUE(Is(err, vst3::ErrInvalidArgument));
      continue;
    }
    EXPECT_TRUE(err.ok());
    EXPECT_EQ(calls[before + 1].method, "performEdit");
    EXPECT_EQ(calls[before + 1].id, kGain);
    EXPECT_EQ(calls[before + 1].value, e.sent);
    // The controller must report the clamped value that the host was sent, or the two would
    // disagree about the parameter.
    EXPECT_EQ(host.controller->vtbl->getParamNormalized(host.controller, kGain), e.sent);
  }

  // An unknown parameter reaches nobody.
  const size_t before = host.handler.Calls().size();
  EXPECT_TRUE(Is(params.BeginEdit(99), vst3::ErrInvalidArgument));
  EXPECT_TRUE(Is(params.PerformEdit(99, 0.5), vst3::ErrInvalidArgument));
  EXPECT_TRUE(Is(params.EndEdit(99), vst3::ErrInvalidArgument));
  // The parameter id is checked before the handler is called, for begin and end as well as for the
  // value.
  EXPECT_EQ(host.handler.Calls().size(), before);

  EXPECT_TRUE(host.editor->context.MarkDirty().ok());
  EXPECT_EQ(host.handler.Calls().back().method, "setDirty");

  // Without a handler the edits still set the value, and marking dirty is not possible.
  host.controller->vtbl->setComponentHandler(host.controller, nullptr);
  // Storing the value does not depend on a host listening, whereas marking dirty has nobody else
  // to tell and fails.
  EXPECT_TRUE(params.PerformEdit(kGain, 0.5).ok());
  EXPECT_EQ(host.controller->vtbl->getParamNormalized(host.controller, kGain), 0.5);
  EXPECT_TRUE(Is(host.editor->context.MarkDirty(), vst3::ErrNotImplemented));
  // Setting a null handler gave back the reference on the old one.
  EXPECT_EQ(host.handler.refs.load(), 1u);
}

// Sets one parameter from the editor's timer and from process() at the same time. No final value
// is checked, since either thread may write last; the test counts the calls and leaves conflicts
// between the threads to show themselves while it runs.
TEST(PlugViewTest, EditsRaceTheAudioThreadSafely) {
  viewHost host({.observe = false});
  auto* component = reinterpret_cast<vst3::IComponent*>(host.o);
  auto* processor = reinterpret_cast<vst3::IAudioProcessor*>(&host.o->audio);
  // The calls follow the VST 3 order of initialize, setupProcessing, setActive and setProcessing,
  // so that process() below runs on a component that is ready for it.
  ASSERT_EQ(component->vtbl->initialize(component, nullptr), vst3::kResultOk);
  host.controller->vtbl->setComponentHandler(host.controller, host.handler.handler());
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000};
  ASSERT_EQ(processor->vtbl->setupProcessing(processor, &setup), vst3::kResultOk);
  ASSERT_EQ(component->vtbl->setActive(component, 1), vst3::kResultOk);
  ASSERT_EQ(processor->vtbl->setProcessing(processor, 1), vst3::kResultOk);
  Ref<vst3::IPlugView> view = host.framedView();
  ASSERT_TRUE(view);
  ASSERT_EQ(attach(view.get()), vst3::kResultOk);
  // A copy, so the tick does not depend on the context kept in the log.
  const plugin::EditorParameters params = host.editor->context.Parameters;
  int ticks = 0;
  Result<EditorTimerStop> timer = host.editor->context.StartTimer(30ms, [&] {
    ++ticks;
    (void)params.BeginEdit(kGain);
    (void)params.PerformEdit(kGain, ticks / 100.0);
    (void)params.EndEdit(kGain);
  });
  ASSERT_TRUE(timer.ok());

  std::atomic<bool> done{false};
  std::thread audio([&] {
    // Built on the audio thread and used nowhere else, so the only things both threads share are
    // the plug-in's own objects and the done flag.
    testhost::ProcessBlock block({2}, {2}, 64);
    while (!done.load()) {
      block.inputChanges.ClearPoints();
      // A change to the same parameter at the first sample of the block is what makes the two
      // threads meet on one value.
      block.inputChanges.Add(kGain, 0, 0.75);
      processor->vtbl->process(processor, block.data());
    }
  });
  // The run loop is fired from this thread, the one that made the view, so the ticks count as UI
  // thread work.
  for (int i = 0; i < 100; ++i) host.loop.Fire();
  done.store(true);
  // The audio thread must have finished before processing is switched off and the view is released
  // below.
  audio.join();
  EXPECT_EQ(ticks, 100);
  // 100 ticks with three calls each make 300. The changes in the audio block add none, since they
  // came from the host and are not reported back to it.
  EXPECT_EQ(host.handler.Calls().size(), 300u);
  processor->vtbl->setProcessing(processor, 0);
  component->vtbl->setActive(component, 0);
  // The view goes before terminate, so the editor and its timer end while the component is still
  // initialised.
  view.reset();
  component->vtbl->terminate(component);
}

}  // namespace
}  // namespace tessel::bridge
