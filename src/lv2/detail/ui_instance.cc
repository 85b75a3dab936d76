// An LV2 UI instance: the features it is made with, the editor's context (parameters through the
// host's port writes, timers on its idle calls, sizes through ui:resize), port events into the
// mirroring processor, and the idle call.
#include "lv2/detail/ui_instance.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/check.h"
#include "base/format.h"
#include "base/platform.h"
#include "vst3/errors.h"

namespace tessel::lv2 {

// The editor's parameter service over the UI. It holds the instance weakly: an edit that arrives
// while the instance is being destroyed reaches nothing.
class uiInstance::parameters final : public plugin::EditorParameterTarget {
 public:
  explicit parameters(std::weak_ptr<uiInstance> ui) : ui_(std::move(ui)) {}

  Error BeginEdit(uint32_t id) override { return touch(id, true); }

  Error PerformEdit(uint32_t id, double normalized) override {
    std::shared_ptr<uiInstance> ui = ui_.lock();
    const control* c = ui ? ui->controlOf(id) : nullptr;
    if (!c) return ErrNoControlPort;
    if (!std::isfinite(normalized)) return ErrInvalidValue;
    const float plain =
        static_cast<float>(PortTable::ToPlain(*c->parameter, std::clamp(normalized, 0.0, 1.0)));
    // The port carries single precision: the mirror takes what the plug-in will take from it.
    if (std::optional<double> value = PortTable::ToNormalized(*c->parameter, plain)) {
      c->parameter->SetNormalized(*value);
    }
    if (ui->controller_) {
      ui->controller_->ControllerParameterChanged(id, c->parameter->GetNormalized());
    }
    ui->host_.Write(c->port, plain);
    return {};
  }

  Error EndEdit(uint32_t id) override { return touch(id, false); }

 private:
  Error touch(uint32_t id, bool grabbed) {
    std::shared_ptr<uiInstance> ui = ui_.lock();
    const control* c = ui ? ui->controlOf(id) : nullptr;
    if (!c) return ErrNoControlPort;
    ui->host_.Touch(c->port, grabbed);
    return {};
  }

