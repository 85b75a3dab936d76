// A small LV2 test host on lilv: a world holding only the bundle under test, and instances with a
// buffer of their own for every port, driven through the plug-in's descriptor as hosts drive it.
#pragma once

#include <lilv/lilv.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv2host {

// The bundle under test, with a trailing slash: $QUILLON_LV2_BUNDLE when set (e.g. an installed
// copy), else the built one.
std::string BundlePath();

// A lilv world that has loaded the bundle and nothing else.
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  std::vector<std::string> URIs() const;
  // Null when the bundle has no such plug-in.
  const LilvPlugin* Plugin(const std::string& uri) const;
  // A node of uri that lives as long as the world.
  const LilvNode* Node(const char* uri);
  LilvWorld* get() const { return world_; }

 private:
  LilvWorld* world_ = nullptr;
  std::vector<LilvNode*> nodes_;
};

// One instance made without features. Every audio port gets a buffer of capacity frames and
// every control port a value, its default, all connected; the instance is not yet active.
class Instance {
 public:
  // Null when there is no such plug-in or lilv_plugin_instantiate gives null.
  static std::unique_ptr<Instance> Create(World& world, const std::string& uri, double rate,
                                          uint32_t capacity);
  // Deactivates an active instance, then frees it.
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The index of the port named name (lv2:name), or none.
  std::optional<uint32_t> PortNamed(const std::string& name) const;
  std::optional<uint32_t> PortWithSymbol(const std::string& symbol) const;
  uint32_t PortCount() const { return static_cast<uint32_t>(controls.size()); }

  void Activate();
  void Deactivate();
  void Run(uint32_t frames);
  void Connect(uint32_t port, void* data);

  // The buffer of audio port `port` (empty for a control port).
  std::vector<float>& Audio(uint32_t port) { return audio_[port]; }
  const LV2_Descriptor* Descriptor() const;
  LV2_Handle Handle() const;
  bool Active() const { return active_; }

  // Control values by port index (audio ports' entries unused).
  std::vector<float> controls;

 private:
  Instance() = default;

  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  std::vector<std::vector<float>> audio_;
  bool active_ = false;
};

}  // namespace lv2host
