#include "enqueue_service.h"

#include <thread>
#include <utility>

#include <gio/gio.h>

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
constexpr gint kHandOverTimeoutMs = 5000;

GDBusConnection* connectTo(const std::string& address, GCancellable* cancellable, GError** error) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, cancellable, error);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

class GioEnqueueService final : public EnqueueService {
 public:
  GioEnqueueService(std::string address, std::function<void(std::vector<std::string>)> received)
      : address_(std::move(address)), received_(std::move(received)) {
    thread_ = std::thread([this] { run(); });
  }
  ~GioEnqueueService() override {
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
    g_dbus_node_info_unref(node_);
    g_object_unref(cancellable_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  GioEnqueueService(const GioEnqueueService&) = delete;
  GioEnqueueService& operator=(const GioEnqueueService&) = delete;

 private:
  // Bus thread: connects, serves the object under the name and runs until the service goes.
  void run() {
    g_main_context_push_thread_default(context_);
    if (GDBusConnection* bus = node_ ? connectTo(address_, cancellable_, nullptr) : nullptr) {
      static const GDBusInterfaceVTable vtable = {&GioEnqueueService::methodCall, nullptr, nullptr, {}};
      guint registration = g_dbus_connection_register_object(bus, kObjectPath, node_->interfaces[0], &vtable, this,
                                                             nullptr, nullptr);
      if (registration != 0) {
        guint owner = g_bus_own_name_on_connection(bus, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                   nullptr, nullptr, nullptr, nullptr);
        g_main_loop_run(loop_);
        g_bus_unown_name(owner);
        g_dbus_connection_unregister_object(bus, registration);
      }
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
  }

  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    gchar** files = nullptr;
    g_variant_get(parameters, "(^as)", &files);
    std::vector<std::string> paths;
    for (gchar** file = files; file && *file; ++file) paths.emplace_back(*file);
    g_strfreev(files);
    static_cast<GioEnqueueService*>(self)->received_(std::move(paths));
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  std::string address_;
  std::function<void(std::vector<std::string>)> received_;
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  GCancellable* cancellable_ = g_cancellable_new();
  GDBusNodeInfo* node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  std::thread thread_;  // last: it starts once the rest is in place
};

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
    GDBusConnection* bus = connectTo(address, nullptr, &error);
    if (!bus) return failed(error, why);
    GVariantBuilder files;
    g_variant_builder_init(&files, G_VARIANT_TYPE("as"));
    for (const std::string& path : paths) g_variant_builder_add(&files, "s", path.c_str());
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
