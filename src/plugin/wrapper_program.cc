// The factory-program callbacks behind IUnitInfo: whether there is a program list, its record
// and its program names.
#include <cstring>

#include "base/panic.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"
#include "plugin/helpers.h"
#include "plugin/programs.h"

namespace tessel::plugin {

namespace {

const factoryPrograms* programsOf(const componentRef& ref) {
  componentImpl* impl = ref.impl();
  return impl ? impl->programs.get() : nullptr;
}

}  // namespace

vst3::int32 CoreFactoryProgramListCount(uint64_t handle) {
  return Guard("CoreFactoryProgramListCount", vst3::int32{0}, [&]() -> vst3::int32 {
    componentRef ref = getComponent(handle);
    return programsOf(ref) ? 1 : 0;
  });
}

vst3::tresult CoreFactoryProgramListInfo(uint64_t handle, vst3::ProgramListInfo* info) {
  return Guard("CoreFactoryProgramListInfo", vst3::kResultFalse, [&]() -> vst3::tresult {
    componentRef ref = getComponent(handle);
    const factoryPrograms* programs = programsOf(ref);
    if (!programs || !info) return vst3::kResultFalse;
    std::memset(info, 0, sizeof *info);
    info->id = programs->list.ID;
    info->programCount = programs->Count();
    putUTF16(programs->list.Name, info->name);
    return vst3::kResultOk;
  });
}

vst3::tresult CoreFactoryProgramName(uint64_t handle, vst3::int32 listId, vst3::int32 index,
                                     vst3::char16* name) {
  return Guard("CoreFactoryProgramName", vst3::kResultFalse, [&]() -> vst3::tresult {
    componentRef ref = getComponent(handle);
    const factoryPrograms* programs = programsOf(ref);
    if (!programs || !name || listId != programs->list.ID || index < 0 ||
        index >= programs->Count()) {
      return vst3::kResultFalse;
    }
    putUTF16(programs->list.Names[static_cast<size_t>(index)], name);
    return vst3::kResultOk;
  });
}

}  // namespace tessel::plugin
