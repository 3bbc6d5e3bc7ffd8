/*
 * Implements the enqueue module with GIO's D-Bus API. A GioEnqueueService starts its own thread
 * from its constructor. On that thread it connects to the given bus, registers the Enqueue object,
 * claims the name without queuing and runs the thread's loop. Incoming calls are turned into path
 * vectors and handed to the callback on that thread. handOver makes one blocking Enqueue call with
 * auto-start off and maps the reply or the error to a HandOver value. The exported entry point
 * offers one static module instance to the runtime.
 */
#include "enqueue_service.h"

#include <utility>

#include <gio/gio.h>

#include "gio_service_thread.h"

namespace tl::host::bus {
namespace {

constexpr const char* kName = "org.tonlark.Tonlark";
constexpr const char* kObjectPath = "/org/tonlark/Tonlark";
constexpr const char* kInterface = "org.tonlark.Enqueue1";
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.tonlark.Enqueue1">
    <method name="Enqueue"><arg direction="in" name="Files" type="as"/></method>
  </interface>
</node>)";
// After this many milliseconds without a reply the call errors, and handOver reports Failed with
// the error's message.
constexpr gint kHandOverTimeoutMs = 5000;

class GioEnqueueService final : public EnqueueService {
 public:
  GioEnqueueService(std::string address, std::function<void(std::vector<std::string>)> received)
      : address_(std::move(address)), received_(std::move(received)) {
    // serve runs on the new thread and reads address_, node_ and received_, all of which are set
    // by the time the body runs.
    thread_.start([this] { serve(); });
  }
  ~GioEnqueueService() override {
    // Stopped before node_ is freed, because serve reads node_ and calls back into this object on
    // the bus thread.
    thread_.stop();
    g_dbus_node_info_unref(node_);
  }
  GioEnqueueService(const GioEnqueueService&) = delete;
  GioEnqueueService& operator=(const GioEnqueueService&) = delete;

 private:
  // Bus thread: connects, serves the object under the name and runs until the service goes.
  void serve() {
    // node_ is null when the introspection XML failed to parse, and then nothing is served.
    if (GDBusConnection* bus = node_ ? gio::connectToBus(address_, thread_.cancellable()) : nullptr) {
      // One static table serves every instance; the `this` passed as user data tells methodCall
      // which service was called. Property get and set are left null because the interface has
      // none.
      static const GDBusInterfaceVTable vtable = {&GioEnqueueService::methodCall, nullptr, nullptr, {}};
      // interfaces[0] is Enqueue1, the only interface the XML describes.
      guint registration = g_dbus_connection_register_object(bus, kObjectPath, node_->interfaces[0], &vtable, this,
                                                             nullptr, nullptr);
      if (registration != 0) {
        // With DO_NOT_QUEUE a name already held by another player is not waited for. No callbacks
        // are given, so that failure goes unreported and the object stays registered but unnamed.
        guint owner = g_bus_own_name_on_connection(bus, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                   nullptr, nullptr, nullptr, nullptr);
        thread_.runLoop();
        // Torn down in reverse order of setup once the loop returns.
        g_bus_unown_name(owner);
        g_dbus_connection_unregister_object(bus, registration);
      }
      g_object_unref(bus);
    }
  }

  // Enqueue is the only method registered, so the method name goes unchecked; GDBus matches the
  // arguments against the introspected `as` signature.
  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    gchar** files = nullptr;
    // `^as` yields a newly allocated NULL-terminated array, which is freed right after it is
    // copied.
    g_variant_get(parameters, "(^as)", &files);
    std::vector<std::string> paths;
    for (gchar** file = files; file && *file; ++file) paths.emplace_back(*file);
    g_strfreev(files);
    // The callback runs on the bus thread before the reply is sent, so the calling process waits
    // until it returns.
    static_cast<GioEnqueueService*>(self)->received_(std::move(paths));
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  std::string address_;
  std::function<void(std::vector<std::string>)> received_;
  GDBusNodeInfo* node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  gio::GioServiceThread thread_;  // last: it starts once the rest is in place
};

// Either error means no process holds the name, which handOver reports as NoPlayer rather than
// Failed.
bool noOwner(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

class GioEnqueueModule final : public EnqueueModule {
 public:
  std::unique_ptr<EnqueueService> serve(const std::string& address,
                                        std::function<void(std::vector<std::string>)> received) override {
    return std::make_unique<GioEnqueueService>(address, std::move(received));
  }

  HandOver handOver(const std::string& address, const std::vector<std::string>& paths, std::string& why) override {
    GError* error = nullptr;
    GDBusConnection* bus = gio::connectToBus(address, nullptr, &error);
    if (!bus) return failed(error, why);
    GVariantBuilder files;
    g_variant_builder_init(&files, G_VARIANT_TYPE("as"));
    for (const std::string& path : paths) g_variant_builder_add(&files, "s", path.c_str());
    // NO_AUTO_START keeps the bus from launching a player to receive the call. The floating
    // variant built from `files` is consumed by the call.
    GVariant* reply = g_dbus_connection_call_sync(bus, kName, kObjectPath, kInterface, "Enqueue",
                                                  g_variant_new("(as)", &files), nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOverTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (reply) {
      g_variant_unref(reply);
      return HandOver::Delivered;
    }
    if (noOwner(error)) {
      g_error_free(error);
      return HandOver::NoPlayer;
    }
    return failed(error, why);
  }

 private:
  // Frees the error it is given; a null error still yields Failed, with "no answer" as the reason.
  static HandOver failed(GError* error, std::string& why) {
    why = error ? error->message : "no answer";
    if (error) g_error_free(error);
    return HandOver::Failed;
  }
};

}  // namespace
}  // namespace tl::host::bus

extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  static tl::host::bus::GioEnqueueModule module;
  return tl::runtime::offerHostModule<tl::host::bus::EnqueueModule>(module, *wanted);
}
