// The stub backend: events from a queue, operations recorded.
#include "native/stub.h"

#include <algorithm>
#include <cstring>

#include "native/detail/backend.h"

namespace tessel::native {

namespace {

// Acts as a window backend by recording requests in a StubState and replaying events that the test
// queued there. Each window, popups included, has its own state, and the owner's state holds the
// shared_ptrs to its open popups. Pumping the owner delivers a due paste first, then the popups'
// events, then its own. Handlers run inside pump and may open or close windows, so the loops work
// on copies and look at Closed() after each delivery.
class stubWindow final : public backend {
 public:
  stubWindow(Window* w, std::shared_ptr<StubState> s, stubWindow* owner)
      : w_(w), s_(std::move(s)), owner_(owner) {}

  std::shared_ptr<StubState> state() const { return s_; }

  Error alert(std::string_view, std::string_view) override { return ErrUnsupported; }
  bool alive() override { return s_->alive && !s_->closed; }
  Color8 allocColor(Color8 c) override { return c; }
  double backingScale() override { return 1.0; }
  void cancelMenu() override {}
  bool capture() override {
    // A refused capture also clears a capture recorded earlier.
    s_->captured = s_->captureResult;
    return s_->captureResult;
  }
  void close() override {
    // Iterates over a copy, because a popup's close() erases its entry from this same list.
    auto open = s_->popups;
    for (auto& p : open) {
      if (!p->Closed()) p->Close();
    }
    s_->popups.clear();
    s_->closed = true;
    if (owner_) {
      auto& list = owner_->s_->popups;
      list.erase(std::remove_if(
                     list.begin(), list.end(),
                     [this](const std::shared_ptr<Window>& p) { return p->backendImpl() == this; }),
                 list.end());
      owner_ = nullptr;
    }
  }
  void focus() override { s_->focusRequests++; }
  Modifiers modifiers(uint32_t* raw) override {
    if (raw) *raw = 0;
    return 0;
  }
  uintptr_t native() override { return 0; }
  Result<std::shared_ptr<Window>> openPopup(Window& owner, const PopupOptions& opts) override {
    if (!alive()) return {nullptr, ErrParentGone};
    // Recorded before popupError is looked at, so refused requests appear here too, while popups
    // gets only those that opened.
    s_->popupOptions.push_back(opts);
    if (s_->popupError) return {nullptr, s_->popupError};
    auto pw = std::make_shared<Window>(opts.Handler, owner.weak_from_this());
    auto ps = std::make_shared<StubState>();
    ps->size = opts.Size;
    ps->input = 1;
    pw->setBackend(std::make_unique<stubWindow>(pw.get(), ps, this));
    s_->popups.push_back(pw);
    return {pw, {}};
  }
  Error present(const Image& img, Rect r) override {
    if (!alive()) return ErrParentGone;
    if (img.Pix == nullptr || img.Width <= 0 || img.Height <= 0 || img.Stride < img.Width * 4) {
      return pixfmt::ErrSource;
    }
    s_->presents++;
    s_->lastRect = r;
    // The whole image is stored whatever r says, with row padding dropped: at width 3 and stride
    // 16, 12 bytes are copied per row and rows start at 0, 12 and 24.
    s_->lastFrame.resize(size_t(img.Width) * size_t(img.Height) * 4);
    for (int32_t y = 0; y < img.Height; y++) {
      std::memcpy(&s_->lastFrame[size_t(y) * size_t(img.Width) * 4],
                  img.Pix + size_t(y) * size_t(img.Stride), size_t(img.Width) * 4);
    }
    return {};
  }
  int pump(int limit) override {
    if (owner_) return 0;  // a popup's events arrive through its owner
    int count = 0;
    if (pendingPaste_ && s_->clipboardAnswer) {
      // Flag and answer are cleared before delivery, so a handler that asks again starts a new
      // request for a later pump. Two requests before one pump give a single paste, as the flag
      // does not count.
      pendingPaste_ = false;
      Event ev;
      ev.Kind = EventPaste;
      ev.Text = *s_->clipboardAnswer;
      ev.Ok = true;
      s_->clipboardAnswer.reset();
      deliver(*this, ev);
      count++;
      if (w_->Closed()) return count;
    }
    // The copy keeps the popups alive during the loop; one opened by a handler waits for the next
    // pump. All queues share limit: with limit 5 and no paste due, 3 popup events leave room for 2
    // of the window's own.
    auto popups = s_->popups;  // popups queue on their own states
    for (auto& p : popups) {
      auto* pb = static_cast<stubWindow*>(p->backendImpl());
      while (count < limit && !pb->s_->queued.empty() && !p->Closed()) {
        Event ev = pb->s_->queued.front();
        pb->s_->queued.pop_front();
        count++;
        deliver(*pb, ev);
        if (w_->Closed()) return count;
      }
    }
    while (count < limit && !s_->queued.empty()) {
      Event ev = s_->queued.front();
      s_->queued.pop_front();
      count++;
      deliver(*this, ev);
      if (w_->Closed()) return count;
    }
    return count;
  }
  void releaseCapture() override { s_->captured = false; }
  void requestClipboardText() override {
    s_->clipboardRequests++;
    // With alive cleared there is no wait for a pump: the handler gets an empty paste with Ok
    // false during this call.
    if (!alive()) {
      Event ev;
      ev.Kind = EventPaste;
      deliver(*this, ev);
      return;
    }
    pendingPaste_ = true;
  }
  Error resize(Size size) override {
    if (!alive()) return ErrParentGone;
    s_->size = size;
    return {};
  }
  Error setClipboardText(std::string_view text) override {
    // A window that is not alive gets the same error as bad text. Exactly 65536 bytes are still
    // accepted.
    if (!alive() || text.empty() || text.size() > MaxClipboardBytes) return ErrClipboardText;
    s_->clipboard.assign(text);
    return {};
  }
  void setCursor(Cursor) override {}
  void setInput(InputMask mask) override { s_->input = mask; }
  Size size() override { return s_->size; }

 private:
  static void deliver(stubWindow& to, const Event& ev) {
    // Holds the Window while its handler runs, in case the handler drops the last other reference.
    std::shared_ptr<Window> keep = to.w_->weak_from_this().lock();
    to.w_->dispatch(ev);
  }

  Window* w_;
  std::shared_ptr<StubState> s_;
  stubWindow* owner_;
  bool pendingPaste_ = false;
};

}  // namespace

std::shared_ptr<Window> OpenStub(Options options, std::shared_ptr<StubState> state) {
  auto w = std::make_shared<Window>(options.Handler, std::weak_ptr<Window>());
  // Overwrites whatever size and input the test had set. Both are written before state is moved
  // into the backend.
  state->size = options.Size;
  state->input = options.Input;
  w->setBackend(std::make_unique<stubWindow>(w.get(), std::move(state), nullptr));
  return w;
}

std::shared_ptr<StubState> StubStateOf(Window& w) {
  // The cast gives null for a different backend or none.
  auto* b = dynamic_cast<stubWindow*>(w.backendImpl());
  return b ? b->state() : nullptr;
}

}  // namespace tessel::native
