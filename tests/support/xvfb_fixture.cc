// The Xvfb server, the test's X clients and the fixtures built on them.
#include "xvfb_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace testx11 {

namespace {

// Runs a private Xvfb server and talks to it through xcb clients, so tests can play the host
// window, the user's input and the other side of the clipboard. A server starts first and yields
// its display name, then clients connect to that name and must go before the server does. Requests
// that change something end in a round trip, so their effect is in place when the call returns.
// Events collect in a queue per client, from which callers pick by predicate. The fixtures stack
// these steps, each SetUp running its base's first.
template <class T>
using Owned = std::unique_ptr<T, void (*)(void*)>;
// Wraps a malloc'ed xcb reply or event so that it is freed on every return path. A null pointer is
// fine: unique_ptr then never calls the deleter, so callers just test the result for a failed
// request.
template <class T>
Owned<T> own(T* p) {
  return Owned<T>(p, std::free);
}

std::string findInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The bound is inclusive so that the loop ends by stepping past the end. For "/a:/b" (size 5)
  // start goes 0, 3, then 6, which stops it.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

bool XvfbInstalled() {
  return !findInPath("Xvfb").empty();
}

bool InCI() {
  const char* ci = std::getenv("CI");
  // Only the exact text "true" counts; CI=1 reads as not in CI.
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

bool WaitUntil(const std::function<bool()>& step, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval) {
  // The steady clock keeps the timeout right when the wall clock is changed.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The step runs before the deadline is looked at, so it is tried at least once even with a
    // timeout of zero. A step that blocks is not interrupted.
    if (step()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
}

// ---- XvfbServer ----

std::unique_ptr<XvfbServer> XvfbServer::Start(const std::string& screen, std::string* error) {
  std::string xvfb = findInPath("Xvfb");
  if (xvfb.empty()) {
    *error = "Xvfb is not installed (scripts/setup installs the package xvfb)";
    return nullptr;
  }
  int fds[2];
  // Close-on-exec on both ends keeps the pipe out of other programs this process may start; the
  // child lifts it again for the one end Xvfb needs.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  std::string fdText = std::to_string(fds[1]);
  // Taken before the fork, so that the child can tell whether its parent is still the same
  // process.
  pid_t parentPid = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return nullptr;
  }
  if (pid == 0) {
    // The server goes with the test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come, so the child checks
    // for a new parent and leaves. Linux ties that signal to the thread that forked, so Start
    // belongs on a thread that outlives the server.
    if (getppid() != parentPid) _exit(127);
    // Xvfb must inherit the write end across execl under the number passed to -displayfd. The read
    // end still closes there.
    fcntl(fds[1], F_SETFD, 0);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    // With -noreset the server keeps its state when its last client disconnects, rather than
    // resetting.
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(),
          "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  // The parent must drop its copy of the write end; otherwise read would never see end of file
  // when Xvfb dies early, and the loop would sit out its full 20 seconds.
  close(fds[1]);
  std::unique_ptr<XvfbServer> s(new XvfbServer());
  // From here on the object owns the process, and its destructor ends and reaps it.
  s->pid_ = pid;
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // Recomputed on each pass, so that several partial reads share one 20 second limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) break;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, size_t(n));
    // The number may arrive in pieces; the newline marks it complete.
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    *error = "Xvfb did not report a display number (screen " + screen + ")";
    s->Stop();
    return nullptr;
  }
  s->display_ = ":" + number;
  return s;
}

XvfbServer::~XvfbServer() {
  Stop();
}

void XvfbServer::reap(int sig) {
  // Makes a second Stop, or the destructor after Kill, do nothing. It also keeps kill from getting
  // -1, which would signal every process this user may signal.
  if (pid_ <= 0) return;
  kill(pid_, sig);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // waitpid returns 0 only while the child still runs; its pid, or -1 on an error, ends the loop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // After 5 seconds of ignoring the signal the server is killed outright, and the wait may
      // then block because SIGKILL cannot be caught.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Once reaped, the pid may be reused by the system, so it must not be signalled again. Running()
  // also turns false through this.
  pid_ = -1;
}

void XvfbServer::Stop() {
  reap(SIGTERM);
}
void XvfbServer::Kill() {
  reap(SIGKILL);
}

// ---- Property ----

std::vector<uint32_t> Property::Values32() const {
  // Whole 32-bit values only: 10 bytes give 2 values and the last 2 bytes are dropped. They are
  // read in host byte order, as xcb delivers format 32 data.
  std::vector<uint32_t> v(bytes.size() / 4);
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

// ---- XClient ----

std::unique_ptr<XClient> XClient::Connect(const std::string& display, std::string* error) {
  int screenNum = 0;
  xcb_connection_t* c = xcb_connect(display.c_str(), &screenNum);
  // xcb_connect returns a connection object even on failure, and that object still has to be
  // released with xcb_disconnect.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    *error = "cannot connect to X display " + display;
    return nullptr;
  }
  std::unique_ptr<XClient> x(new XClient());
  x->conn_ = c;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps to the screen that the display name selects, 0 when it names none.
  for (int i = 0; i < screenNum && it.rem; i++) xcb_screen_next(&it);
  // Points into the setup data that the connection owns, so it is valid only until xcb_disconnect.
  x->screen_ = it.data;
  return x;
}

XClient::~XClient() {
  Drain();
  xcb_disconnect(conn_);
}

bool XClient::Broken() const {
  return xcb_connection_has_error(conn_) != 0;
}

void XClient::Sync() {
  // Any request with a reply would do. The server handles one client's requests in order, so this
  // answer proves the earlier ones are done. The reply itself is discarded.
  std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

xcb_atom_t XClient::Atom(const std::string& name) {
  // Each name costs one round trip at first and is answered from the map afterwards.
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  auto r = own(xcb_intern_atom_reply(
      conn_, xcb_intern_atom(conn_, 0, uint16_t(name.size()), name.c_str()), nullptr));
  xcb_atom_t a = r ? r->atom : 0;
  atoms_[name] = a;
  return a;
}

xcb_window_t XClient::CreateWindow(xcb_window_t parent, int x, int y, int width, int height,
                                   uint32_t eventMask, uint32_t background) {
  // The client picks the id itself, so a valid-looking id comes back even if the server refuses
  // the window.
  xcb_window_t w = xcb_generate_id(conn_);
  // Values must follow the order of their mask bits, lowest first: the back pixel before the event
  // mask.
  const uint32_t values[] = {background, eventMask};
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, parent, int16_t(x), int16_t(y), uint16_t(width),
                    uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  Sync();
  return w;
}

xcb_visualid_t XClient::FindVisual(uint8_t depth, uint8_t visualClass) {
  for (auto di = xcb_screen_allowed_depths_iterator(screen_); di.rem; xcb_depth_next(&di)) {
    if (di.data->depth != depth) continue;
    for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi)) {
      if (vi.data->_class == visualClass) return vi.data->visual_id;
    }
  }
  return 0;
}

xcb_window_t XClient::CreateWindowOnVisual(xcb_window_t parent, int x, int y, int width, int height,
                                           uint8_t depth, xcb_visualid_t visual) {
  xcb_colormap_t cmap = xcb_generate_id(conn_);
  xcb_create_colormap(conn_, XCB_COLORMAP_ALLOC_NONE, cmap, root(), visual);
  xcb_window_t w = xcb_generate_id(conn_);
  // Border pixel and colormap are set explicitly because their defaults are copied from the
  // parent, which gives BadMatch when the depth or visual differs from the parent's.
  const uint32_t values[] = {0, 0, cmap};
  xcb_create_window(conn_, depth, w, parent, int16_t(x), int16_t(y), uint16_t(width),
                    uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
  Sync();
  return w;
}

void XClient::Map(xcb_window_t w) {
  xcb_map_window(conn_, w);
  Sync();
}

void XClient::Unmap(xcb_window_t w) {
  xcb_unmap_window(conn_, w);
  Sync();
}

void XClient::Destroy(xcb_window_t w) {
  xcb_destroy_window(conn_, w);
  Sync();
}

void XClient::SetFocus(xcb_window_t w) {
  // The window must be viewable, or the server answers BadMatch. If it later becomes unviewable,
  // focus reverts to the pointer root.
  xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  Sync();
}

std::optional<XClient::Geometry> XClient::GetGeometry(xcb_window_t w) {
  auto g = own(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr));
  // The geometry reply does not name the parent, so a second request is needed; if either fails,
  // the window counts as gone.
  auto t = own(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr));
  if (!g || !t) return std::nullopt;
  return Geometry{g->x, g->y, g->width, g->height, g->depth, t->parent};
}

