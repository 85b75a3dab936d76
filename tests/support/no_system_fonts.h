// A scope in which the system-font search finds nothing: HOME, XDG_DATA_HOME and XDG_DATA_DIRS
// point at a folder that does not exist, and are restored at the end.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class NoSystemFonts {
 public:
  NoSystemFonts() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      setenv(name, "/nonexistent", 1);
    }
  }
  ~NoSystemFonts() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  NoSystemFonts(const NoSystemFonts&) = delete;
  NoSystemFonts& operator=(const NoSystemFonts&) = delete;

 private:
  static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace testsupport
