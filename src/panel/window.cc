// The panel window over the native child window: event mapping and queue, frames, menus.
#include "panel/window.h"

#include <cmath>

#include "base/check.h"

namespace tessel::panel {

namespace native = tessel::native;

// State of one popup menu, owned by menu_ while it is open. CloseMenu moves it to retired_ rather
// than freeing it, and Next frees it after a pump, because the close may come from the popup's own
// handler. The popup pointer is null until OpenPopup succeeds.
struct Window::openMenu {
  uint64_t serial;
  menuModel model;
  std::shared_ptr<native::Window> popup;
  std::vector<uint8_t> frame;
};

Window::Window() = default;

Window::~Window() {
  // The native handler holds a plain pointer to this object, so the native window is closed before
  // the members go.
  Close();
}

Result<std::unique_ptr<Window>> Window::openWith(
    const std::function<tessel::Result<std::shared_ptr<native::Window>>(native::Options)>& open,
    native::Size size, std::string_view name) {
  TESSEL_CHECK_UI_THREAD("panel::Window::openWith");
  std::unique_ptr<Window> w(new Window);
  native::Options o;
  o.Size = {size.Width, size.Height};
  o.Title = std::string(name);
  o.Input = 0;
  o.X11Passive = false;
  o.Background = faceColor;
  // The native window belongs to this panel window and is closed before it goes, so the
  // handler never outlives it.
  Window* self = w.get();
  // Installed before native_ is set, so an event delivered while the window is still opening only
  // goes into the queue.
  o.Handler = [self](native::Window&, native::Event ev) { return self->handle(ev); };
  auto r = open(std::move(o));
  // On either early return w is destroyed; its Close finds native_ null and has nothing native to
  // close.
  if (r.err) return {nullptr, r.err};
  if (!r.value) return {nullptr, ErrNoWindow};
  w->native_ = std::move(r.value);
  w->width_ = size.Width;
  w->height_ = size.Height;
  return {std::move(w), {}};
}

Result<std::unique_ptr<Window>> OpenX11(uintptr_t parent, native::Size size,
                                        std::string_view name) {
  return Window::openWith(
      [parent](native::Options o) {
        return native::Open(tessel::PlatformX11, parent, std::move(o));
      },
      size, name);
}

namespace {
int32_t truncated(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
}  // namespace

// Translates a native event and queues it for Next; it never calls the panel's own code. False
// tells the native layer that the event was not taken, and then nothing is queued.
bool Window::handle(const native::Event& n) {
  Event ev;
  ev.Kind = Idle;
  ev.X = truncated(n.X);
  ev.Y = truncated(n.Y);
  ev.Mods = n.Mods;
  switch (n.Kind) {
    case native::EventPaint:
      ev = Event{};
      ev.Kind = Repaint;
      break;
    case native::EventButtonDown:
    case native::EventButtonUp:
      ev.Kind = n.Kind == native::EventButtonDown ? Press : Release;
      ev.Button = n.Button;
      // A menu opened by this button's press, released here before the popup took the pointer.
      if (ev.Kind == Release && menu_ && menu_->model.held() == ev.Button) {
        // The popup will not see this release. Left set, held_ would make the model take the end
        // of the next click for the opener's release.
        menu_->model.holdButton(ButtonNone);
      }
      break;
    case native::EventMove:
      ev.Kind = Motion;
      break;
    case native::EventEnter:
    case native::EventLeave:
      ev.Kind = n.Kind == native::EventEnter ? Enter : Leave;
      break;
    case native::EventWheel:
      ev.Kind = Wheel;
      ev.WheelX = n.WheelX;
      ev.WheelY = n.WheelY;
      break;
    case native::EventKeyDown:
    case native::EventKeyUp: {
      // Key releases are reported only after WatchPhysicalKeys, and so are keycodes.
      if (n.Kind == native::EventKeyUp && !physicalKeys_) return false;
      Event key;
      key.Kind = n.Kind == native::EventKeyDown ? KeyPress : KeyRelease;
      key.Key = n.Key;
      key.KeyRune = n.KeyRune;
      key.Keypad = n.Keypad;
      key.Mods = n.Mods;
      if (physicalKeys_) key.Keycode = n.X11Keycode();
      ev = std::move(key);
      break;
    }
    case native::EventFocusIn:
      ev.Kind = FocusGained;
      break;
    case native::EventFocusOut:
      ev.Kind = FocusLost;
      break;
    case native::EventDestroyed:
      ev.Kind = Closed;
      break;
    case native::EventPaste:
      ev.Kind = PasteText;
      ev.Text = n.Text;
      // Separates a paste that failed from one that delivered empty text.
      ev.HasText = n.Ok;
      break;
    default:
      return false;
  }
  queue_.push_back(std::move(ev));
  return true;
}

// Hands out one event a call, and pumps the native layer only when the queue is empty. False means
// that the window is closed or the pump returned 0; an Idle event with true means that the pump
// ran but queued nothing for the panel.
std::pair<Event, bool> Window::Next() {
  TESSEL_CHECK_UI_THREAD("panel::Window::Next");
  pressed_ = ButtonNone;
  if (queue_.empty()) {
    if (!open() || native_->Closed()) return {Event{}, false};
    const int pumped = native_->Pump(1);
    // The pump has returned, so no popup handler called from it is still running and the closed
    // menus can be freed.
    retired_.clear();
    if (pumped == 0) return {Event{}, false};
    if (queue_.empty()) {
      Event idle;
      idle.Kind = Idle;
      return {idle, true};
    }
  }
  Event ev = std::move(queue_.front());
  queue_.pop_front();
  // Remembered until the next call to Next, so that an OpenMenu made in answer to this press knows
  // which button is still down.
  pressed_ = ev.Kind == Press ? ev.Button : ButtonNone;
  return {std::move(ev), true};
}

void Window::Draw(std::span<const uint8_t> pixels) {
  TESSEL_CHECK_UI_THREAD("panel::Window::Draw");
  if (!open() || width_ <= 0 || height_ <= 0) return;
  // The buffer must hold width_ x height_ pixels of 4 bytes; a shorter one draws nothing, and
  // extra bytes are ignored.
  if (pixels.size() < static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4) return;
  const native::Image img{pixels.data(), width_, height_, width_ * 4};
  (void)native_->PresentRect(img, native::Bounds(img));
}

bool Window::Resize(native::Size size) {
  TESSEL_CHECK_UI_THREAD("panel::Window::Resize");
  if (!open()) return false;
  // A true value here is an error. The stored size changes only on success, so Draw goes on
  // expecting buffers of the old size after a failure.
  if (native_->Resize({size.Width, size.Height})) return false;
  width_ = size.Width;
  height_ = size.Height;
  return true;
}

void Window::Close() {
  TESSEL_CHECK_UI_THREAD("panel::Window::Close");
  CloseMenu();
  if (native_ && !nativeClosed_) {
    // Set before the native call, so a second or nested Close does not close the window again.
    nativeClosed_ = true;
    native_->Close();
  }
  // Cleared last, which also drops events queued while closing: after its own Close the panel gets
  // no Closed event.
  queue_.clear();
}

void Window::WatchInput() {
  TESSEL_CHECK_UI_THREAD("panel::Window::WatchInput");
  if (open()) native_->SetInput(3);
}

void Window::Focus() {
  TESSEL_CHECK_UI_THREAD("panel::Window::Focus");
  if (open()) native_->Focus();
}

bool Window::Capture() {
  TESSEL_CHECK_UI_THREAD("panel::Window::Capture");
  return open() && native_->Capture();
}

void Window::EndCapture() {
  TESSEL_CHECK_UI_THREAD("panel::Window::EndCapture");
  if (open()) native_->ReleaseCapture();
}

bool Window::CopyToClipboard(std::string_view text) {
  TESSEL_CHECK_UI_THREAD("panel::Window::CopyToClipboard");
  // SetClipboardText returns an error value, so the negation makes true mean success.
  return open() && !native_->SetClipboardText(text);
}

// The text is not returned here; it arrives later from Next as a PasteText event.
void Window::RequestPaste() {
  TESSEL_CHECK_UI_THREAD("panel::Window::RequestPaste");
  if (open()) native_->RequestClipboardText();
}

bool Window::Alive() {
  TESSEL_CHECK_UI_THREAD("panel::Window::Alive");
  return open() && native_->Alive();
}

uintptr_t Window::NativeWindow() {
  TESSEL_CHECK_UI_THREAD("panel::Window::NativeWindow");
  return open() ? native_->Native() : 0;
}

bool Window::WatchPhysicalKeys() {
  TESSEL_CHECK_UI_THREAD("panel::Window::WatchPhysicalKeys");
  if (!open()) return false;
  physicalKeys_ = true;
  return true;
}

void Window::OpenMenu(std::string_view name, int width, int selected, std::span<const uint8_t> rgb,
                      std::span<const std::string> items, int separator, std::optional<Point> at) {
  TESSEL_CHECK_UI_THREAD("panel::Window::OpenMenu");
  // Checked before CloseMenu, so a refused request leaves a menu that is already open as it was.
  if (!menuModel::Valid(items.size(), width, rgb.size())) return;
  std::vector<uint8_t> keys = menuModel::Accelerators(items);
  CloseMenu();
  if (!open()) return;
  // Each menu gets a new number, which its handler carries; menuHandle uses it to turn away late
  // events of an earlier popup.
  const uint64_t serial = ++menuSerial_;
  auto m = std::make_unique<openMenu>(
      openMenu{serial,
               menuModel(width, static_cast<int>(items.size()), selected, separator,
                         std::vector<uint8_t>(rgb.begin(), rgb.end()), std::move(keys)),
               nullptr,
               {}});
  // Opened from a press that Next has just returned, the menu starts in drag mode: that button's
  // release can choose an item directly.
  if (pressed_ == ButtonLeft || pressed_ == ButtonRight) m->model.holdButton(pressed_);
  native::PopupOptions o;
  o.At = at.value_or(Point{0, 0});
  o.AtPointer = !at;
  o.Size = {m->model.width(), m->model.height()};
  o.Title = std::string(name);
  o.Handler = [this, serial](native::Window&, native::Event ev) { return menuHandle(serial, ev); };
  auto r = native_->OpenPopup(o);
  // On failure m is dropped here and menu_ stays empty, as the previous menu was closed above.
  if (r.err || !r.value) return;
  m->popup = std::move(r.value);
  // menu_ is set only once the popup exists, so events that arrive during OpenPopup are turned
  // away by menuHandle.
  menu_ = std::move(m);
  drawMenu();
}

native::Window* Window::menuPopupForTesting() const {
  return menu_ ? menu_->popup.get() : nullptr;
}

void Window::CloseMenu() {
  TESSEL_CHECK_UI_THREAD("panel::Window::CloseMenu");
  if (!menu_) return;
  // menu_ is emptied before the popup closes, so events raised by that close find no menu, and a
  // nested CloseMenu returns at once.
  std::unique_ptr<openMenu> m = std::move(menu_);
  if (m->popup) m->popup->Close();
  retired_.push_back(std::move(m));
}

bool Window::menuHandle(uint64_t serial, const native::Event& ev) {
  if (!menu_ || menu_->serial != serial) return false;
  menuInput in;
  in.x = truncated(ev.X);
  in.y = truncated(ev.Y);
  in.button = ev.Button;
  switch (ev.Kind) {
    case native::EventButtonDown:
      in.kind = menuInput::Press;
      break;
    case native::EventButtonUp:
      in.kind = menuInput::Release;
      break;
    case native::EventMove:
      in.kind = menuInput::Motion;
      break;
    case native::EventKeyDown:
      in.kind = menuInput::KeyPress;
      in.key = ev.Key;
      in.rune = ev.KeyRune;
      in.keypad = ev.Keypad;
      break;
    default:
      // Other events of the current popup count as taken but do not reach the model.
      return true;
  }
  // The outcome is a copy, so it can still be read after CloseMenu has emptied menu_.
  const menuOutcome out = menu_->model.handle(in);
  if (out.close) {
    CloseMenu();
    // Only a real choice is queued; a menu dismissed without one closes without a MenuChosen
    // event.
    if (out.chosen >= 0) {
      Event chosen;
      chosen.Kind = MenuChosen;
      chosen.Item = out.chosen;
      queue_.push_back(std::move(chosen));
    }
  } else if (out.redraw) {
    drawMenu();
  }
  return true;
}

void Window::drawMenu() {
  if (!menu_ || !menu_->popup || menu_->popup->Closed()) return;
  // The frame buffer is kept with the menu and reused for each redraw. The image below only points
  // into it, so it has to stay unchanged until PresentRect returns.
  menu_->model.draw(menu_->frame);
  const native::Image img{menu_->frame.data(), menu_->model.width(), menu_->model.height(),
                          menu_->model.width() * 4};
  (void)menu_->popup->PresentRect(img, native::Bounds(img));
}

}  // namespace tessel::panel