std::optional<std::pair<int, int>> XClient::RootPosition(xcb_window_t w) {
  // Translates the window's own origin, which sums up all nesting: a borderless child at (10, 5)
  // in a borderless top-level at (100, 50) gives (110, 55).
  auto r = own(xcb_translate_coordinates_reply(
      conn_, xcb_translate_coordinates(conn_, w, root(), 0, 0), nullptr));
  if (!r) return std::nullopt;
  return std::make_pair(int(r->dst_x), int(r->dst_y));
}

bool XClient::ViewableMapped(xcb_window_t w) {
  auto r =
      own(xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr));
  // Viewable means that all ancestors are mapped too; a mapped window inside an unmapped parent
  // gives false.
  return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<Property> XClient::GetProperty(xcb_window_t w, xcb_atom_t prop, bool remove) {
  auto r = own(xcb_get_property_reply(
      conn_, xcb_get_property(conn_, remove, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
      nullptr));
  // A missing property still gets a reply, with type None, while a bad window gets none. Both
  // become nullopt; a property that exists but is empty comes back with no bytes.
  if (!r || r->type == XCB_NONE) return std::nullopt;
  Property p;
  p.type = r->type;
  p.format = r->format;
  auto* v = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
  p.bytes.assign(v, v + xcb_get_property_value_length(r.get()));
  return p;
}

std::vector<xcb_window_t> XClient::Children(xcb_window_t w) {
  auto t = own(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr));
  if (!t) return {};
  xcb_window_t* c = xcb_query_tree_children(t.get());
  // Copied out because the array lies inside the reply, which is freed on return.
  return std::vector<xcb_window_t>(c, c + xcb_query_tree_children_length(t.get()));
}

