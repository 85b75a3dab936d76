// The component object: interface queries and the shared count across its five interfaces,
// the final release through any of them, the unit-info answers, and null host arguments.
#include "bridge/component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

#include "fake_processor.h"
#include "plugin/callbacks.h"
#include "plugin/editor.h"
#include "plugin/handles.h"

namespace tessel::bridge {
namespace {

namespace vst3 = tessel::vst3;
using plugin::testing::fakeLog;
using plugin::testing::fakeProcessor;

// A fake with factory programs and, on request, a MIDI controller mapping.
class programProcessor : public fakeProcessor,
                         public plugin::FactoryProgramProvider,
                         public plugin::MIDIControllerMapper {
 public:
  using fakeProcessor::fakeProcessor;
  // Tests on the unit interface address this list by its ID 4 and by indexes 0 to 2, so index 3 is
  // the first one past the end. Changing the names or the ID here changes the numbers expected
  // there.
  plugin::FactoryProgramList FactoryPrograms() override {
    return {.ID = 4, .Name = "Factory", .ParameterID = 9, .Names = {"A", "B", "C"}};
  }
  void ApplyFactoryProgram(int32_t) override {}
  // Mapping nothing is enough for these tests: the IMidiMapping query succeeds for this processor
  // because it has the mapper as a base class, not because of any answer given here.
  std::optional<uint32_t> MIDIControllerAssignment(int32_t, int16_t, int16_t) override {
    return std::nullopt;
  }
};

// One instance made the way CoreCreateInstance makes it, held through its IComponent.
struct instance {
  std::shared_ptr<fakeLog> log = std::make_shared<fakeLog>();
  // Holds the one reference that creation returned. A test that gives this reference back itself
  // must set the pointer to null, or the destructor would release it a second time.
  vst3::FUnknown* object = nullptr;
  // The same address as object, seen as the whole record. It adds no reference, so it may not be
  // read after the final release.
  componentObject* o = nullptr;

