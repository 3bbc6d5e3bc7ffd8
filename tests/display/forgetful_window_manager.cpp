/*
 * Runs a window manager on an X connection of its own. The constructor claims substructure
 * redirect on the root window and, only if that is granted, starts a thread that serves map and
 * configure requests. The thread runs until the destructor sets stop_ and joins it.
 */
#include "display/forgetful_window_manager.h"

#include <poll.h>

namespace tl::test {
namespace {

bool redirectRefused = false;
int noteRedirectRefused(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) redirectRefused = true;
  return 0;
}

}  // namespace

ForgetfulWindowManager::ForgetfulWindowManager(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return;
  redirectRefused = false;
  // Only one client may select SubstructureRedirectMask on the root, and a refusal arrives later
  // as a BadAccess error. XSync forces that error to be reported while the noting handler is
  // installed.
  XErrorHandler previous = XSetErrorHandler(noteRedirectRefused);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(display_, False);
  XSetErrorHandler(previous);
  if (redirectRefused) return;
  thread_ = std::thread([this] { serve(); });
}

ForgetfulWindowManager::~ForgetfulWindowManager() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (display_) XCloseDisplay(display_);
}

void ForgetfulWindowManager::serve() {
  pollfd connection{ConnectionNumber(display_), POLLIN, 0};
  while (!stop_) {
    // Waiting on the socket with a 20 ms timeout, instead of blocking in XNextEvent, lets the loop
    // see stop_ at least that often.
    if (!XPending(display_)) {
      poll(&connection, 1, 20);
      continue;
    }
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MapRequest) {
      // The first map request for a window is dropped and counted, and later ones are granted.
      // DestroyNotify erases the id, so a reused window id is dropped once again.
      if (asked_.insert(event.xmaprequest.window).second) {
        ++lost_;
      } else {
        XMapWindow(display_, event.xmaprequest.window);
      }
    } else if (event.type == ConfigureRequest) {
      const XConfigureRequestEvent& request = event.xconfigurerequest;
      XWindowChanges changes{request.x,     request.y,     request.width, request.height, request.border_width,
                             request.above, request.detail};
      XConfigureWindow(display_, request.window, static_cast<unsigned>(request.value_mask), &changes);
    } else if (event.type == DestroyNotify) {
      asked_.erase(event.xdestroywindow.window);
    }
    XFlush(display_);
  }
}

}  // namespace tl::test
