// Scope objects for xcb replies and errors, the one helper every reply and checked request goes
// through, and the guard that keeps a closed X socket from killing the host with SIGPIPE.
#pragma once

#include <signal.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tessel::native {

struct freeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using xcbPtr = std::unique_ptr<T, freeDeleter>;

// How a request ended: 0 and not lost is success.
struct xStatus {
  uint8_t code = 0;   // the X error code
  bool lost = false;  // the connection failed before the answer came
  bool failed() const { return code != 0 || lost; }
  // BadWindow or BadDrawable: the window is gone.
  bool windowGone() const { return code == XCB_WINDOW || code == XCB_DRAWABLE; }
};

// Waits for the reply of cookie. On failure the reply is null and *st says why.
template <class R, class C>
xcbPtr<R> xReply(xcb_connection_t* c, R* (*fn)(xcb_connection_t*, C, xcb_generic_error_t**),
                 C cookie, xStatus* st) {
  xcb_generic_error_t* e = nullptr;
  xcbPtr<R> r(fn(c, cookie, &e));
  xcbPtr<xcb_generic_error_t> err(e);
  *st = {};
  if (err) {
    st->code = err->error_code;
    r.reset();
  } else if (!r) {
    st->lost = true;  // xcb gives neither reply nor error only when the connection failed
  }
  return r;
}

// Waits for the outcome of a checked request. xcb reports success for every request on a
// failed connection, so the connection is asked too.
inline xStatus xCheck(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  xStatus st;
  xcbPtr<xcb_generic_error_t> err(xcb_request_check(c, cookie));
  if (err) {
    st.code = err->error_code;
  } else if (xcb_connection_has_error(c)) {
    st.lost = true;
  }
  return st;
}

// Blocks SIGPIPE on this thread for the guard's lifetime and swallows one raised meanwhile.
// libxcb writes with plain sendmsg, so a write to a server that went away would otherwise end
// the host's process.
class sigpipeGuard {
 public:
  sigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    outer_ = !sigismember(&old_, SIGPIPE);
  }
  ~sigpipeGuard() {
    if (!outer_) return;
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) {
      struct timespec zero = {0, 0};
      sigtimedwait(&pipe_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  sigpipeGuard(const sigpipeGuard&) = delete;
  sigpipeGuard& operator=(const sigpipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool outer_ = false;
};

}  // namespace tessel::native
