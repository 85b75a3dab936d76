// Class identifiers, registration of the class list and of products, the factory's vendor record.
#include "framework/plugin.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>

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

ClassID generateDeterministicUID(const Info& info) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(info.ID.data(), info.ID.size(), digest, &size, EVP_md5(), nullptr) != 1 ||
      size != 16) {
    throw std::runtime_error("plugin: MD5 digest unavailable");
  }
  ClassID id;
  for (size_t i = 0; i < id.size(); ++i) id[i] = digest[i];
  id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40);
  id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);
  return id;
}

Error ValidateUID(const Info& info) {
  if (info.ID.empty()) return Error(ErrEmptyPluginID);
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
    ClassID cid = generateDeterministicUID(info);
    for (const factoryClass& earlier : *list) {
      if (earlier.cid == cid) {
        return Errorf("register class %d: duplicate class ID for %q", index, info.ID);
      }
    }
    list->push_back(factoryClass{plugins[i], cid, std::move(info.Name)});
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
