// A window manager that loses the first request to map each window, as one does that is still
// starting up when a program of the same session maps its first window. It maps a window when
// asked again, grants every request to move, resize or restack, and does nothing else.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include <X11/Xlib.h>

namespace tl::test {

class ForgetfulWindowManager {
 public:
  // Takes the window manager's place on `display` (":N") on a connection and thread of its own.
  explicit ForgetfulWindowManager(const std::string& display);
  ~ForgetfulWindowManager();
  ForgetfulWindowManager(const ForgetfulWindowManager&) = delete;
  ForgetfulWindowManager& operator=(const ForgetfulWindowManager&) = delete;

  // False when it could not connect or another window manager holds the screen.
  bool running() const { return thread_.joinable(); }
  // How many requests to map it has lost so far.
  int lostRequests() const { return lost_; }

 private:
  void serve();

  Display* display_ = nullptr;
  std::set<Window> asked_;
  std::atomic<bool> stop_{false};
  std::atomic<int> lost_{0};
  std::thread thread_;
};

}  // namespace tl::test