  explicit instance(bool withPrograms = false) {
    std::unique_ptr<plugin::Processor> p;
    if (withPrograms) {
      p = std::make_unique<programProcessor>(log);
    } else {
      p = std::make_unique<fakeProcessor>(log);
    }
    // The processor moves into the instance and the instance into the object, so from here on the
    // log is the test's way to see what happened to the processor.
    object = newComponentObject(plugin::createInstance(std::move(p)));
    o = reinterpret_cast<componentObject*>(object);
  }
  ~instance() {
    if (object) object->vtbl->release(object);
  }
  // Reads the counter directly, without an addRef and release pair, so looking at the count cannot
  // change it.
  int32_t refs() const { return o->refs.load(); }
  // These accessors take the addresses of the interface parts inside the record. No query runs and
  // no reference is counted, so they also work for parts that queryInterface refuses, such as unit
  // and midi in an instance without programs.
  void* audio() const { return &o->audio; }
  void* controller() const { return &o->controller; }
  void* midi() const { return &o->midi; }
  void* unit() const { return &o->unit; }
  void* requirements() const { return &o->requirements; }
};

// The casts in these three helpers rely on every interface table beginning with queryInterface,
// addRef and release. The call therefore lands in the table of the interface passed in, which lets
// one helper check the entries of all six pointers.
vst3::tresult query(void* iface, const vst3::Uid& iid, void** out) {
  return static_cast<vst3::FUnknown*>(iface)->vtbl->queryInterface(iface, iid.bytes, out);
}
vst3::uint32 addRef(void* iface) {
  return static_cast<vst3::FUnknown*>(iface)->vtbl->addRef(iface);
}
vst3::uint32 release(void* iface) {
  return static_cast<vst3::FUnknown*>(iface)->vtbl->release(iface);
}

// The back pointers tested here tie the embedded parts to their record; a wrong owner would send a
// call made on one part to the wrong object or count.
TEST(ComponentObjectTest, LaysOutItsInterfacesInOneRecord) {
  instance in;
  ASSERT_NE(in.object, nullptr);
  EXPECT_EQ(in.refs(), 1);
  EXPECT_EQ(in.o->audio.owner, in.o);
  EXPECT_EQ(in.o->controller.owner, in.o);
  EXPECT_EQ(in.o->midi.owner, in.o);
  EXPECT_EQ(in.o->requirements.owner, in.o);
  // The unit part differs from the other four: its owner is compared with the FUnknown pointer,
  // and it carries its own copy of the handle, which must equal the component's.
  EXPECT_EQ(in.o->unit.owner, in.object);
  EXPECT_EQ(in.o->unit.handle, in.o->handle);
  EXPECT_TRUE(plugin::getComponent(in.o->handle));
}

// Runs the full matrix: 2 instances, 6 starting interfaces and 11 requested ones make 132 queries.
// The answer may depend on the processor and on the interface asked for, but never on the pointer
// the question came through.
TEST(ComponentObjectTest, AnswersQueriesFromEveryInterfaceWithTheSameObjectsAndCount) {
  for (bool withPrograms : {false, true}) {
    SCOPED_TRACE(withPrograms ? "with programs" : "without programs");
    instance in(withPrograms);
    ASSERT_NE(in.object, nullptr);
    struct answerCase {
      const char* name;
      const vst3::Uid* iid;
      void* want;  // null: no interface
    };
    // FUnknown, IPluginBase and IComponent share the record's own address, even when asked through
    // the controller. IUnitInfo and IMidiMapping depend on what the processor offers, and the last
    // three ids are refused in both instances.
    const answerCase answers[] = {
        {"FUnknown", &vst3::kFUnknownIid, in.o},
        {"IPluginBase", &vst3::kIPluginBaseIid, in.o},
        {"IComponent", &vst3::kIComponentIid, in.o},
        {"IAudioProcessor", &vst3::kIAudioProcessorIid, in.audio()},
        {"IEditController", &vst3::kIEditControllerIid, in.controller()},
        {"IUnitInfo", &vst3::kIUnitInfoIid, withPrograms ? in.unit() : nullptr},
        {"IMidiMapping", &vst3::kIMidiMappingIid, withPrograms ? in.midi() : nullptr},
        {"IProcessContextRequirements", &vst3::kIProcessContextRequirementsIid, in.requirements()},
        {"IConnectionPoint", &vst3::kIConnectionPointIid, nullptr},
        {"IEditController2", &vst3::kIEditController2Iid, nullptr},
        {"IPluginFactory", &vst3::kIPluginFactoryIid, nullptr},
    };
    // The midi and unit parts are asked in the instance without programs too. A query for them is
    // refused there, yet their own tables must still answer like the rest.
    void* const froms[] = {in.o,      in.audio(), in.controller(),
                           in.midi(), in.unit(),  in.requirements()};
    for (void* from : froms) {
      for (const answerCase& a : answers) {
        SCOPED_TRACE(a.name);
        const int32_t before = in.refs();
        // Starting from a non-null value means a refused query passes only if it writes null to
        // out itself.
        void* out = reinterpret_cast<void*>(0x1);
        const vst3::tresult r = query(from, *a.iid, &out);
        EXPECT_EQ(out, a.want);
        if (a.want) {
          EXPECT_EQ(r, vst3::kResultOk);
          // A granted query adds one reference, which is given back through the pointer just
          // received. With a count of 1 before, the query makes it 2 and the release returns 1, so
          // the next query starts from the same count.
          EXPECT_EQ(in.refs(), before + 1);
          EXPECT_EQ(release(out), static_cast<vst3::uint32>(before));
        } else {
          // A refusal must leave the count alone, or the instance would outlive its last release.
          EXPECT_EQ(r, vst3::kNoInterface);
          EXPECT_EQ(in.refs(), before);
        }
      }
    }
  }
}

// Steps the count from 1 up to 7 through six different pointers and back down to 1. A part with a
// counter of its own would break the sequence at its first call. The last reference stays for the
// destructor of the instance.
TEST(ComponentObjectTest, AllInterfacesShareOneCount) {
  instance in;
  EXPECT_EQ(addRef(in.o), 2u);
  EXPECT_EQ(addRef(in.audio()), 3u);
  EXPECT_EQ(addRef(in.controller()), 4u);
  EXPECT_EQ(addRef(in.midi()), 5u);
  EXPECT_EQ(addRef(in.unit()), 6u);
  EXPECT_EQ(addRef(in.requirements()), 7u);
  EXPECT_EQ(release(in.requirements()), 6u);
  EXPECT_EQ(release(in.unit()), 5u);
  EXPECT_EQ(release(in.midi()), 4u);
  EXPECT_EQ(release(in.controller()), 3u);
  EXPECT_EQ(release(in.audio()), 2u);
  EXPECT_EQ(release(in.o), 1u);
}

TEST(ComponentObjectTest, TheLastReleaseThroughAnotherInterfaceEndsTheInstance) {
  instance in;
  void* controller = nullptr;
  ASSERT_EQ(query(in.o, vst3::kIEditControllerIid, &controller), vst3::kResultOk);
  // Copied while the record still exists, because the checks after the final release need the
  // handle and can no longer read it from in.o.
  const uint64_t handle = in.o->handle;
  // Initialising first gives the final release something to terminate.
  ASSERT_EQ(plugin::CoreComponentInitialize(handle), vst3::kResultOk);
  EXPECT_EQ(release(in.o), 1u);  // the reference createInstance gave
  // The reference behind this pointer is gone, so the destructor must not release it. The
  // controller pointer now holds the last one.
  in.object = nullptr;
  EXPECT_TRUE(plugin::getComponent(handle));
  EXPECT_EQ(in.log->terminations, 0);

  // The count falls from 1 to 0 through the controller, and this release has to end the processor
  // exactly as one through IComponent would.
  EXPECT_EQ(release(controller), 0u);
  // The log is shared between the test and the processor, so it can still be read when the
  // processor is gone.
  EXPECT_EQ(in.log->terminations, 1);
  EXPECT_FALSE(plugin::getComponent(handle));
  // A handle kept too long is answered, not followed: the callbacks find no component for it and
  // return kResultFalse, or a count of 0.
  EXPECT_EQ(plugin::CoreComponentInitialize(handle), vst3::kResultFalse);
  EXPECT_EQ(plugin::CoreComponentGetBusCount(handle, 0, 0), 0);
}

TEST(ComponentObjectTest, ComponentAndControllerMethodsWithoutAFlatCallback) {
  instance in;
  auto* component = reinterpret_cast<vst3::IComponent*>(in.o);
  auto* controller = reinterpret_cast<vst3::IEditController*>(in.controller());
  char cid[16];
  // The pattern shows that a method answering kNotImplemented leaves the caller's buffer as it
  // was.
  std::memset(cid, 0x33, sizeof cid);
  EXPECT_EQ(component->vtbl->getControllerClassId(component, cid), vst3::kNotImplemented);
  EXPECT_EQ(cid[0], 0x33);
  EXPECT_EQ(component->vtbl->getControllerClassId(component, nullptr), vst3::kNotImplemented);
  vst3::RoutingInfo a{}, b{};
  EXPECT_EQ(component->vtbl->getRoutingInfo(component, &a, &b), vst3::kNotImplemented);
  EXPECT_EQ(component->vtbl->getRoutingInfo(component, nullptr, nullptr), vst3::kNotImplemented);
  EXPECT_EQ(controller->vtbl->initialize(controller, nullptr), vst3::kResultOk);
  EXPECT_EQ(controller->vtbl->terminate(controller), vst3::kResultOk);
  // The controller's initialize does not initialise the component.
  EXPECT_TRUE(in.log->initializations.empty());
  // The same call with the same null context, now through IComponent, reaches the processor and is
  // logged once.
  EXPECT_EQ(component->vtbl->initialize(component, nullptr), vst3::kResultOk);
  EXPECT_EQ(in.log->initializations.size(), 1u);
}

// A fake whose editor provider counts its calls and makes no editor.
class editorlessProvider : public fakeProcessor, public plugin::EditorProvider {
 public:
  using fakeProcessor::fakeProcessor;
  std::unique_ptr<plugin::EditorView> CreateEditor(const plugin::EditorContext&) override {
    // Counting before returning null separates a provider that was never asked from one that was
    // asked and had no editor.
    ++editorsAsked;
    return nullptr;
  }
  int editorsAsked = 0;
};

TEST(ComponentObjectTest, CreateViewAsksForAnEditorOnlyForTheEditorName) {
  auto log = std::make_shared<fakeLog>();
  auto owned = std::make_unique<editorlessProvider>(log);
  // Taken before the unique_ptr is moved away. The instance owns the provider from then on, so
  // this pointer is valid until the release at the end of the test.
  editorlessProvider* provider = owned.get();
  vst3::FUnknown* object = newComponentObject(plugin::createInstance(std::move(owned)));
  ASSERT_NE(object, nullptr);
  auto* o = reinterpret_cast<componentObject*>(object);
  auto* controller = reinterpret_cast<vst3::IEditController*>(&o->controller);
  // The name has to match exactly: another case, a trailing space, an empty string and null are
  // all turned away before the provider is asked. The cast on nullptr lets the list deduce const
  // char* as its one element type.
  for (const char* name : {static_cast<const char*>(nullptr), "Editor", "editor ", "", "view"}) {
    EXPECT_EQ(controller->vtbl->createView(controller, name), nullptr);
  }
  EXPECT_EQ(provider->editorsAsked, 0);
  // An editor provider that makes no editor gives no view, and the count is left as it was.
  EXPECT_EQ(controller->vtbl->createView(controller, "editor"), nullptr);
  EXPECT_EQ(provider->editorsAsked, 1);
  EXPECT_EQ(o->refs.load(), 1);
  object->vtbl->release(object);
}

TEST(ComponentObjectTest, UnitInfoDescribesOneRootUnitWithTheProgramList) {
  instance in(true);
  auto* unit = reinterpret_cast<vst3::IUnitInfo*>(in.unit());
  const vst3::IUnitInfoVtbl* t = unit->vtbl;
  EXPECT_EQ(t->getUnitCount(unit), 1);
  EXPECT_EQ(t->getProgramListCount(unit), 1);

  vst3::UnitInfo info;
  // Filled with a pattern so the fields checked below, and the terminator of the name, must have
  // been written by the call.
  std::memset(&info, 0x77, sizeof info);
  ASSERT_EQ(t->getUnitInfo(unit, 0, &info), vst3::kResultOk);
  EXPECT_EQ(info.id, 0);
  // The root unit has id 0 and no parent, which VST 3 expresses as -1.
  EXPECT_EQ(info.parentUnitId, -1);
  // This is the ID from FactoryPrograms, the link by which a host gets from the unit to its
  // program list.
  EXPECT_EQ(info.programListId, 4);
  EXPECT_EQ(std::u16string(info.name), u"Factory");
  EXPECT_EQ(t->getUnitInfo(unit, 1, &info), vst3::kInvalidArgument);
  EXPECT_EQ(t->getUnitInfo(unit, 0, nullptr), vst3::kInvalidArgument);

  vst3::ProgramListInfo list;
  ASSERT_EQ(t->getProgramListInfo(unit, 0, &list), vst3::kResultOk);
  EXPECT_EQ(list.programCount, 3);
  EXPECT_EQ(t->getProgramListInfo(unit, 1, &list), vst3::kInvalidArgument);
  EXPECT_EQ(t->getProgramListInfo(unit, 0, nullptr), vst3::kInvalidArgument);

  vst3::String128 name;
  // Index 2 is the last of the three names, hence "C". Index 3 gives kResultFalse while a null
  // buffer gives kInvalidArgument, unlike getUnitInfo, where a bad index is an invalid argument as
  // well.
  ASSERT_EQ(t->getProgramName(unit, 4, 2, name), vst3::kResultOk);
  EXPECT_EQ(std::u16string(name), u"C");
  EXPECT_EQ(t->getProgramName(unit, 4, 3, name), vst3::kResultFalse);
  EXPECT_EQ(t->getProgramName(unit, 4, 0, nullptr), vst3::kInvalidArgument);

  EXPECT_EQ(t->getProgramInfo(unit, 4, 0, "name", name), vst3::kResultFalse);
  EXPECT_EQ(t->hasProgramPitchNames(unit, 4, 0), vst3::kResultFalse);
  EXPECT_EQ(t->getProgramPitchName(unit, 4, 0, 60, name), vst3::kResultFalse);
  EXPECT_EQ(t->getSelectedUnit(unit), 0);
  EXPECT_EQ(t->selectUnit(unit, 0), vst3::kResultOk);
  // With one unit, id 0 is the whole valid range and is also what getSelectedUnit reports.
  EXPECT_EQ(t->selectUnit(unit, 1), vst3::kInvalidArgument);
  vst3::UnitID unitId = 5;
  EXPECT_EQ(t->getUnitByBus(unit, 0, 0, 0, 0, &unitId), vst3::kResultFalse);
  EXPECT_EQ(t->setUnitProgramData(unit, 4, 0, nullptr), vst3::kNotImplemented);

  // Without programs the root unit cannot be described.
  instance plain;
  auto* plainUnit = reinterpret_cast<vst3::IUnitInfo*>(plain.unit());
  // The part is reached by its address, since a query would refuse IUnitInfo for this processor.
  // Its methods must still answer without a program list.
  EXPECT_EQ(plainUnit->vtbl->getUnitInfo(plainUnit, 0, &info), vst3::kResultFalse);
  EXPECT_EQ(plainUnit->vtbl->getProgramListCount(plainUnit), 0);
}

// Hosts call through plain function tables, so a null pointer has to come back as a result code
// and must not be followed.
TEST(ComponentObjectTest, NullHostArgumentsGiveResultCodes) {
  instance in(true);
  auto* component = reinterpret_cast<vst3::IComponent*>(in.o);
  auto* audio = reinterpret_cast<vst3::IAudioProcessor*>(in.audio());
  auto* controller = reinterpret_cast<vst3::IEditController*>(in.controller());
  auto* midi = reinterpret_cast<vst3::IMidiMapping*>(in.midi());
  auto* unit = reinterpret_cast<vst3::IUnitInfo*>(in.unit());
  void* out = nullptr;

  struct nullCase {
    const char* call;
    vst3::tresult got;
    vst3::tresult want;
  };
  // The calls run while this array is being built, in the order written, and are compared
  // afterwards. Earlier rows thus affect later ones: the component is initialised partway through.
  // Null is not an error everywhere, as the rows for initialize, getParamStringByValue and
  // setComponentHandler expect kResultOk.
  const nullCase cases[] = {
      {"query null iid", component->vtbl->queryInterface(component, nullptr, &out),
       vst3::kInvalidArgument},
      {"query null out",
       component->vtbl->queryInterface(component, vst3::kIComponentIid.bytes, nullptr),
       vst3::kInvalidArgument},
      {"audio query null out",
       audio->vtbl->queryInterface(audio, vst3::kIComponentIid.bytes, nullptr),
       vst3::kInvalidArgument},
      {"unit query null iid", unit->vtbl->queryInterface(unit, nullptr, &out),
       vst3::kInvalidArgument},
      {"getBusInfo", component->vtbl->getBusInfo(component, 0, 0, 0, nullptr),
       vst3::kInvalidArgument},
      {"setState", component->vtbl->setState(component, nullptr), vst3::kResultFalse},
      {"getState", component->vtbl->getState(component, nullptr), vst3::kResultFalse},
      {"initialize", component->vtbl->initialize(component, nullptr), vst3::kResultOk},
      {"setBusArrangements", audio->vtbl->setBusArrangements(audio, nullptr, 1, nullptr, 1),
       vst3::kResultFalse},
      {"getBusArrangement", audio->vtbl->getBusArrangement(audio, 0, 0, nullptr),
       vst3::kInvalidArgument},
      {"setupProcessing", audio->vtbl->setupProcessing(audio, nullptr), vst3::kResultFalse},
      {"process", audio->vtbl->process(audio, nullptr), vst3::kResultFalse},
      {"setComponentState", controller->vtbl->setComponentState(controller, nullptr),
       vst3::kResultFalse},
      {"controller setState", controller->vtbl->setState(controller, nullptr), vst3::kResultFalse},
      {"controller getState", controller->vtbl->getState(controller, nullptr), vst3::kResultFalse},
      {"getParameterInfo", controller->vtbl->getParameterInfo(controller, 0, nullptr),
       vst3::kInvalidArgument},
      {"getParamStringByValue",
       controller->vtbl->getParamStringByValue(controller, 7, 0.5, nullptr), vst3::kResultOk},
      {"getParamValueByString",
       controller->vtbl->getParamValueByString(controller, 7, nullptr, nullptr),
       vst3::kInvalidArgument},
      {"setComponentHandler", controller->vtbl->setComponentHandler(controller, nullptr),
       vst3::kResultOk},
      {"getMidiControllerAssignment",
       midi->vtbl->getMidiControllerAssignment(midi, 0, 0, 7, nullptr), vst3::kInvalidArgument},
      {"getUnitInfo", unit->vtbl->getUnitInfo(unit, 0, nullptr), vst3::kInvalidArgument},
      {"getProgramListInfo", unit->vtbl->getProgramListInfo(unit, 0, nullptr),
       vst3::kInvalidArgument},
      {"getProgramName", unit->vtbl->getProgramName(unit, 4, 0, nullptr), vst3::kInvalidArgument},
      {"getProgramInfo", unit->vtbl->getProgramInfo(unit, 4, 0, nullptr, nullptr),
       vst3::kResultFalse},
      {"getProgramPitchName", unit->vtbl->getProgramPitchName(unit, 4, 0, 0, nullptr),
       vst3::kResultFalse},
      {"getUnitByBus", unit->vtbl->getUnitByBus(unit, 0, 0, 0, 0, nullptr), vst3::kResultFalse},
  };
  for (const nullCase& c : cases) EXPECT_EQ(c.got, c.want) << c.call;
  EXPECT_EQ(controller->vtbl->createView(controller, nullptr), nullptr);
  EXPECT_EQ(in.refs(), 1);  // no failed query kept a reference
}

}  // namespace
}  // namespace tessel::bridge
