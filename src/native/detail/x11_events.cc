// The X11 backend's event pump: X events of the connection's windows become Event records,
// delivered to the handler of the window they belong to.
#include <cstdlib>

#include "native/detail/x11.h"

namespace tessel::native {

namespace {

constexpr uint8_t kResponseMask = 0x7F;  // without the SendEvent flag

// Serves the motion, button and crossing events, whose structs share these field names. X reports
// the state from just before the event, so Buttons on a press of button 1 does not yet include
// button 1.
template <class E>
Event pointerEvent(EventKind kind, const E* e) {
  Event ev;
  ev.Kind = kind;
  ev.X = e->event_x;
  ev.Y = e->event_y;
  ev.Buttons = x11Buttons(e->state);
  ev.Mods = x11Mods(e->state);
  ev.RawState = e->state;
  return ev;
}

// Buttons 4 to 7 never get here, because handle turns them into wheel events. An unknown button
// becomes ButtonNone, and RawButton still holds its number.
Button mapButton(uint32_t b) {
  switch (b) {
    case 1:
      return ButtonLeft;
    case 2:
      return ButtonMiddle;
    case 3:
      return ButtonRight;
    case 8:
      return ButtonBack;
    case 9:
      return ButtonForward;
    default:
      return ButtonNone;
  }
}

}  // namespace

void x11Window::deliver(const Event& ev) {
  // The handler may drop the last reference to its window, or close it.
  std::shared_ptr<Window> keep = w_->weak_from_this().lock();
  w_->dispatch(ev);
}

// Popups return 0 because they share the connection: the pump of the window that opened them takes
// their events too, and handle sorts them by window id. In passive mode the drain thread reads the
// events instead. The result counts events taken from the queue, including those that led to no
// Event.
int x11Window::pump(int limit) {
  if (popup_ || passive_) return 0;
  if (d_->broken()) {
    dead_ = true;
    return 0;
  }
  // Every event caused by earlier requests, ours or another client's, is queued after this.
  roundTrip();
  int count = 0;
  while (count < limit) {
    if (d_->conn == nullptr) break;
    xcbPtr<xcb_generic_event_t> ev(xcb_poll_for_event(d_->conn));
    if (!ev) break;
    count++;
    // Type 0 is an X error from an unchecked request. It counts towards the limit but is not
    // handled.
    if (ev->response_type != 0) handle(ev.get());
    // The handler may have closed this window, and close() disconnects and sets conn to null, so
    // there must be no further poll.
    if (w_->Closed() || d_->conn == nullptr) return count;
  }
  if (d_->broken()) dead_ = true;
  return count;
}

// Finds the window an event belongs to and turns the event into its Event.
void x11Window::handle(xcb_generic_event_t* gev) {
  x11Display& d = *d_;
  // Gives null for an id that is no longer registered, as when events are still queued for a
  // window that has been closed.
  auto find = [&d](xcb_window_t id) -> x11Window* {
    auto it = d.windows.find(id);
    return it == d.windows.end() ? nullptr : it->second;
  };
  // The top bit marks events sent with SendEvent. Masking it treats them like the server's own:
  // 0xA1 & 0x7F is 33, a ClientMessage.
  switch (gev->response_type & kResponseMask) {
    case XCB_MOTION_NOTIFY: {
      auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(gev);
      if (x11Window* t = find(e->event)) t->deliver(pointerEvent(EventMove, e));
      return;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      auto* e = reinterpret_cast<xcb_button_press_event_t*>(gev);
      x11Window* t = find(e->event);
      if (!t) return;
      const bool press = (gev->response_type & kResponseMask) == XCB_BUTTON_PRESS;
      Event ev = pointerEvent(press ? EventButtonDown : EventButtonUp, e);
      ev.RawButton = e->detail;
      ev.Clicks = 1;
      // X reports a wheel step as a press and a release of buttons 4 to 7. The release is dropped,
      // so one step makes one event: 4 is up (+1), 5 is down (-1).
      if (e->detail >= 4 && e->detail <= 7) {
        if (!press) return;
        ev.Kind = EventWheel;
        if (e->detail == 4) ev.WheelY = 1;
        if (e->detail == 5) ev.WheelY = -1;
        if (e->detail == 6) ev.WheelX = -1;
        if (e->detail == 7) ev.WheelX = 1;
      } else {
        ev.Button = mapButton(e->detail);
      }
      t->deliver(ev);
      return;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
      auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(gev);
      x11Window* t = find(e->event);
      if (!t) return;
      const bool enter = (gev->response_type & kResponseMask) == XCB_ENTER_NOTIFY;
      t->deliver(pointerEvent(enter ? EventEnter : EventLeave, e));
      return;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      auto* e = reinterpret_cast<xcb_key_press_event_t*>(gev);
      x11Window* t = find(e->event);
      if (!t) return;
      Event ev;
      ev.Kind = (gev->response_type & kResponseMask) == XCB_KEY_PRESS ? EventKeyDown : EventKeyUp;
      uint32_t sym = d.keymap.lookup(e->detail, e->state);
      ev.Key = keysymKey(sym);
      ev.RawKey = sym;
      ev.x11Keycode = e->detail;
      ev.Mods = x11Mods(e->state);
      ev.RawState = e->state;
      ev.KeyRune = keysymRune(sym);
      ev.Keypad = isKeypad(sym);
      // With Control held there is no text to insert, but the character stays in KeyRune for
      // shortcuts: Control with 'c' gives Rune 0 and KeyRune 'c'.
      ev.Rune = (e->state & x11ControlMask) ? 0 : ev.KeyRune;
      t->deliver(ev);
      return;
    }
    case XCB_EXPOSE: {
      auto* e = reinterpret_cast<xcb_expose_event_t*>(gev);
      x11Window* t = find(e->window);
      // count says how many Expose events of the same series are still to come. The whole window
      // is repainted once, on the last.
      if (t && e->count == 0) t->onExpose();
      return;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      auto* e = reinterpret_cast<xcb_focus_in_event_t*>(gev);
      x11Window* t = find(e->event);
      // Skips focus changes caused by keyboard grabs, and moves between this window and its own
      // children, where the focus stays inside.
      if (!t || e->mode != XCB_NOTIFY_MODE_NORMAL || e->detail == XCB_NOTIFY_DETAIL_INFERIOR) {
        return;
      }
      Event ev;
      if ((gev->response_type & kResponseMask) == XCB_FOCUS_IN) {
        // The Pointer detail means that the window has the focus only because the pointer is over
        // it. That does not count as gaining focus, nor does any FocusIn while input is off.
        if (t->input_ == 0 || e->detail == XCB_NOTIFY_DETAIL_POINTER) return;
        ev.Kind = EventFocusIn;
      } else {
        // Matches the rule for FocusIn: a window with input was never told of a pointer-only
        // focus, so it is not told of its loss either.
        if (e->detail == XCB_NOTIFY_DETAIL_POINTER && t->input_ != 0) return;
        ev.Kind = EventFocusOut;
      }
      t->deliver(ev);
      return;
    }
    case XCB_UNMAP_NOTIFY: {
      auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(gev);
      x11Window* t = find(e->event);
      // An unmapped window can no longer hold the focus, so this is reported as a loss of focus.
      // The id comparison leaves out reports about child windows.
      if (t && e->event == e->window && !t->popup_) {
        Event ev;
        ev.Kind = EventFocusOut;
        t->deliver(ev);
      }
      return;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(gev);
      x11Window* t = find(e->event);
      if (!t || e->event != e->window) return;
      // Marked dead and unregistered before delivery, so the handler already sees native() as 0,
      // and a close() from the handler sends no request for the vanished window.
      t->dead_ = true;
      d.windows.erase(e->window);
      Event ev;
      ev.Kind = EventDestroyed;
      t->deliver(ev);
      return;
    }
    case XCB_MAPPING_NOTIFY: {
      // This event names no window. The keymap belongs to the shared display, so one reload serves
      // the window and its popups; pointer mapping changes are ignored.
      auto* e = reinterpret_cast<xcb_mapping_notify_event_t*>(gev);
      // A failed reload keeps the old tables.
      if (e->request == XCB_MAPPING_MODIFIER || e->request == XCB_MAPPING_KEYBOARD) {
        (void)loadKeymap(d);
      }
      return;
    }
    case XCB_CLIENT_MESSAGE: {
      auto* e = reinterpret_cast<xcb_client_message_event_t*>(gev);
      if (x11Window* t = find(e->window)) t->onClientMessage(e);
      return;
    }
    case XCB_SELECTION_CLEAR: {
      auto* e = reinterpret_cast<xcb_selection_clear_event_t*>(gev);
      x11Window* t = find(e->owner);
      // Another client now owns the clipboard. With copied_ empty, supplyClipboard refuses any
      // request still on its way.
      if (t && e->selection == d.atoms.clipboard) t->copied_.clear();
      return;
    }
    case XCB_SELECTION_REQUEST: {
      auto* e = reinterpret_cast<xcb_selection_request_event_t*>(gev);
      if (x11Window* t = find(e->owner)) t->supplyClipboard(e);
      return;
    }
    case XCB_SELECTION_NOTIFY: {
      auto* e = reinterpret_cast<xcb_selection_notify_event_t*>(gev);
      // pasteRequestor_ is 0 in a window with no paste pending, so a requestor of 0 would match
      // the wrong window below.
      if (e->requestor == 0) return;
      // The requestor is a helper window that is not in d.windows, so the window that made it has
      // to be searched for. The return right after receiveClipboard matters: the handler may
      // change d.windows and invalidate the iterator.
      for (auto& [id, t] : d.windows) {
        if (t->pasteRequestor_ == e->requestor) {
          t->receiveClipboard(e);
          return;
        }
      }
      return;
    }
    default:
      return;
  }
}

void x11Window::onExpose() {
  // Puts the last good frame back at once, so the window has content even before the handler
  // answers EventPaint.
  if (frameOK_ && !dead_) (void)put(id_, 0, height_);
  Event ev;
  ev.Kind = EventPaint;
  deliver(ev);
}

void x11Window::onClientMessage(const xcb_client_message_event_t* e) {
  // embed is 0 when interning failed; without that test, a message of type 0 would pass for
  // XEMBED.
  if (e->type != d_->atoms.embed || e->format != 32 || d_->atoms.embed == 0) return;
  Event ev;
  // In an XEMBED message, word 0 is the time and word 1 is the message code. The embedder's window
  // in word 3 is what focus() later sends its request to.
  switch (e->data.data32[1]) {
    case 0:  // EMBEDDED_NOTIFY
      embedder_ = e->data.data32[3];
      return;
    case 2:  // WINDOW_DEACTIVATE
    case 5:  // FOCUS_OUT
      // An open popup's keyboard grab takes the focus from the embedder's window, and embedders
      // (GTK's socket: Ardour) pass that on as these messages. Like a FocusOut in Grab mode, that
      // is no focus change of this window: a menu would close the moment it opened.
      if (!popups_.empty()) return;
      ev.Kind = EventFocusOut;
      deliver(ev);
      return;
    case 4:  // FOCUS_IN
      // With input off the window does not take the focus, the same rule handle applies to
      // FocusIn.
      if (input_ == 0) return;
      ev.Kind = EventFocusIn;
      deliver(ev);
      return;
    default:
      return;
  }
}

}  // namespace tessel::native
