// What the GDBus services (MPRIS, --enqueue, AT-SPI) share: a thread of their own with a main
// context that is its default, and the connection to a bus by its address.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include <gio/gio.h>

namespace tl::host::gio {

// A connection to the bus at `address` (authenticated, registered with the bus) that does not end
// the process when the bus goes; nullptr when it cannot be made or `cancellable` is cancelled.
inline GDBusConnection* connectToBus(const std::string& address, GCancellable* cancellable, GError** error = nullptr) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, cancellable, error);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

// The thread that serves a GDBus service. `serve` runs on it with the thread's own main context
// as its default; it sets up, calls runLoop() and tears down. stop() (also on destruction)
// cancels the blocking calls made with cancellable(), ends the loop, whether it runs yet or not,
// and waits for `serve` to return. An owner whose members `serve` uses calls stop() first.
class GioServiceThread {
 public:
  GioServiceThread() = default;
  GioServiceThread(const GioServiceThread&) = delete;
  GioServiceThread& operator=(const GioServiceThread&) = delete;
  ~GioServiceThread() {
    stop();
    g_object_unref(cancellable_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  void start(std::function<void()> serve) {
    thread_ = std::thread([this, serve = std::move(serve)] {
      g_main_context_push_thread_default(context_);
      serve();
      g_main_context_pop_thread_default(context_);
    });
  }

  void stop() {
    if (!thread_.joinable()) return;
    g_cancellable_cancel(cancellable_);
    // An idle source runs once the loop runs, so a quit asked before the loop starts is not lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    thread_.join();
  }

  // On the thread: serves the bus until stop().
  void runLoop() { g_main_loop_run(loop_); }
  GMainContext* context() const { return context_; }
  GCancellable* cancellable() const { return cancellable_; }

 private:
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  GCancellable* cancellable_ = g_cancellable_new();
  std::thread thread_;
};

}  // namespace tl::host::gio