xcb_window_t XClient::SelectionOwner(xcb_atom_t selection) {
  auto r =
      own(xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, selection), nullptr));
  return r ? r->owner : 0;
}

std::vector<uint8_t> XClient::GetImage(xcb_window_t w, int x, int y, int width, int height,
                                       uint8_t* depth) {
  auto r =
      own(xcb_get_image_reply(conn_,
                              xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, int16_t(x),
                                            int16_t(y), uint16_t(width), uint16_t(height), ~0u),
                              nullptr));
  // The server refuses, for example, a window that is not viewable or a rectangle reaching off the
  // screen; the result is then empty and depth is left untouched.
  if (!r) return {};
  if (depth) *depth = r->depth;
  const uint8_t* d = xcb_get_image_data(r.get());
  return std::vector<uint8_t>(d, d + xcb_get_image_data_length(r.get()));
}

bool XClient::GrabPointer(bool hold) {
  auto r = own(xcb_grab_pointer_reply(
      conn_,
      xcb_grab_pointer(conn_, 0, root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                       XCB_NONE, XCB_CURRENT_TIME),
      nullptr));
  const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
  // Without hold the call is only a probe for whether the pointer could be grabbed, and leaves no
  // grab behind.
  if (ok && !hold) UngrabPointer();
  return ok;
}

void XClient::UngrabPointer() {
  xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
  Sync();
}

void XClient::MovePointer(int rootX, int rootY) {
  // The detail 0 makes the coordinates absolute on the root; 1 would make them relative.
  xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), int16_t(rootX),
                      int16_t(rootY), 0);
  Sync();
}

void XClient::PressButton(int button) {
  xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                      0);
  Sync();
}

void XClient::ReleaseButton(int button) {
  xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                      0);
  Sync();
}

void XClient::ClickButton(int button) {
  PressButton(button);
  ReleaseButton(button);
}

