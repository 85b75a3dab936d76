// The factory-program callbacks behind IUnitInfo: whether there is a program list, its record
// and its program names.
#include <cstring>

#include "base/check.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"
#include "plugin/helpers.h"
#include "plugin/programs.h"

namespace tessel::plugin {

// Presents the component's factory programs to the host as at most one program list. The count is
// 1 or 0 depending on whether the programs object exists, and the other two callbacks fail when it
// does not. The id that the list record reports is the one the host must send back to ask for a
// name.
vst3::int32 CoreFactoryProgramListCount(uint64_t handle) {
  return withComponent(calls::factoryProgramListCount, handle, vst3::int32{0},
                       [](componentImpl& c) { return c.programs ? 1 : 0; });
}

vst3::tresult CoreFactoryProgramListInfo(uint64_t handle, vst3::ProgramListInfo* info) {
  return withComponent(calls::factoryProgramListInfo, handle, vst3::kResultFalse,
                       [&](componentImpl& c) {
                         const factoryPrograms* programs = c.programs.get();
                         TESSEL_CHECK(info != nullptr, vst3::kInvalidArgument);
                         // No programs means no list, and the record is left as the host passed
                         // it.
                         if (!programs) return vst3::kResultFalse;
                         // Clears the whole record first, so the bytes behind a short name are
                         // zero as well.
                         std::memset(info, 0, sizeof *info);
                         info->id = programs->list.ID;
                         info->programCount = programs->Count();
                         putUTF16(programs->list.Name, info->name);
                         return vst3::kResultOk;
                       });
}

vst3::tresult CoreFactoryProgramName(uint64_t handle, vst3::int32 listId, vst3::int32 index,
                                     vst3::char16* name) {
  return withComponent(
      calls::factoryProgramName, handle, vst3::kResultFalse, [&](componentImpl& c) {
        const factoryPrograms* programs = c.programs.get();
        TESSEL_CHECK(name != nullptr, vst3::kInvalidArgument);
        // The null test must stay first, since the later ones read through the pointer. With 8
        // programs, indexes 0 to 7 pass and 8 fails, as does an id other than this list's.
        if (!programs || listId != programs->list.ID || index < 0 || index >= programs->Count()) {
          return vst3::kResultFalse;
        }
        // The cast to size_t relies on the check above having ruled out negative indexes.
        putUTF16(programs->list.Names[static_cast<size_t>(index)], name);
        return vst3::kResultOk;
      });
}

}  // namespace tessel::plugin
