// The Window handle: the closed check in front of every backend operation, and Open.
#include "base/check.h"
#include "native/detail/backend.h"
#include "native/detail/x11.h"
#include "native/detail/xcb_util.h"
#include "native/native.h"

namespace tessel::native {

namespace {
// X11 window sizes are 16-bit and never zero.
bool validSize(Size s) {
  // 65536 would wrap to 0 in a 16-bit field, so such a size is refused here, before a backend sees
  // it.
  return s.Width > 0 && s.Height > 0 && s.Width <= 65535 && s.Height <= 65535;
}
}  // namespace

Window::Window(native::Handler handler, std::weak_ptr<Window> owner)
    : handler_(std::move(handler)), owner_(std::move(owner)) {}

Window::~Window() {
  // By now no shared_ptr owns the window, so the weak_from_this lock inside Close yields null and
  // keep holds nothing.
  Close();
}

void Window::setBackend(std::unique_ptr<backend> b) {
  backend_ = std::move(b);
}

void Window::dispatch(const Event& ev) {
  // Close sets closed_ before it calls the backend, so events raised while closing are dropped
  // here. backend_ is not tested, so an event sent before setBackend still reaches the handler.
  if (closed_ || !handler_) return;
  handler_(*this, ev);
}

void Window::Close() {
  TESSEL_CHECK_UI_THREAD("native::Window::Close");
  if (closed_) return;
  // Set first so that a nested Close returns at once. backend_ itself stays in place until the
  // window is destroyed, so a handler can close the window while the backend's pump is still on
  // the stack.
  closed_ = true;
  if (backend_) {
    // Closing a popup drops its owner's reference, which may be the last one.
    std::shared_ptr<Window> keep = weak_from_this().lock();
    sigpipeGuard g;
    backend_->close();
  }
}

bool Window::Alive() {
  TESSEL_CHECK_UI_THREAD("native::Window::Alive");
  if (closed_ || !backend_) return false;
  sigpipeGuard g;
  return backend_->alive();
}

int Window::Pump(int limit) {
  TESSEL_CHECK_UI_THREAD("native::Window::Pump");
  if (closed_ || !backend_ || limit <= 0) return 0;
  sigpipeGuard g;
  // A handler may drop the last outside reference to this window while it runs.
  std::shared_ptr<Window> keep = weak_from_this().lock();
  // The result is computed before keep is released. If keep was the last reference, the window and
  // its backend are destroyed on return, so no member may be touched after this call.
  return backend_->pump(limit);
}

void Window::SetInput(InputMask mask) {
  TESSEL_CHECK_UI_THREAD("native::Window::SetInput");
  if (closed_ || !backend_) return;
  sigpipeGuard g;
  backend_->setInput(mask);
}

void Window::Focus() {
  TESSEL_CHECK_UI_THREAD("native::Window::Focus");
  if (closed_ || !backend_) return;
  sigpipeGuard g;
  backend_->focus();
}

bool Window::Capture() {
  TESSEL_CHECK_UI_THREAD("native::Window::Capture");
  if (closed_ || !backend_) return false;
  sigpipeGuard g;
  return backend_->capture();
}

void Window::ReleaseCapture() {
  TESSEL_CHECK_UI_THREAD("native::Window::ReleaseCapture");
  if (closed_ || !backend_) return;
  sigpipeGuard g;
  backend_->releaseCapture();
}

// Sends the whole image and discards the backend's error; PresentRect is the variant that returns
// it.
void Window::Present(const Image& img) {
  TESSEL_CHECK_UI_THREAD("native::Window::Present");
  if (closed_ || !backend_) return;
  sigpipeGuard g;
  (void)backend_->present(img, Bounds(img));
}

Error Window::PresentRect(const Image& img, Rect r) {
  TESSEL_CHECK_UI_THREAD("native::Window::PresentRect");
  if (closed_ || !backend_) return ErrClosed;
  sigpipeGuard g;
  return backend_->present(img, r);
}

Error Window::Resize(Size size) {
  TESSEL_CHECK_UI_THREAD("native::Window::Resize");
  if (closed_ || !backend_) return ErrClosed;
  if (!validSize(size)) return ErrInvalidSize;
  sigpipeGuard g;
  return backend_->resize(size);
}

Result<std::shared_ptr<Window>> Window::OpenPopup(const PopupOptions& options) {
  TESSEL_CHECK_UI_THREAD("native::Window::OpenPopup");
  if (closed_ || !backend_) return {nullptr, ErrClosed};
  if (!validSize(options.Size)) return {nullptr, ErrInvalidPopupSize};
  sigpipeGuard g;
  return backend_->openPopup(*this, options);
}

Error Window::SetClipboardText(std::string_view text) {
  TESSEL_CHECK_UI_THREAD("native::Window::SetClipboardText");
  if (closed_ || !backend_) return ErrClosed;
  sigpipeGuard g;
  return backend_->setClipboardText(text);
}

void Window::RequestClipboardText() {
  TESSEL_CHECK_UI_THREAD("native::Window::RequestClipboardText");
  if (closed_ || !backend_) return;
  sigpipeGuard g;
  backend_->requestClipboardText();
}

Size Window::GetSize() {
  TESSEL_CHECK_UI_THREAD("native::Window::GetSize");
  if (closed_ || !backend_) return {};
  return backend_->size();
}

uintptr_t Window::Native() {
  TESSEL_CHECK_UI_THREAD("native::Window::Native");
  if (closed_ || !backend_) return 0;
  return backend_->native();
}

Modifiers Window::GetModifiers(uint32_t* raw) {
  TESSEL_CHECK_UI_THREAD("native::Window::GetModifiers");
  // Cleared before the closed check, so the caller reads 0 rather than an old value when there is
  // no backend.
  if (raw) *raw = 0;
  if (closed_ || !backend_) return 0;
  sigpipeGuard g;
  return backend_->modifiers(raw);
}

void Window::SetCursor(Cursor c) {
  TESSEL_CHECK_UI_THREAD("native::Window::SetCursor");
  if (closed_ || !backend_) return;
  sigpipeGuard g;
  backend_->setCursor(c);
}

Result<std::shared_ptr<Window>> Open(std::string_view platform, uintptr_t parent, Options options) {
  TESSEL_CHECK_UI_THREAD("native::Open");
  // Parent and size are judged before the platform, so a bad size on an unknown platform gives
  // ErrInvalidParentOrSize, not ErrUnsupported.
  if (parent == 0 || !validSize(options.Size)) {
    return {nullptr, ErrInvalidParentOrSize};
  }
  // Must be owned by a shared_ptr, because Close and Pump take their own reference through
  // weak_from_this.
  auto w = std::make_shared<Window>(options.Handler, std::weak_ptr<Window>());
  if (platform != PlatformX11) return {nullptr, ErrUnsupported};
  sigpipeGuard g;
  // The window exists first because openX11 takes its address; until setBackend below, its
  // operations answer as if closed. On failure the return drops w, and its destructor's Close
  // finds no backend to close.
  auto b = openX11(w.get(), parent, options);
  if (b.err) return {nullptr, b.err};
  w->setBackend(std::move(b.value));
  return {w, {}};
}

}  // namespace tessel::native
