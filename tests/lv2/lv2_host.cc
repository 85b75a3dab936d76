// The lilv test host: the world over the bundle under test and its instances.
#include "lv2_host.h"

#include <cstdlib>

namespace lv2host {

std::string BundlePath() {
  const char* env = std::getenv("QUILLON_LV2_BUNDLE");
  // A variable that is set but empty counts as unset.
  std::string path = env && *env ? env : QUILLON_LV2_BUNDLE;
  if (path.back() != '/') path += '/';
  return path;
}

World::World() : world_(lilv_world_new()) {
  // lilv takes a bundle as a directory URI ending in a slash, which is why BundlePath appends one.
  LilvNode* bundle = lilv_new_file_uri(world_, nullptr, BundlePath().c_str());
  lilv_world_load_bundle(world_, bundle);
  lilv_node_free(bundle);
}

World::~World() {
  // The nodes belong to this world, so they are freed before it.
  for (LilvNode* n : nodes_) lilv_node_free(n);
  lilv_world_free(world_);
}

std::vector<std::string> World::URIs() const {
  std::vector<std::string> uris;
  const LilvPlugins* all = lilv_world_get_all_plugins(world_);
  LILV_FOREACH(plugins, i, all) {
    uris.push_back(lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(all, i))));
  }
  return uris;
}

const LilvPlugin* World::Plugin(const std::string& uri) const {
  LilvNode* node = lilv_new_uri(world_, uri.c_str());
  // The node is only a lookup key and is freed here; the plug-in found belongs to the world, so
  // callers don't free it.
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
  lilv_node_free(node);
  return p;
}

// Each call stores another node, even for a repeated uri, and the destructor frees them all.
const LilvNode* World::Node(const char* uri) {
  nodes_.push_back(lilv_new_uri(world_, uri));
  return nodes_.back();
}

std::unique_ptr<Instance> Instance::Create(World& world, const std::string& uri, double rate,
                                           uint32_t capacity) {
  const LilvPlugin* plugin = world.Plugin(uri);
  if (!plugin) return nullptr;
  LilvInstance* raw = lilv_plugin_instantiate(plugin, rate, nullptr);
  if (!raw) return nullptr;
  std::unique_ptr<Instance> in(new Instance());
  in->plugin_ = plugin;
  in->instance_ = raw;
  const uint32_t ports = lilv_plugin_get_num_ports(plugin);
  // The plug-in keeps pointers into controls and the audio buffers, so neither may be resized once
  // connected. Writing controls[i] is then enough for the next Run to see the value, without
  // another Connect.
  in->controls.assign(ports, 0.0f);
  in->audio_.resize(ports);
  const LilvNode* audioClass = world.Node(LILV_URI_AUDIO_PORT);
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    if (lilv_port_is_a(plugin, port, audioClass)) {
      in->audio_[i].assign(capacity, 0.0f);
      in->Connect(i, in->audio_[i].data());
    } else {
      LilvNode* def = nullptr;
      lilv_port_get_range(plugin, port, &def, nullptr, nullptr);
      // A port that declares no default starts at 0.
      in->controls[i] = def ? lilv_node_as_float(def) : 0.0f;
      lilv_node_free(def);
      in->Connect(i, &in->controls[i]);
    }
  }
  return in;
}

Instance::~Instance() {
  // active_ follows only Activate and Deactivate, so calls made straight through the descriptor
  // are not counted here.
  if (active_) Deactivate();
  lilv_instance_free(instance_);
}

std::optional<uint32_t> Instance::PortNamed(const std::string& name) const {
  for (uint32_t i = 0; i < PortCount(); ++i) {
    LilvNode* n = lilv_port_get_name(plugin_, lilv_plugin_get_port_by_index(plugin_, i));
    // The name is a node the caller owns, so the comparison comes before the free. The symbol in
    // PortWithSymbol belongs to the port and is not freed.
    const bool match = n && name == lilv_node_as_string(n);
    lilv_node_free(n);
    if (match) return i;
  }
  return std::nullopt;
}

std::optional<uint32_t> Instance::PortWithSymbol(const std::string& symbol) const {
  for (uint32_t i = 0; i < PortCount(); ++i) {
    const LilvNode* s = lilv_port_get_symbol(plugin_, lilv_plugin_get_port_by_index(plugin_, i));
    if (s && symbol == lilv_node_as_string(s)) return i;
  }
  return std::nullopt;
}

void Instance::Activate() {
  lilv_instance_activate(instance_);
  active_ = true;
}

void Instance::Deactivate() {
  lilv_instance_deactivate(instance_);
  active_ = false;
}

// Nothing here checks frames against the capacity given to Create; with the instance's own buffers
// connected it must not be larger.
void Instance::Run(uint32_t frames) {
  lilv_instance_run(instance_, frames);
}

// This replaces the port's pointer and leaves the instance's own buffer as it was, so connecting
// Audio(port).data() again restores it.
void Instance::Connect(uint32_t port, void* data) {
  lilv_instance_connect_port(instance_, port, data);
}

const LV2_Descriptor* Instance::Descriptor() const {
  return lilv_instance_get_descriptor(instance_);
}

LV2_Handle Instance::Handle() const {
  return lilv_instance_get_handle(instance_);
}

}  // namespace lv2host
