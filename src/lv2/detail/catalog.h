// What an LV2 module publishes at start-up: its entries (plug-ins or UIs) and one host-facing
// descriptor each, at the same indices, behind the module's one export.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace tessel::lv2 {

// Published once and never freed, so a descriptor a host holds stays valid while the module is
// loaded. Entry has a URI.
template <class Entry, class Descriptor>
class catalog {
 public:
  // Publishes the entries, each with the descriptor describe gives it, unless the list is empty,
  // refusal names a fault of an entry, a URI comes twice or a list was published before: then
  // "tessel: lv2: <kind>registration refused: <why>" goes to standard error and nothing is
  // published. [start-up]
  static bool publish(std::span<const Entry> entries, const char* kind,
                      const char* (*refusal)(const Entry&), Descriptor (*describe)(const Entry&)) {
    if (current().load(std::memory_order_acquire)) return refuse(kind, "a second registration");
    if (entries.empty()) return refuse(kind, "an empty list");
    auto c = std::make_unique<published>();
    for (const Entry& entry : entries) {
      if (const char* why = refusal(entry)) return refuse(kind, why);
      for (const Entry& earlier : c->entries) {
        if (std::strcmp(earlier.URI, entry.URI) == 0) return refuse(kind, "a URI twice");
      }
      c->entries.push_back(entry);
      c->descriptors.push_back(describe(entry));
    }
    current().store(c.release(), std::memory_order_release);
    return true;
  }
  // The entry of one of our descriptors, or null.
  static const Entry* entryOf(const Descriptor* descriptor) {
    const published* c = current().load(std::memory_order_acquire);
    if (!c || !descriptor) return nullptr;
    for (size_t i = 0; i < c->descriptors.size(); ++i) {
      if (&c->descriptors[i] == descriptor) return &c->entries[i];
    }
    return nullptr;
  }
  // The descriptor at index, or null past the last (or before publication).
  static const Descriptor* at(uint32_t index) {
    const published* c = current().load(std::memory_order_acquire);
    if (!c || index >= c->descriptors.size()) return nullptr;
    return &c->descriptors[index];
  }

 private:
  struct published {
    std::vector<Entry> entries;
    std::vector<Descriptor> descriptors;
  };
  static std::atomic<const published*>& current() {
    static std::atomic<const published*> c{nullptr};
    return c;
  }
  static bool refuse(const char* kind, const char* why) {
    std::fprintf(stderr, "tessel: lv2: %sregistration refused: %s\n", kind, why);
    std::fflush(stderr);
    return false;
  }
};

}  // namespace tessel::lv2