void XClient::PressKey(xcb_keycode_t code) {
  xcb_test_fake_input(conn_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

void XClient::ReleaseKey(xcb_keycode_t code) {
  xcb_test_fake_input(conn_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

void XClient::TapKey(xcb_keycode_t code) {
  PressKey(code);
  ReleaseKey(code);
}

xcb_keycode_t XClient::Keycode(uint32_t keysym) {
  const xcb_setup_t* s = xcb_get_setup(conn_);
  auto r = own(xcb_get_keyboard_mapping_reply(
      conn_,
      xcb_get_keyboard_mapping(conn_, s->min_keycode, uint8_t(s->max_keycode - s->min_keycode + 1)),
      nullptr));
  if (!r) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
  int n = xcb_get_keyboard_mapping_keysyms_length(r.get());
  int per = r->keysyms_per_keycode;
  for (int i = 0; per > 0 && i < n; i++) {
    // The table holds per keysyms for each keycode in turn. With min_keycode 8 and 7 per keycode,
    // index 15 belongs to keycode 8 + 15 / 7 = 10.
    if (syms[i] == keysym) return xcb_keycode_t(s->min_keycode + i / per);
  }
  return 0;
}

void XClient::SetKeysyms(xcb_keycode_t code, const std::vector<uint32_t>& syms) {
  xcb_change_keyboard_mapping(conn_, 1, code, uint8_t(syms.size()), syms.data());
  Sync();
}

std::vector<xcb_keycode_t> XClient::ModifierKeycodes(int row) {
  auto r = own(xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr));
  std::vector<xcb_keycode_t> out;
  if (!r) return out;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r.get());
  for (int k = 0; k < r->keycodes_per_modifier; k++) {
    // The reply is eight rows of equal length, so row must be 0 to 7; with 4 per row, row 2 is
    // entries 8 to 11. Unused entries are 0 and are left out.
    if (xcb_keycode_t c = codes[row * r->keycodes_per_modifier + k]) out.push_back(c);
  }
  return out;
}

// Never blocks. Errors of requests sent without a reply also arrive here, as entries with
// response_type 0. The queue owns each entry until Take hands it out or Drain frees it.
void XClient::Poll() {
  while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) queue_.push_back(ev);
}

std::unique_ptr<xcb_generic_event_t, void (*)(void*)> XClient::Take(
    const std::function<bool(const xcb_generic_event_t*)>& match) {
  Poll();
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    // Events that do not match stay queued in order, so callers waiting for different things do
    // not lose each other's.
    if (match(*it)) {
      xcb_generic_event_t* ev = *it;
      queue_.erase(it);
      return own(ev);
    }
  }
  return own<xcb_generic_event_t>(nullptr);
}

void XClient::Drain() {
  Poll();
  for (auto* ev : queue_) std::free(ev);
  queue_.clear();
}

void XClient::SendXEmbed(xcb_window_t to, uint32_t message, uint32_t detail, uint32_t data1,
                         uint32_t data2) {
  xcb_client_message_event_t msg;
  // The server takes a full 32 byte event, so no byte may be left uninitialised.
  std::memset(&msg, 0, sizeof msg);
  msg.response_type = XCB_CLIENT_MESSAGE;
  msg.format = 32;
  msg.window = to;
  msg.type = Atom("_XEMBED");
  msg.data.data32[0] = XCB_CURRENT_TIME;
  msg.data.data32[1] = message;
  msg.data.data32[2] = detail;
  msg.data.data32[3] = data1;
  msg.data.data32[4] = data2;
  // With an empty event mask the message goes to the client that created the window.
  xcb_send_event(conn_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&msg));
  Sync();
}

bool XClient::TakeXEmbed(xcb_window_t w, uint32_t message) {
  const xcb_atom_t embed = Atom("_XEMBED");
  auto ev = Take([&](const xcb_generic_event_t* e) {
    // The top bit marks events made by SendEvent, as XEmbed messages are; masking it leaves the
    // plain type.
    if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
    return m->window == w && m->type == embed && m->format == 32 && m->data.data32[1] == message;
  });
  return ev != nullptr;
}

// ---- ClipboardClient ----

ClipboardClient::ClipboardClient(XClient& x) : x_(x) {
  // Never mapped: the window only serves as the selection's owner and as the place where answers
  // are stored.
  window_ = x_.CreateWindow(x_.root(), 0, 0, 1, 1, XCB_EVENT_MASK_PROPERTY_CHANGE);
}

bool ClipboardClient::Own(std::map<std::string, std::string> offers) {
  offers_.clear();
  for (auto& [name, bytes] : offers) offers_[x_.Atom(name)] = bytes;
  const xcb_atom_t clipboard = x_.Atom("CLIPBOARD");
  xcb_set_selection_owner(x_.conn(), window_, clipboard, XCB_CURRENT_TIME);
  x_.Sync();
  // Setting the owner has no reply, so success shows only by asking who owns the selection now.
  return x_.SelectionOwner(clipboard) == window_;
}

