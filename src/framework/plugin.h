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

// What a plug-in class says about itself. Only ID (via the class identifier) and Name reach the
// host, since the factory answers IPluginFactory only.
struct Info {
  std::string ID;
  std::string Name;
  std::string Version;
  std::string Vendor;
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

// MD5 of Info.ID with the version-4 and variant bits set. Throws std::runtime_error only when
// libcrypto cannot compute an MD5 digest at all.
ClassID generateDeterministicUID(const Info& info);

// ErrEmptyPluginID when Info.ID is empty, else success.
Error ValidateUID(const Info& info);

// Checks every plug-in, derives the class identifiers and publishes the new class list, which
// replaces any earlier one. On failure nothing is published.
Error RegisterClasses(const std::vector<std::shared_ptr<Plugin>>& plugins);

// One registered class.
struct factoryClass {
  std::shared_ptr<Plugin> plugin;
  ClassID cid;
  std::string name;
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
