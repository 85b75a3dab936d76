// Class identifiers, registration of the class list and of products, the factory's vendor record.
#include "framework/plugin.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "base/format.h"
#include "base/panic.h"

namespace tessel::plugin {

namespace {

// Constant-initialised, so registration from a static initialiser of any other translation unit
// finds them ready whatever the initialisation order.
std::atomic<const factoryClassList*> publishedClasses{nullptr};
std::atomic<bool> startupFailed{false};

// Lists replaced by a later registration stay reachable here: a reader on another thread may
// still hold one, and process-wide data is never freed.
void retire(const factoryClassList* list) {
  static std::mutex mu;
  static auto* retired = new std::vector<const factoryClassList*>();
  std::lock_guard<std::mutex> lock(mu);
  retired->push_back(list);
}

FactoryInfo& factoryInfoRecord() {
  // Made on first use and never destroyed, so no static destructor can race a late host call.
  static auto* info =
      new FactoryInfo{"Tessel", "https://orrinproject.org/tessel", "tessel@orrinproject.org"};
  return *info;
}

void writeStderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

Plugin::~Plugin() = default;

Error ValidateUID(const Info& info) {
  if (info.ID.empty()) return Error(ErrEmptyPluginID);
  if (info.CID == ClassID{}) return Error(ErrZeroClassID);
  return {};
}

Error RegisterClasses(const std::vector<std::shared_ptr<Plugin>>& plugins) {
  if (plugins.empty()) return Errorf("register classes: at least one plugin is required");
  auto list = std::make_unique<factoryClassList>();
  list->reserve(plugins.size());
  for (size_t i = 0; i < plugins.size(); ++i) {
    const int index = static_cast<int>(i);
    if (!plugins[i]) return Errorf("register class %d: plugin is nil", index);
    Info info = plugins[i]->GetInfo();
    if (Error err = ValidateUID(info)) return Errorf("register class %d: %w", index, err);
    for (const factoryClass& earlier : *list) {
      if (earlier.cid == info.CID) {
        return Errorf("register class %d: duplicate class ID for %q", index, info.ID);
      }
    }
    list->push_back(factoryClass{plugins[i], info.CID, std::move(info.Name),
                                 std::move(info.Version), std::move(info.Vendor),
                                 std::move(info.Category)});
  }
  const factoryClassList* old =
      publishedClasses.exchange(list.release(), std::memory_order_acq_rel);
  if (old) retire(old);
  return {};
}

const factoryClassList* factoryClasses() {
  return publishedClasses.load(std::memory_order_acquire);
}

const FactoryInfo& globalFactoryInfo() {
  return factoryInfoRecord();
}

void SetFactoryInfo(const FactoryInfo& info) {
  factoryInfoRecord() = info;
}

Error Register(const Product& product) {
  if (product.Classes.empty()) return {};
  if (product.Factory != FactoryInfo{}) SetFactoryInfo(product.Factory);
  if (Error err = RegisterClasses(product.Classes)) return Errorf("%s: %w", product.Name, err);
  return {};
}

bool MustRegister(const Product& product) noexcept {
  return MustRegister([&product] { return product; });
}

bool MustRegister(const std::function<Product()>& describe) noexcept {
  try {
    if (Error err = Register(describe())) {
      writeStderr(Sprintf("tessel: %v\n", err));
      startupFailed.store(true, std::memory_order_release);
      return false;
    }
    return true;
  } catch (...) {
    LogPanic("MustRegister", CurrentExceptionText());
    startupFailed.store(true, std::memory_order_release);
    return false;
  }
}

bool StartupFailed() {
  return startupFailed.load(std::memory_order_acquire);
}

}  // namespace tessel::plugin