int ClipboardClient::Serve() {
  int served = 0;
  for (;;) {
    auto ev = x_.Take([](const xcb_generic_event_t* e) {
      return (e->response_type & 0x7F) == XCB_SELECTION_REQUEST;
    });
    if (!ev) return served;
    auto* req = reinterpret_cast<const xcb_selection_request_event_t*>(ev.get());
    auto name =
        own(xcb_get_atom_name_reply(x_.conn(), xcb_get_atom_name(x_.conn(), req->target), nullptr));
    // Recorded before the lookup, so refused targets appear in Asked() too.
    asked_.push_back(name ? std::string(xcb_get_atom_name_name(name.get()),
                                        size_t(xcb_get_atom_name_name_length(name.get())))
                          : std::string());
    xcb_selection_notify_event_t reply;
    std::memset(&reply, 0, sizeof reply);
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.time = req->time;
    reply.requestor = req->requestor;
    reply.selection = req->selection;
    reply.target = req->target;
    // None tells the requestor it was refused; this stands unless the data below is stored.
    reply.property = XCB_NONE;
    auto it = offers_.find(req->target);
    if (it != offers_.end() && req->property != XCB_NONE) {
      // The data has to be in place before the notify is sent, since the requestor reads the
      // property as soon as it hears of it.
      xcb_change_property(x_.conn(), XCB_PROP_MODE_REPLACE, req->requestor, req->property,
                          req->target, 8, uint32_t(it->second.size()), it->second.data());
      reply.property = req->property;
    }
    xcb_send_event(x_.conn(), 0, req->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&reply));
    x_.Sync();
    served++;
  }
}

void ClipboardClient::Request(const std::string& target) {
  requested_ = target;
  xcb_convert_selection(x_.conn(), window_, x_.Atom("CLIPBOARD"), x_.Atom(target),
                        x_.Atom("TEST_PASTE"), XCB_CURRENT_TIME);
  x_.Sync();
}

std::optional<std::optional<Property>> ClipboardClient::TakeAnswer() {
  const xcb_window_t w = window_;
  auto ev = x_.Take([w](const xcb_generic_event_t* e) {
    return (e->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
           reinterpret_cast<const xcb_selection_notify_event_t*>(e)->requestor == w;
  });
  if (!ev) return std::nullopt;
  auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(ev.get());
  // Three results: an empty outer optional means no answer yet, an empty inner one a refusal, and
  // otherwise the property. The return type wraps this inner optional, so the outer one is set.
  if (n->property == XCB_NONE) return std::optional<Property>();
  // Deletes the property while reading it, so that a later Request does not find old data.
  return x_.GetProperty(window_, n->property, true);
}

// ---- fixtures ----

void XvfbTest::SetUp() {
  std::string error;
  if (!XvfbInstalled()) {
    if (InCI()) FAIL() << "CI needs a real X server, and Xvfb is not installed";
    GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs the package xvfb)";
  }
  server_ = XvfbServer::Start(screen_, &error);
  ASSERT_NE(server_, nullptr) << error;
  // Set before the test body runs, so code that opens the default display reaches this server.
  setenv("DISPLAY", server_->Display().c_str(), 1);
  x_ = XClient::Connect(server_->Display(), &error);
  ASSERT_NE(x_, nullptr) << error;
}

void XvfbTest::TearDown() {
  // The client disconnects while the server still runs. Both may be null, since TearDown also runs
  // after a skipped or failed SetUp.
  x_.reset();
  server_.reset();
}

void ParentWindowTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(XvfbTest::SetUp());
  // A skip is not a failure, so the assertion above lets it through; without this check x_ would
  // be used while null.
  if (IsSkipped()) return;
  // The masks bring structure changes of the parent and of its direct children into this client's
  // queue.
  parent_ = x_->CreateWindow(x_->root(), parentX_, parentY_, parentWidth_, parentHeight_,
                             XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  x_->Map(parent_);
}

void ClipboardTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(ParentWindowTest::SetUp());
  if (IsSkipped()) return;
  std::string error;
  other_ = XClient::Connect(server_->Display(), &error);
  ASSERT_NE(other_, nullptr) << error;
  clip_ = std::make_unique<ClipboardClient>(*other_);
}

void ClipboardTest::TearDown() {
  // clip_ keeps a reference to *other_, so it goes first; both go before the base stops the
  // server.
  clip_.reset();
  other_.reset();
  ParentWindowTest::TearDown();
}

}  // namespace testx11
