// The X11 backend's CLIPBOARD: serving our text to other clients, and asking the owner for its
// text with a fallback from UTF8_STRING to STRING.
#include <cstring>

#include "base/utf8.h"
#include "native/detail/x11.h"

namespace tessel::native {

// Claims the selection first and stores the text last, so a call that fails leaves copied_ as it
// was. Empty text is refused because supplyClipboard takes an empty copied_ to mean that there is
// nothing to offer.
Error x11Window::setClipboardText(std::string_view text) {
  if (passive_) return ErrUnsupported;
  if (d_->broken()) {
    dead_ = true;
    return ErrConnectionLost;
  }
  if (dead_ || text.empty() || text.size() > MaxClipboardBytes) return ErrClipboardText;
  xcb_connection_t* c = d_->conn;
  xcb_set_selection_owner(c, id_, d_->atoms.clipboard, XCB_CURRENT_TIME);
  xStatus st;
  // SetSelectionOwner has no reply, so the owner is read back to learn whether the claim took
  // effect. A clipboard atom of 0 means that interning failed.
  auto r = xReply(c, xcb_get_selection_owner_reply, xcb_get_selection_owner(c, d_->atoms.clipboard),
                  &st);
  if (st.lost) return ErrConnectionLost;
  if (!r || r->owner != id_ || d_->atoms.clipboard == 0) return ErrClipboardOwner;
  copied_.assign(text);
  return {};
}

// Every request gets a SelectionNotify. Its property starts as None, which means refusal, and is
// set only in the branches that wrote data, so an unknown target or a cleared clipboard still gets
// an answer.
void x11Window::supplyClipboard(const xcb_selection_request_event_t* e) {
  xcb_connection_t* c = d_->conn;
  const x11Atoms& a = d_->atoms;
  // A requestor following the old convention names no property; the target atom then serves as the
  // property name.
  const xcb_atom_t property = e->property != XCB_NONE ? e->property : e->target;
  xcb_selection_notify_event_t reply;
  std::memset(&reply, 0, sizeof reply);
  reply.response_type = XCB_SELECTION_NOTIFY;
  reply.time = e->time;
  reply.requestor = e->requestor;
  reply.selection = e->selection;
  reply.target = e->target;
  reply.property = XCB_NONE;
  if (!copied_.empty() && a.clipboard != 0 && e->selection == a.clipboard && e->target != 0) {
    if (e->target == a.targets) {
      const xcb_atom_t list[] = {a.targets, a.utf8, XCB_ATOM_STRING};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, e->requestor, property, XCB_ATOM_ATOM, 32, 3,
                          list);
      reply.property = property;
    } else if (e->target == a.utf8) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, e->requestor, property, a.utf8, 8,
                          uint32_t(copied_.size()), copied_.data());
      reply.property = property;
    } else if (e->target == XCB_ATOM_STRING) {
      // STRING is Latin-1 by convention, so the UTF-8 text must be converted for this target.
      std::string latin = utf8::ToLatin1(copied_);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, e->requestor, property, XCB_ATOM_STRING, 8,
                          uint32_t(latin.size()), latin.data());
      reply.property = property;
    }
  }
  // Sent after the property is written. The server handles one connection's requests in order, so
  // the data is in place when the requestor hears of it.
  xcb_send_event(c, 0, e->requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&reply));
  xcb_flush(c);
}

void x11Window::failPaste() {
  Event ev;
  ev.Kind = EventPaste;
  ev.Ok = false;
  deliver(ev);
}

// The text arrives later, as an EventPaste from receiveClipboard. A failure before the question is
// sent delivers the failed event from within this call, so the handler can run before it returns.
// Passive mode delivers nothing.
void x11Window::requestClipboardText() {
  if (passive_) return;
  if (d_->broken()) dead_ = true;
  if (dead_) {
    failPaste();
    return;
  }
  xcb_connection_t* c = d_->conn;
  // A new request replaces a pending one. The old requestor id is forgotten, so a late answer to
  // it matches no window in handle and is dropped.
  if (pasteRequestor_ != 0) xcb_destroy_window(c, pasteRequestor_);
  pasteRequestor_ = 0;
  pasteTarget_ = 0;
  xcb_window_t req = xcb_generate_id(c);
  const uint32_t values[] = {0, 0};
  xStatus st =
      xCheck(c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, req, id_, 0, 0, 1, 1, 0,
                                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL, values));
  if (st.failed()) {
    failPaste();
    return;
  }
  pasteRequestor_ = req;
  pasteTarget_ = d_->atoms.utf8;
  xcb_convert_selection(c, req, d_->atoms.clipboard, d_->atoms.utf8, d_->atoms.paste,
                        XCB_CURRENT_TIME);
  xcb_flush(c);
}

void x11Window::receiveClipboard(const xcb_selection_notify_event_t* e) {
  xcb_connection_t* c = d_->conn;
  const x11Atoms& a = d_->atoms;
  // Drops answers that belong to no pending paste or to a target no longer being asked for.
  if (pasteTarget_ == 0 || e->selection != a.clipboard || e->target != pasteTarget_) return;
  // The owner has no UTF8_STRING, so STRING is tried once on the same requestor. pasteTarget_ then
  // differs from utf8, so a second refusal falls through and ends the paste.
  if (e->property == XCB_NONE && pasteTarget_ == a.utf8) {
    pasteTarget_ = XCB_ATOM_STRING;
    xcb_convert_selection(c, pasteRequestor_, a.clipboard, XCB_ATOM_STRING, a.paste,
                          XCB_CURRENT_TIME);
    xcb_flush(c);
    return;
  }
  Event ev;
  ev.Kind = EventPaste;
  if (e->property != XCB_NONE && e->property == a.paste) {
    xStatus st;
    // GetProperty counts its length in four-byte units, hence the division. The 1 asks the server
    // to delete the property once it has been read to the end.
    auto r = xReply(c, xcb_get_property_reply,
                    xcb_get_property(c, 1, pasteRequestor_, a.paste, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                     MaxClipboardBytes / 4),
                    &st);
    // bytes_after is nonzero when the text exceeds the limit, and such text is refused rather than
    // cut. An incremental transfer has the type INCR and fails the type test.
    if (r && r->type == pasteTarget_ && r->format == 8 && r->bytes_after == 0) {
      const char* bytes = static_cast<const char*>(xcb_get_property_value(r.get()));
      std::string_view raw(bytes, size_t(xcb_get_property_value_length(r.get())));
      ev.Text = pasteTarget_ == XCB_ATOM_STRING ? utf8::FromLatin1(raw) : std::string(raw);
      ev.Ok = true;
    }
  }
  // The paste state is cleared before delivery because the handler may ask for the clipboard
  // again; clearing afterwards would wipe out that new request.
  xcb_destroy_window(c, pasteRequestor_);
  xcb_flush(c);
  pasteRequestor_ = 0;
  pasteTarget_ = 0;
  deliver(ev);
}

}  // namespace tessel::native
