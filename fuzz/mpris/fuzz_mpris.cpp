// The MPRIS service on arbitrary requests: the real bus module serving on one private
// dbus-daemon for the whole run, and a client on the same bus sending what the bytes say: player
// states to publish (titles and paths in any bytes), method calls on any interface, path and
// member with arguments of any type and value, property reads and writes. Every call is answered
// (the media commands when the program takes them from the queue, answered or dropped), and
// GLib reports neither a critical nor a warning on the way.
#include <fuzzer/FuzzedDataProvider.h>
#include <gio/gio.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bus/mpris_service.h"
#include "runtime/host_module.h"

namespace {

using namespace std::chrono_literals;
using tl::host::bus::MprisService;
using tl::host::bus::PlayerState;

constexpr const char* kBusName = "org.mpris.MediaPlayer2.tonlark";
constexpr int kMaxSteps = 12;
constexpr auto kReplyDeadline = 5s;  // inside the smoke run's -timeout, so that a hang is reported as one

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "fuzz_mpris: %s\n", why);
  std::abort();
}

// A dbus-daemon of our own, ended with this process (even when it dies).
std::string startPrivateBus() {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) fail("no pipe");
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) fail("no fork");
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    dup2(pipeEnds[1], 3);
    if (int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, 2);  // its notices are not ours
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3", nullptr);
    _exit(127);
  }
  close(pipeEnds[1]);
  std::string address;
  char c;
  while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') address += c;
  close(pipeEnds[0]);
  if (address.empty()) fail("dbus-daemon did not start");
  return address;
}

class Bus {
 public:
  Bus() {
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    const std::string address = startPrivateBus();
    tl::runtime::setHostModuleDirectory(TONLARK_MODULE_DIR);
    service_ = tl::host::bus::serveMpris(address, [] {});
    if (!service_) fail("the bus module cannot be loaded");
    g_main_context_push_thread_default(context_);
    auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    client_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    if (!client_) fail("the client cannot join the bus");
    waitForServiceName();
  }

  MprisService& service() { return *service_; }

  // Sends a call (taking `arguments`, which may be null); the reply is counted when it comes.
  void call(const char* path, const char* interface, const char* member, GVariant* arguments) {
    ++awaited_;
    g_dbus_connection_call(client_, kBusName, path, interface, member, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, &Bus::replied, this);
    if (arguments) g_variant_unref(arguments);
  }

  // Until every call has its reply: takes the media commands from the queue as the program's
  // thread does, answering them or (`drop`) dropping them unanswered.
  void settle(bool drop) {
    const auto deadline = std::chrono::steady_clock::now() + kReplyDeadline;
    while (awaited_ > 0) {
      if (std::chrono::steady_clock::now() > deadline) fail("a call was never answered");
      while (auto request = service_->takeRequest(0ms))
        if (!drop) request->caller->answer();  // a dropped one replies with an error as it goes
      if (!g_main_context_iteration(context_, FALSE))
        if (auto request = service_->takeRequest(1ms); request && !drop) request->caller->answer();
    }
  }

 private:
  static void replied(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error))
      g_variant_unref(reply);
    else
      g_error_free(error);
    --static_cast<Bus*>(self)->awaited_;
  }

  void waitForServiceName() {
    const auto deadline = std::chrono::steady_clock::now() + kReplyDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      GVariant* reply = g_dbus_connection_call_sync(client_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "NameHasOwner",
                                                    g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"),
                                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      gboolean owned = FALSE;
      if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
      }
      if (owned) return;
      g_usleep(10000);
    }
    fail("the service never took its name");
  }

  std::unique_ptr<MprisService> service_;
  GMainContext* context_ = g_main_context_new();
  GDBusConnection* client_ = nullptr;
  int awaited_ = 0;
};

template <size_t N>
std::string pick(FuzzedDataProvider& input, const char* const (&names)[N]) {
  const size_t index = input.ConsumeIntegralInRange<size_t>(0, N);
  return index < N ? names[index] : input.ConsumeRandomLengthString(40);
}

