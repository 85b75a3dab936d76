// Plug-in classes: their description, class identifiers, the registered class list and products.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace tessel::plugin {

class Processor;

// The 16-byte class identifier the host sees, in memory order.
using ClassID = std::array<uint8_t, 16>;

// What a plug-in class says about itself; the factory reports all of it but ID.
struct Info {
  // The class's identity text.
  std::string ID;
  // The identifier hosts store in their projects: a constant of the plug-in, never derived at
  // run time, so it must not change once released.
  ClassID CID{};
  std::string Name;
  std::string Version;
  // Empty leaves the factory's vendor to stand for the class.
  std::string Vendor;
  // The sub-categories, joined by '|' ("Fx|Mastering|Stereo").
  std::string Category;
};

// One offered class. Registered plug-ins live as long as the module.
class Plugin {
 public:
  virtual ~Plugin();
  // A new processor of this class, or null when none can be made.
  virtual std::unique_ptr<Processor> CreateProcessor() = 0;
  virtual Info GetInfo() const = 0;
};

inline constexpr Sentinel ErrEmptyPluginID{"plugin ID cannot be empty"};
inline constexpr Sentinel ErrZeroClassID{"plugin class ID cannot be zero"};

// ErrEmptyPluginID when Info.ID is empty, ErrZeroClassID when Info.CID is all zero (a plug-in
// that never set it), else success.
Error ValidateUID(const Info& info);

// Checks every plug-in and its class identifier and publishes the new class list, which replaces
// any earlier one. On failure nothing is published.
Error RegisterClasses(const std::vector<std::shared_ptr<Plugin>>& plugins);

// One registered class.
struct factoryClass {
  std::shared_ptr<Plugin> plugin;
  ClassID cid;
  std::string name;
  std::string version;
  std::string vendor;
  std::string subCategories;
};
using factoryClassList = std::vector<factoryClass>;

// The published class list in registration order, or null before any registration. Lists are
// never freed, so a pointer once loaded stays valid on any thread.
const factoryClassList* factoryClasses();

// The vendor record the factory reports.
struct FactoryInfo {
  std::string Vendor;
  std::string URL;
  std::string Email;
  bool operator==(const FactoryInfo&) const = default;
};

// The framework's defaults until a product replaces them. Written only during start-up.
const FactoryInfo& globalFactoryInfo();
void SetFactoryInfo(const FactoryInfo& info);

// What a module offers: its vendor record and classes. Name only prefixes error texts.
struct Product {
  std::string Name;
  FactoryInfo Factory;
  std::vector<std::shared_ptr<Plugin>> Classes;
};

// A product without classes changes nothing; otherwise a non-empty vendor record replaces
// globalFactoryInfo as a whole and the classes are registered ("<Name>: <error>" on failure).
Error Register(const Product& product);

// Register for module start-up, where a failure means a faulty build. It never throws: a
// failure (or an exception while describing or registering the product) is written to standard
// error and marks start-up as failed, so that the exports refuse to load the module instead of
// taking the host process down. Returns true on success.
bool MustRegister(const Product& product) noexcept;
bool MustRegister(const std::function<Product()>& describe) noexcept;

// True once a MustRegister has failed: ModuleEntry returns false, GetPluginFactory null.
bool StartupFailed();

}  // namespace tessel::plugin
