// The component's state operations: the state block saved from the processor's parameters and
// custom block, and loaded back all or nothing.
#include <optional>
#include <vector>

#include "base/format.h"
#include "framework/processor.h"
#include "framework/state.h"
#include "plugin/component.h"
#include "plugin/programs.h"

namespace tessel::plugin {

namespace {

inline constexpr Sentinel ErrNoProcessor{"component has no processor"};
inline constexpr Sentinel ErrNoRegistry{"processor has no parameter registry"};

Error checkStateOwner(const componentImpl& c) {
  if (!c.processor) return Error(ErrNoProcessor);
  if (!c.registry) return Error(ErrNoRegistry);
  return {};
}

}  // namespace

Result<std::vector<uint8_t>> componentImpl::GetState() {
  observe(calls::componentGetState);
  if (Error err = checkStateOwner(*this)) return {{}, err};
  state::Manager manager = state::NewManager(registry.get());
  if (StatefulProcessor* stateful = caps.stateful) {
    manager.SetCustomSaveFunc(
        [stateful](state::Writer& w) { return stateful->SaveCustomState(w); });
  }
  state::BytesWriter out;
  if (Error err = manager.Save(out)) return {{}, Errorf("get component state: %w", err)};
  return {out.Take(), {}};
}

Error componentImpl::SetState(std::span<const uint8_t> data) {
  observe(calls::componentSetState, static_cast<int64_t>(data.size()));
  if (Error err = checkStateOwner(*this)) return Errorf("set component state: %w", err);

  // The manager applies parameter values only once the whole block has been read. Two things
  // can still change before it fails: the processor's custom loader may have taken its part of
  // a block that fails afterwards, and a block with custom data for a processor without a
  // loader has its values applied although the load reports failure. The host is told the load
  // failed, so in both cases the instance is put back as it was.
  state::Manager manager = state::NewManager(registry.get());
  StatefulProcessor* stateful = caps.stateful;
  // What the processor's own block was before its loader ran; none when it did not run.
  std::optional<std::vector<uint8_t>> customBefore;
  std::vector<double> valuesBefore;
  if (stateful) {
    manager.SetCustomLoadFunc([stateful, &customBefore](state::Reader& r) {
      state::BytesWriter before;
      if (!stateful->SaveCustomState(before)) customBefore = before.Take();
      return stateful->LoadCustomState(r);
    });
  } else {
    const int32_t count = registry->Count();
    valuesBefore.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      valuesBefore.push_back(registry->GetByIndex(i)->GetNormalized());
    }
  }

  state::BytesReader in(data);
  if (Error err = manager.Load(in)) {
    if (customBefore) {
      state::BytesReader back(*customBefore);
      stateful->LoadCustomState(back);
    } else if (!stateful && Is(err, Error(state::ErrNoCustomLoader))) {
      for (size_t i = 0; i < valuesBefore.size(); ++i) {
        if (param::Parameter* p = registry->GetByIndex(static_cast<int32_t>(i))) {
          p->SetNormalized(valuesBefore[i]);
        }
      }
    }
    return Errorf("set component state: %w", err);
  }
  if (programs) programs->dropPending();
  return {};
}

}  // namespace tessel::plugin