  std::weak_ptr<uiInstance> ui_;
};

uiFeatures readUIFeatures(const LV2_Feature* const* features) {
  uiFeatures f;
  if (!features) return f;
  for (const LV2_Feature* const* it = features; *it; ++it) {
    const LV2_Feature& feature = **it;
    if (!feature.URI) continue;
    const std::string_view uri = feature.URI;
    if (uri == LV2_UI__parent) {
      if (!f.parent) f.parent = reinterpret_cast<uintptr_t>(feature.data);
    } else if (uri == LV2_UI__resize) {
      if (!f.resize) f.resize = static_cast<const LV2UI_Resize*>(feature.data);
    } else if (uri == LV2_UI__touch) {
      if (!f.touch) f.touch = static_cast<const LV2UI_Touch*>(feature.data);
    } else if (uri == LV2_URID__map) {
      if (!f.map) f.map = static_cast<const LV2_URID_Map*>(feature.data);
    } else if (uri == LV2_OPTIONS__options) {
      if (!f.options) f.options = static_cast<const LV2_Options_Option*>(feature.data);
    }
  }
  return f;
}

std::optional<float> scaleFactorOf(const uiFeatures& features) {
  if (!features.options || !features.map || !features.map->map) return std::nullopt;
  const LV2_URID scale = features.map->map(features.map->handle, LV2_UI__scaleFactor);
  const LV2_URID floatType = features.map->map(features.map->handle, LV2_ATOM__Float);
  if (scale == 0) return std::nullopt;
  for (const LV2_Options_Option* o = features.options; o->key != 0 || o->value; ++o) {
    if (o->key != scale) continue;
    if (o->type != floatType || o->size != sizeof(float) || !o->value) return std::nullopt;
    float value;
    std::memcpy(&value, o->value, sizeof value);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::shared_ptr<uiInstance> uiInstance::Create(const UIEntry& entry, const char* pluginURI,
                                               LV2UI_Write_Function write,
                                               LV2UI_Controller controller,
                                               const LV2_Feature* const* features,
                                               std::string* why) {
  const uiFeatures f = readUIFeatures(features);
  if (!f.parent) {
    *why = "the host gave no parent window (the ui:parent feature)";
    return nullptr;
  }
  if (pluginURI && std::strcmp(pluginURI, entry.Plugin->URI) != 0) {
    *why = Sprintf("it shows the plug-in %s, not %s", entry.Plugin->URI, pluginURI);
    return nullptr;
  }
  std::shared_ptr<uiInstance> ui(new uiInstance());
  ui->host_ = uiHost(write, controller, f);
  ui->processor_ = entry.Create();
  plugin::Processor* p = ui->processor_.get();
  auto* provider = p ? plugin::As<plugin::EditorProvider>(p) : nullptr;
  if (!provider) {
    *why = "the plug-in has no editor";
    return nullptr;
  }
  Result<PortTable> table = PortTable::Make(*entry.Plugin, *p);
  if (table.err) {
    *why = table.err.Text();
    return nullptr;
  }
  std::shared_ptr<param::Registry> registry = p->GetParameters();
  for (const Port& port : table.value.Ports()) {
    if (port.Kind == PortKind::ControlInput) {
      ui->controls_.push_back({port.Index, registry->Get(port.ParamID)});
    }
  }
  ui->automation_ = plugin::As<plugin::AutomationParameterProcessor>(p);
  ui->controller_ = plugin::As<plugin::ControllerParameterProcessor>(p);

  ui->view_ = provider->CreateEditor(ui->context());
  if (!ui->view_ || !ui->view_->SupportsPlatform(PlatformX11) ||
      !plugin::As<plugin::NativeWindowEditor>(ui->view_.get())) {
    *why = "the plug-in has no X11 editor";
    return nullptr;
  }
  if (std::optional<float> scale = scaleFactorOf(f)) {
    auto* scalable = plugin::As<plugin::ScalableEditor>(ui->view_.get());
    if (Error err = scalable ? scalable->SetScaleFactor(*scale) : Error()) {
      TESSEL_REPORT_ERROR("LV2UI ui:scaleFactor", err);
    }
  }
  // The window opens at its size, scaled or not.
  const plugin::EditorSize size = ui->view_->InitialSize();
  if (Error err = ui->view_->Resize(size)) TESSEL_REPORT_ERROR("LV2UI instantiate", err);
  ui->open_ = true;
  if (Error err = ui->view_->Attach(PlatformX11, f.parent)) {
    *why = err.Text();
    ui->open_ = false;
    return nullptr;
  }
  if (Error err = ui->host_.Resize(size.Width, size.Height); err && !Is(err, errNoHostResize)) {
    TESSEL_REPORT_ERROR("LV2UI ui:resize", err);
  }
  return ui;
}

uiInstance::~uiInstance() {
  Close();
}

plugin::EditorContext uiInstance::context() {
  plugin::EditorContext c;
  std::weak_ptr<uiInstance> self = weak_from_this();
  c.Parameters = plugin::EditorParameters(std::make_shared<parameters>(self));
  c.resize = [self](plugin::EditorSize size) -> Error {
    std::shared_ptr<uiInstance> ui = self.lock();
    return ui ? ui->resize(size) : Error(vst3::ErrNotImplemented);
  };
  c.startTimer = [self](std::chrono::nanoseconds interval,
                        plugin::EditorTick tick) -> Result<plugin::EditorTimerStop> {
    std::shared_ptr<uiInstance> ui = self.lock();
    if (!ui) return {{}, vst3::ErrNotImplemented};
    return ui->startTimer(interval, std::move(tick));
  };
  // LV2 hosts save the port values themselves: there is nothing to mark.
  return c;
}

Result<plugin::EditorTimerStop> uiInstance::startTimer(std::chrono::nanoseconds interval,
                                                       plugin::EditorTick tick) {
  if (!tick || interval.count() <= 0) return {{}, vst3::ErrInvalidArgument};
  if (!open_) return {{}, vst3::ErrNotImplemented};
  auto t = std::make_shared<timer>(timer{interval, std::move(tick), {}});
  timers_.push_back(t);
  std::weak_ptr<uiInstance> self = weak_from_this();
  std::weak_ptr<timer> weak = t;
  plugin::EditorTimerStop stop = [self, weak] {
    std::shared_ptr<uiInstance> ui = self.lock();
    std::shared_ptr<timer> stopped = weak.lock();
    if (!ui || !stopped) return;
    std::erase(ui->timers_, stopped);
  };
  return {std::move(stop), {}};
}

// The UI sizes its own window: the host hears of the size first and may refuse it.
Error uiInstance::resize(plugin::EditorSize size) {
  if (!view_ || !open_) return vst3::ErrNotImplemented;
  if (Error err = host_.Resize(size.Width, size.Height); err && !Is(err, errNoHostResize)) {
    return err;
  }
  return view_->Resize(size);
}

const uiInstance::control* uiInstance::controlOf(uint32_t parameterID) const {
  for (const control& c : controls_) {
    if (c.parameter && c.parameter->ID == parameterID) return &c;
  }
  return nullptr;
}

uintptr_t uiInstance::Widget() {
  auto* native = plugin::As<plugin::NativeWindowEditor>(view_.get());
  return open_ && native ? native->NativeWindow() : 0;
}

void uiInstance::PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  if (!open_) return;
  TESSEL_CHECK(format == 0 && size == sizeof(float) && buffer != nullptr, );
  const auto c = std::find_if(controls_.begin(), controls_.end(),
                              [port](const control& k) { return k.port == port; });
  TESSEL_CHECK(c != controls_.end() && c->parameter != nullptr, );
  float value;
  std::memcpy(&value, buffer, sizeof value);  // a host's buffer need not be aligned
  // The DSP takes the same value the same way.
  if (std::optional<double> normalized = PortTable::ToNormalized(*c->parameter, value)) {
    if (plugin::ApplyAutomationValue(*c->parameter, *normalized, automation_)) refresh_ = true;
  }
}

int uiInstance::Idle() {
  if (!open_) return 1;
  const clock::time_point now = clock::now();
  const bool all = std::exchange(refresh_, false);
  // A tick may stop any timer, its own included, or start one: the ticks run over a copy.
  const std::vector<std::shared_ptr<timer>> running = timers_;
  for (const std::shared_ptr<timer>& t : running) {
    if (!open_) break;
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) continue;
    // Idle calls come at the host's rate: a timer ticks on the first one after three quarters of
    // its interval, so a 30 ms timer ticks every 30 ms at 100 Hz and on every call below 40 Hz.
    if (!all && now - t->last < t->interval - t->interval / 4) continue;
    t->last = now;
    t->tick();
  }
  // An editor stops its timers when it closes its own window (the parent was destroyed, the X
  // server went away).
  if (open_ && timers_.empty()) Close();
  return open_ ? 0 : 1;
}

void uiInstance::Close() {
  open_ = false;
  timers_.clear();
  if (view_ && !removed_) {
    removed_ = true;
    view_->Remove();
  }
}

}  // namespace tessel::lv2
