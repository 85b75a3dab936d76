// LiveTable: live objects of the UI thread's host calls under handles that are never 0 and never
// reused, so a host's call with a handle it has given up finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace tessel {

// The lock is held only for the look-up itself, never across a call into the object or the
// host, so the calls may nest (a frame answering resizeView with onSize, a tick stopping its own
// timer, a host cleaning a UI up from inside its write function). A look-up gives a share of the
// object, which keeps it alive to the end of the call even when the handle is deleted meanwhile.
template <class T>
class LiveTable {
 public:
  uint64_t Add(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mu_);
    const uint64_t handle = next_++;
    objects_.emplace(handle, std::move(object));
    return handle;
  }
  // The object under handle, or null.
  std::shared_ptr<T> Get(uint64_t handle) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
  }
  // Deletes the handle and gives its object (null for none).
  std::shared_ptr<T> Take(uint64_t handle) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  std::mutex mu_;
  std::unordered_map<uint64_t, std::shared_ptr<T>> objects_;
  uint64_t next_ = 1;
};

}  // namespace tessel
