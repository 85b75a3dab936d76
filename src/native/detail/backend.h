// The window-system interface behind Window: one implementation per backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "native/native.h"

namespace tessel::native {

// Operations a Window forwards to. Those the program never calls may report ErrUnsupported.
// The Window checks its closed flag before every call, so a backend never sees a closed handle.
class backend {
 public:
  virtual ~backend() = default;
  virtual Error alert(std::string_view title, std::string_view message) = 0;
  virtual bool alive() = 0;
  virtual Color8 allocColor(Color8 c) = 0;
  virtual double backingScale() = 0;
  virtual void cancelMenu() = 0;
  virtual bool capture() = 0;
  virtual void close() = 0;
  virtual void focus() = 0;
  virtual Modifiers modifiers(uint32_t* raw) = 0;
  virtual uintptr_t native() = 0;
  virtual Result<std::shared_ptr<Window>> openPopup(Window& owner, const PopupOptions& opts) = 0;
  virtual Error present(const Image& img, Rect r) = 0;
  virtual int pump(int limit) = 0;
  virtual void releaseCapture() = 0;
  virtual void requestClipboardText() = 0;
  virtual Error resize(Size size) = 0;
  virtual Error setClipboardText(std::string_view text) = 0;
  virtual void setCursor(Cursor c) = 0;
  virtual void setInput(InputMask mask) = 0;
  virtual Size size() = 0;
};

}  // namespace tessel::native
