// A plug view through a built module's exports, driven as hosts drive it: created, framed,
// attached, scaled, ticked by the host's run loop, removed and released, with the editor's edits
// arriving at the host's component handler.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host.h"
#include "host_objects.h"
#include "view_objects.h"

namespace testhost {
namespace {

// Loads the module at EDITOR_PROBE_PATH and prepares class 0 the way a host does before opening an
// editor: the component is initialised first, then the controller gets a component handler.
class ViewHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = LoadedModule::Load(EDITOR_PROBE_PATH, &error);
    ASSERT_NE(module_, nullptr) << error;
    factory_ = Ref<vst3::IPluginFactory>(module_->GetPluginFactory());
    ASSERT_TRUE(factory_);
    instance_ = HostInstance::Create(factory_.get(), 0, &error);
    ASSERT_NE(instance_, nullptr) << error;
    vst3::IComponent* c = instance_->component;
    ASSERT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
    vst3::IEditController* ctl = instance_->controller;
    ASSERT_EQ(ctl->vtbl->setComponentHandler(ctl, instance_->handler.handler()), vst3::kResultOk);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion, so the instance may be null.
    if (instance_) {
      vst3::IEditController* ctl = instance_->controller;
      // Takes the handler away before terminate, since it belongs to the instance that is about to
      // be destroyed.
      ctl->vtbl->setComponentHandler(ctl, nullptr);
      instance_->component->vtbl->terminate(instance_->component);
    }
  }

  int performEdits() const {
    int n = 0;
    // Each comparison adds 1 or 0, so other handler calls, such as the begin and end of an edit,
    // do not count.
    for (const auto& call : instance_->handler.Calls()) n += call.method == "performEdit";
    return n;
  }

  // Declared first so they outlive the module's objects that hold them.
  RunLoop loop_;
  PlugFrame frame_{&loop_};
  // Members are destroyed in reverse order: the instance goes first, then the factory, then the
  // module, whose code has to stay loaded until both are released.
  std::unique_ptr<LoadedModule> module_;
  Ref<vst3::IPluginFactory> factory_;
  std::unique_ptr<HostInstance> instance_;
};

TEST_F(ViewHostTest, AHostAttachesTheViewAndItsEditorRunsOnTheHostsTimer) {
  vst3::IEditController* ctl = instance_->controller;
  EXPECT_EQ(ctl->vtbl->createView(ctl, "view"), nullptr);
  Ref<vst3::IPlugView> view(ctl->vtbl->createView(ctl, vst3::kEditor));
  ASSERT_TRUE(view);
  vst3::IPlugView* v = view.get();
  vst3::ViewRect rect{};
  ASSERT_EQ(v->vtbl->getSize(v, &rect), vst3::kResultOk);
  EXPECT_EQ(rect.right, 320);
  EXPECT_EQ(rect.bottom, 200);
  EXPECT_EQ(v->vtbl->isPlatformTypeSupported(v, vst3::kPlatformTypeX11EmbedWindowID),
            vst3::kResultTrue);
  EXPECT_EQ(v->vtbl->canResize(v), vst3::kResultTrue);
  vst3::ViewRect small{0, 0, 10, 10};
  // The view corrects the rectangle in place: a request of 10 by 10 comes back as 320 by 200.
  ASSERT_EQ(v->vtbl->checkSizeConstraint(v, &small), vst3::kResultOk);
  EXPECT_EQ(small.right, 320);
  EXPECT_EQ(small.bottom, 200);

  // The order of the reference host: frame, attach, scale.
  ASSERT_EQ(v->vtbl->setFrame(v, frame_.frame()), vst3::kResultOk);
  ASSERT_EQ(v->vtbl->attached(v, reinterpret_cast<void*>(uintptr_t{0x400001}),
                              vst3::kPlatformTypeX11EmbedWindowID),
            vst3::kResultOk);
  // The frame was built with the run loop and set before attached, so the timer has to be
  // registered by the time attached returns.
  ASSERT_EQ(loop_.timers.size(), 1u);
  EXPECT_EQ(loop_.timers[0].milliseconds, 16u);
  void* obj = nullptr;
  ASSERT_EQ(v->vtbl->queryInterface(v, vst3::kIPlugViewContentScaleSupportIid.bytes, &obj),
            vst3::kResultOk);
  auto* scale = static_cast<vst3::IPlugViewContentScaleSupport*>(obj);
  EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 1.5f), vst3::kResultOk);
  // Gives back the reference from queryInterface; the view could not be fully released otherwise.
  scale->vtbl->release(scale);
  // Scaling makes the view ask its frame for a new size: 320 * 1.5 = 480 by 200 * 1.5 = 300.
  ASSERT_EQ(frame_.requests.size(), 1u);
  EXPECT_EQ(frame_.requests[0].right, 480);
  EXPECT_EQ(frame_.requests[0].bottom, 300);
  ASSERT_EQ(v->vtbl->getSize(v, &rect), vst3::kResultOk);
  EXPECT_EQ(rect.right, 480);

  EXPECT_EQ(v->vtbl->onKeyDown(v, u'a', 0, 0), vst3::kResultTrue);
  // kResultFalse leaves a key the editor does not use to the host.
  EXPECT_EQ(v->vtbl->onKeyDown(v, u'b', 0, 0), vst3::kResultFalse);
  for (int i = 0; i < 3; ++i) loop_.Fire();
  // Three ticks give three edits. Each has to reach the host's handler, and the controller has to
  // hold the resulting value.
  EXPECT_EQ(performEdits(), 3);
  EXPECT_DOUBLE_EQ(ctl->vtbl->getParamNormalized(ctl, 1), 0.3);

  // The reference host clears the frame before it removes the view.
  ASSERT_EQ(v->vtbl->setFrame(v, nullptr), vst3::kResultOk);
  // The timer must be gone once removed returns, even though the view no longer has a frame to ask
  // for the run loop.
  ASSERT_EQ(v->vtbl->removed(v), vst3::kResultOk);
  EXPECT_TRUE(loop_.timers.empty());
  // A tick after removal must not reach the editor, so the edit count stays at 3.
  loop_.Fire();
  EXPECT_EQ(performEdits(), 3);
  view.reset();
  // Each object is back to its own single reference, so the released view kept neither the frame
  // nor the run loop.
  EXPECT_EQ(frame_.refs.load(), 1u);
  EXPECT_EQ(loop_.refs.load(), 1u);
}

TEST_F(ViewHostTest, ReleasingAnAttachedViewUnregistersItsTimer) {
  vst3::IEditController* ctl = instance_->controller;
  Ref<vst3::IPlugView> view(ctl->vtbl->createView(ctl, vst3::kEditor));
  ASSERT_TRUE(view);
  vst3::IPlugView* v = view.get();
  ASSERT_EQ(v->vtbl->setFrame(v, frame_.frame()), vst3::kResultOk);
  ASSERT_EQ(v->vtbl->attached(v, reinterpret_cast<void*>(uintptr_t{0x400001}),
                              vst3::kPlatformTypeX11EmbedWindowID),
            vst3::kResultOk);
  ASSERT_EQ(loop_.timers.size(), 1u);
  // Neither removed nor setFrame(nullptr) was called, so the last release alone has to undo the
  // attachment.
  view.reset();
  EXPECT_TRUE(loop_.timers.empty());
  // Exactly one call, so the timer is not unregistered a second time during destruction.
  EXPECT_EQ(loop_.unregistrations.size(), 1u);
  EXPECT_EQ(frame_.refs.load(), 1u);
  EXPECT_EQ(loop_.refs.load(), 1u);
}

}  // namespace
}  // namespace testhost