PlayerState stateFrom(FuzzedDataProvider& input) {
  PlayerState state;
  state.status = tl::host::bus::PlaybackStatus(input.ConsumeIntegralInRange(0, 2));
  state.canPlay = input.ConsumeBool();
  state.canPause = input.ConsumeBool();
  state.canGoNext = input.ConsumeBool();
  if (input.ConsumeBool()) {
    tl::host::bus::Track track;
    track.dosPath = input.ConsumeRandomLengthString(80);
    track.hostPath = input.ConsumeRandomLengthString(80);
    track.title = input.ConsumeRandomLengthString(80);
    if (input.ConsumeBool()) track.lengthUs = input.ConsumeIntegral<int64_t>();
    track.number = input.ConsumeIntegral<uint32_t>();
    state.track = track;
  }
  return state;
}

// Arguments of a type and serialised value the bytes give, always a tuple (a reference of our own); null for none.
GVariant* argumentsFrom(FuzzedDataProvider& input) {
  static const char* const kTypes[] = {"()", "(x)", "(ox)", "(s)", "(ss)", "(ssv)", "(sa{sv}as)", "(b)", "(d)"};
  const std::string type = pick(input, kTypes);
  if (type.empty() || !g_variant_type_string_is_valid(type.c_str())) return nullptr;
  const GVariantType* parsed = G_VARIANT_TYPE(type.c_str());
  if (!g_variant_type_is_definite(parsed)) return nullptr;
  const std::string bytes = input.ConsumeRandomLengthString(64);
  GBytes* serialised = g_bytes_new(bytes.data(), bytes.size());
  GVariant* value = g_variant_ref_sink(g_variant_new_from_bytes(parsed, serialised, FALSE));
  g_bytes_unref(serialised);
  GVariant* normal = g_variant_get_normal_form(value);
  g_variant_unref(value);
  if (g_variant_is_of_type(normal, G_VARIANT_TYPE_TUPLE)) return normal;
  GVariant* wrapped = g_variant_ref_sink(g_variant_new_tuple(&normal, 1));
  g_variant_unref(normal);
  return wrapped;
}

void sendCall(Bus& bus, FuzzedDataProvider& input) {
  static const char* const kPaths[] = {"/org/mpris/MediaPlayer2", "/", "/org/mpris"};
  static const char* const kInterfaces[] = {
      "org.mpris.MediaPlayer2.Player", "org.mpris.MediaPlayer2", "org.freedesktop.DBus.Properties",
      "org.freedesktop.DBus.Introspectable", "org.freedesktop.DBus.Peer"};
  static const char* const kMembers[] = {"Play",   "Pause",      "PlayPause", "Stop",   "Next", "Previous",
                                         "Seek",   "SetPosition", "OpenUri",   "Raise",  "Quit", "Get",
                                         "GetAll", "Set",         "Introspect", "Ping"};
  static const char* const kProperties[] = {"PlaybackStatus", "Metadata", "CanPlay", "CanPause", "CanGoNext",
                                            "Rate",           "Identity", "SupportedUriSchemes", "Volume"};
  const std::string path = pick(input, kPaths);
  const std::string interface = pick(input, kInterfaces);
  const std::string member = pick(input, kMembers);
  if (!g_variant_is_object_path(path.c_str()) || !g_dbus_is_interface_name(interface.c_str()) ||
      !g_dbus_is_member_name(member.c_str()))
    return;
  GVariant* arguments = nullptr;
  if (input.ConsumeBool() && (member == "Get" || member == "Set" || member == "GetAll")) {
    const std::string target = pick(input, kInterfaces);
    const std::string property = pick(input, kProperties);
    if (!g_utf8_validate(target.c_str(), -1, nullptr) || !g_utf8_validate(property.c_str(), -1, nullptr)) return;
    if (member == "GetAll")
      arguments = g_variant_new("(s)", target.c_str());
    else if (member == "Get")
      arguments = g_variant_new("(ss)", target.c_str(), property.c_str());
    else
      arguments = g_variant_new("(ssv)", target.c_str(), property.c_str(), g_variant_new_boolean(input.ConsumeBool()));
    g_variant_ref_sink(arguments);
  } else {
    arguments = argumentsFrom(input);
  }
  bus.call(path.c_str(), interface.c_str(), member.c_str(), arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Bus& bus = *new Bus();
  FuzzedDataProvider input(data, size);
  for (int step = 0; step < kMaxSteps && input.remaining_bytes() > 0; ++step) {
    if (input.ConsumeIntegralInRange(0, 3) == 0)
      bus.service().publish(stateFrom(input));
    else
      sendCall(bus, input);
  }
  bus.settle(input.ConsumeBool());
  return 0;
}
