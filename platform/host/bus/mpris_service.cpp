/*
 * Serves the player's MPRIS root and Player interfaces on the desktop bus from a GIO thread of its
 * own, offered to the program through the exported tonlark_module entry point. The constructor
 * starts that thread, which connects, registers the objects, asks for a bus name and runs its
 * loop; method calls and property writes arriving there become Requests queued under the mutex,
 * `wake` is called, and takeRequest hands them to the program's thread. The program pushes its
 * state back with publish, which signals the Player properties that changed, and its position with
 * publishPosition and seeked. Property reads answer from the last published state.
 */
#include "mpris_service.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include <unistd.h>

#include "gio_service_thread.h"

namespace tl::host::bus {
namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kBusName = "org.mpris.MediaPlayer2.tonlark";
// RequestName's flag that makes the call fail at once rather than wait in line for a taken name,
// and the reply that means the name is now ours.
constexpr guint32 kNameDoNotQueue = 4;
constexpr guint32 kNamePrimaryOwner = 1;

// The methods and signals of each interface; the properties are added from the tables below.
constexpr const char* kRootMembers = R"(
    <method name="Raise"/>
    <method name="Quit"/>)";
// Position is declared here rather than in kPlayerProperties so addChangedProperties never
// compares or signals it; getProperty answers it from the PositionClock instead.
constexpr const char* kPlayerMembers = R"(
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition"><arg direction="in" name="TrackId" type="o"/><arg direction="in" name="Position" type="x"/></method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="Position" type="x" access="read"/>)";

// Only the methods that become Requests are listed; Previous, Raise, Quit and OpenUri give none
// and methodCall answers them itself.
std::optional<MediaCommand> commandNamed(const gchar* method) {
  static const std::pair<const char*, MediaCommand> kCommands[] = {
      {"Play", MediaCommand::Play},
      {"Pause", MediaCommand::Pause},
      {"PlayPause", MediaCommand::PlayPause},
      {"Stop", MediaCommand::Stop},
      {"Next", MediaCommand::Next},
      {"Seek", MediaCommand::Seek},
      {"SetPosition", MediaCommand::SetPosition},
  };
  for (const auto& [name, command] : kCommands)
    if (g_strcmp0(method, name) == 0) return command;
  return std::nullopt;
}

// D-Bus strings must be UTF-8: the program sends valid text, and whatever reaches this module
// otherwise is mended here (each bad sequence one U+FFFD) rather than dropped with a GLib critical.
std::string validUtf8(const std::string& text) {
  // Valid text is returned as it is, without the new allocation that g_utf8_make_valid makes.
  if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* mended = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(mended);
  g_free(mended);
  return result;
}

// The xesam names (lists of strings where MPRIS asks for lists) of the file's tags it has, and
// its cover picture.
void addTags(GVariantBuilder& builder, const Track& track) {
  // An empty field is left out of the metadata rather than sent as an empty list; a present one is
  // sent as a list of exactly one string.
  const auto addList = [&builder](const char* key, const std::string& text) {
    if (text.empty()) return;
    const std::string valid = validUtf8(text);
    const gchar* items[] = {valid.c_str()};
    g_variant_builder_add(&builder, "{sv}", key, g_variant_new_strv(items, 1));
  };
  addList("xesam:artist", track.tags.artist);
  addList("xesam:albumArtist", track.tags.albumArtist);
  addList("xesam:genre", track.tags.genre);
  // MPRIS gives the album as a single string, not a list like the artist fields.
  if (!track.tags.album.empty())
    g_variant_builder_add(&builder, "{sv}", "xesam:album", g_variant_new_string(validUtf8(track.tags.album).c_str()));
  // A track number of zero or less counts as none and is left out.
  if (track.tags.trackNumber > 0)
    g_variant_builder_add(&builder, "{sv}", "xesam:trackNumber", g_variant_new_int32(track.tags.trackNumber));
  if (!track.artPath.empty()) {
    // g_filename_to_uri returns null for a path that is not absolute, and the art key is then left
    // out.
    if (gchar* uri = g_filename_to_uri(track.artPath.c_str(), nullptr, nullptr)) {
      g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(uri));
      g_free(uri);
    }
  }
}

// The dictionary is returned floating, like every Property value, so the caller sinks it or hands
// it straight to GVariant.
GVariant* metadataOf(const PlayerState& state) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (state.track) {
    const Track& track = *state.track;
    // Because the number counts entries started, the same file played twice gets two different
    // trackids.
    std::string trackId = trackObjectPath(track.number);
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(trackId.c_str()));
    if (!track.hostPath.empty()) {
      if (gchar* uri = g_filename_to_uri(track.hostPath.c_str(), nullptr, nullptr)) {
        g_variant_builder_add(&builder, "{sv}", "xesam:url", g_variant_new_string(uri));
        g_free(uri);
      }
    }
    // Example: a file whose tags carry a title is shown by that title; one without tags is shown
    // by its file name.
    const std::string& title = track.tags.title.empty() ? track.title : track.tags.title;
    g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(validUtf8(title).c_str()));
    addTags(builder, track);
    // The length is sent only when the device's length was found; clients then show no duration.
    if (track.lengthUs) g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(*track.lengthUs));
  } else {
    // Clients read Metadata in every state; with nothing current it names MPRIS's "no track".
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                          g_variant_new_object_path("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
  }
  return g_variant_builder_end(&builder);
}

// A property: its D-Bus type and its value (floating) in a given state; a writable one also the
// request that writing `value` makes, or none (with why) for a value it cannot take.
struct Property {
  const char* name;
  const char* type;
  GVariant* (*value)(const PlayerState& state);
  // Null for a read-only property; interfaceXml writes the access attribute from this, and
  // setProperty refuses any write to a property without it.
  std::optional<Request> (*write)(GVariant* value, const char*& why) = nullptr;
};

// MPRIS also allows "Track", which this player cannot do, so that and any other string is refused
// with `why` and setProperty returns InvalidArgs. Example: "Playlist" gives SetLoop with value 1,
// "None" gives value 0.
std::optional<Request> writeLoopStatus(GVariant* value, const char*& why) {
  const gchar* status = g_variant_get_string(value, nullptr);
  if (g_strcmp0(status, "None") != 0 && g_strcmp0(status, "Playlist") != 0) {
    why = "Tonlark loops the whole queue or nothing: LoopStatus is None or Playlist";
    return std::nullopt;
  }
  // No pending call is attached: a property write is answered by setProperty as soon as it is
  // queued.
  return Request{MediaCommand::SetLoop, g_strcmp0(status, "Playlist") == 0 ? 1.0 : 0.0, nullptr};
}

std::optional<Request> writeShuffle(GVariant* value, const char*&) {
  return Request{MediaCommand::SetShuffle, g_variant_get_boolean(value) ? 1.0 : 0.0, nullptr};
}

// MPRIS asks that a negative volume be taken as 0; the output goes no louder than the files.
std::optional<Request> writeVolume(GVariant* value, const char*&) {
  // Example: -0.5 becomes 0 and 1.5 becomes 1; 0.4 passes through unchanged.
  return Request{MediaCommand::SetVolume, std::clamp(g_variant_get_double(value), 0.0, 1.0), nullptr};
}

// Fixed answers used by properties that depend on no state; the rate is always 1 since the player
// cannot change speed.
GVariant* alwaysFalse(const PlayerState&) { return g_variant_new_boolean(FALSE); }
GVariant* alwaysTrue(const PlayerState&) { return g_variant_new_boolean(TRUE); }
GVariant* normalRate(const PlayerState&) { return g_variant_new_double(1.0); }
GVariant* noStrings(const PlayerState&) { return g_variant_new_strv(nullptr, 0); }

// All root properties are read-only and ignore the state they are given.
const Property kRootProperties[] = {
    {"CanQuit", "b", alwaysFalse},
    {"CanRaise", "b", alwaysFalse},
    {"HasTrackList", "b", alwaysFalse},
    {"Identity", "s", [](const PlayerState&) { return g_variant_new_string("Tonlark"); }},
    {"DesktopEntry", "s", [](const PlayerState&) { return g_variant_new_string("org.tonlark.Tonlark"); }},
    {"SupportedUriSchemes", "as", noStrings},
    {"SupportedMimeTypes", "as", noStrings},
};

// Position is answered apart (PositionClock): it changes all the time and is never signalled.
const Property kPlayerProperties[] = {
    {"PlaybackStatus", "s", [](const PlayerState& state) { return g_variant_new_string(statusName(state.status)); }},
    {"Rate", "d", normalRate},
    {"MinimumRate", "d", normalRate},
    {"MaximumRate", "d", normalRate},
    {"Metadata", "a{sv}", metadataOf},
    {"CanGoNext", "b", [](const PlayerState& state) { return g_variant_new_boolean(state.canGoNext); }},
    {"CanGoPrevious", "b", alwaysFalse},
    {"CanPlay", "b", [](const PlayerState& state) { return g_variant_new_boolean(state.canPlay); }},
    {"CanPause", "b", [](const PlayerState& state) { return g_variant_new_boolean(state.canPause); }},
    {"CanSeek", "b", [](const PlayerState& state) { return g_variant_new_boolean(state.canSeek); }},
    {"CanControl", "b", alwaysTrue},
    {"LoopStatus", "s", [](const PlayerState& state) { return g_variant_new_string(state.loop ? "Playlist" : "None"); },
     writeLoopStatus},
    {"Shuffle", "b", [](const PlayerState& state) { return g_variant_new_boolean(state.shuffle); }, writeShuffle},
    {"Volume", "d", [](const PlayerState& state) { return g_variant_new_double(state.volume); }, writeVolume},
};

// Example: {"Volume", "d", ..., writeVolume} becomes <property name="Volume" type="d"
// access="readwrite"/> after the interface's own members.
std::string interfaceXml(const char* name, const char* members, std::span<const Property> properties) {
  std::string xml = std::string("  <interface name=\"") + name + "\">" + members + "\n";
  for (const Property& property : properties)
    xml += std::string("    <property name=\"") + property.name + "\" type=\"" + property.type + "\" access=\"" +
           (property.write ? "readwrite" : "read") + "\"/>\n";
  return xml + "  </interface>\n";
}

// Parsed once per Impl into `node`; XML that fails to parse leaves `node` null and registerObjects
// then fails.
std::string introspection() {
  return "<node>\n" + interfaceXml(kRootInterface, kRootMembers, kRootProperties) +
         interfaceXml(kPlayerInterface, kPlayerMembers, kPlayerProperties) + "</node>";
}

// A linear search by name; null for an unknown name, which getProperty turns into UnknownProperty
// and setProperty into PropertyReadOnly.
const Property* findProperty(std::span<const Property> properties, const gchar* name) {
  for (const Property& property : properties)
    if (g_strcmp0(name, property.name) == 0) return &property;
  return nullptr;
}

// Adds the Player properties whose values differ between two states, as `after` gives them;
// false when none differs.
bool addChangedProperties(GVariantBuilder& changed, const PlayerState& before, const PlayerState& after) {
  bool any = false;
  for (const Property& property : kPlayerProperties) {
    // Sinking makes both values owned here, so the builder takes its own reference to `now` and
    // the two unrefs below balance.
    GVariant* old = g_variant_ref_sink(property.value(before));
    GVariant* now = g_variant_ref_sink(property.value(after));
    // Whole values are compared, so any change to a tag or the track number sends the entire
    // Metadata again. Example: only the volume going from 1.0 to 0.5 adds just Volume.
    if (!g_variant_equal(old, now)) {
      g_variant_builder_add(&changed, "{sv}", property.name, now);
      any = true;
    }
    g_variant_unref(old);
    g_variant_unref(now);
  }
  return any;
}

// The open device's position as the program last read it; while it plays in real time, Position
// counts on from there at the normal rate.
struct PositionClock {
  std::optional<int64_t> positionUs;
  bool advancing = false;
  std::chrono::steady_clock::time_point readAt;

  // Never past the track's length.
  int64_t now(const PlayerState& state) const {
    // With no position read yet, Position reads 0.
    if (!positionUs) return 0;
    int64_t position = *positionUs;
    // Example: 10 s read 2 s ago while advancing gives 12 s; with a track length of 11 s it gives
    // 11 s.
    if (advancing)
      position +=
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - readAt).count();
    if (state.track && state.track->lengthUs) position = std::min(position, *state.track->lengthUs);
    return position;
  }
};

// Holds a bus method call until the program's thread answers or refuses it; each clears the
// invocation so the call is answered once, and a call destroyed still unanswered is failed in the
// destructor so its caller is not left waiting.
class GioPendingCall final : public PendingCall {
 public:
  explicit GioPendingCall(GDBusMethodInvocation* invocation) : invocation_(invocation) {}
  ~GioPendingCall() override {
    if (invocation_)
      g_dbus_method_invocation_return_dbus_error(invocation_, "org.freedesktop.DBus.Error.Failed",
                                                 "The player closed before it could do this");
  }
  GioPendingCall(const GioPendingCall&) = delete;
  GioPendingCall& operator=(const GioPendingCall&) = delete;

  void answer() override {
    if (!invocation_) return;
    // A null value sends an empty reply; GIO takes the invocation over here, hence the pointer is
    // dropped.
    g_dbus_method_invocation_return_value(invocation_, nullptr);
    invocation_ = nullptr;
  }
  void refuse(const std::string& why) override {
    if (!invocation_) return;
    // Refusals share one error name so clients can tell a busy player from other failures; the
    // reason text is mended into UTF-8 first.
    g_dbus_method_invocation_return_dbus_error(invocation_, "org.mpris.MediaPlayer2.tonlark.Error.Busy",
                                               validUtf8(why).c_str());
    invocation_ = nullptr;
  }

 private:
  GDBusMethodInvocation* invocation_;
};

class GioMprisService final : public MprisService {
 public:
  GioMprisService(const std::string& address, std::function<void()> wake);
  ~GioMprisService() override;
  GioMprisService(const GioMprisService&) = delete;
  GioMprisService& operator=(const GioMprisService&) = delete;

  void publish(const PlayerState& state) override;
  bool available() const override;
  std::optional<Request> takeRequest(std::chrono::milliseconds limit) override;
  void publishPosition(std::optional<int64_t> positionUs, bool advancing) override;
  void seeked(int64_t positionUs) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct GioMprisService::Impl {
  std::string address;
  std::function<void()> wake;
  // The interface info registered with GDBus points into this node, so it is freed only after the
  // thread has stopped.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection().c_str(), nullptr);

  // The bus thread's callbacks and the program's thread both reach these members, each only under
  // this lock.
  std::mutex mutex;  // guards what follows
  std::condition_variable requestArrived;
  std::deque<Request> requests;
  PlayerState published;
  PositionClock position;
  GDBusConnection* connection = nullptr;  // once the objects are registered
  bool ended = false;                     // the bus thread gave up or was stopped

  gio::GioServiceThread thread;  // last: it starts once the rest is in place

  // Stopping first means no bus callback can run while the members below are being destroyed.
  ~Impl() {
    thread.stop();
    g_dbus_node_info_unref(node);
  }

  void run();
  bool registerObjects(GDBusConnection* bus, std::vector<guint>& registrations);
  bool requestName(GDBusConnection* bus);

  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                               const gchar* property, GError** error, gpointer self);
  static gboolean setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                              const gchar* property, GVariant* value, GError** error, gpointer self);
  void queue(Request request);
};

// Runs on the bus thread. Every way out of it, whether no bus, a failed registration or name, or
// the loop ending, sets `ended` and wakes takeRequest so the program's thread stops waiting.
void GioMprisService::Impl::run() {
  GDBusConnection* bus = gio::connectToBus(address, thread.cancellable());
  if (bus) {
    std::vector<guint> registrations;
    if (registerObjects(bus, registrations) && requestName(bus)) {
      {
        std::lock_guard lock(mutex);
        // Set only once the name is held, so publish and seeked emit nothing until clients can
        // find the player.
        connection = bus;
      }
      thread.runLoop();
      std::lock_guard lock(mutex);
      // Cleared before the objects are unregistered so publish and seeked take no new reference;
      // one they already hold keeps the connection alive until they release it.
      connection = nullptr;
    }
    // Registrations are undone even when the name request failed.
    for (guint registration : registrations) g_dbus_connection_unregister_object(bus, registration);
    g_object_unref(bus);
  }
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  requestArrived.notify_all();
}

bool GioMprisService::Impl::registerObjects(GDBusConnection* bus, std::vector<guint>& registrations) {
  // `this` is passed as the callbacks' user data, so the objects must be unregistered before Impl
  // goes away, as run does before it returns.
  static const GDBusInterfaceVTable vtable = {&Impl::methodCall, &Impl::getProperty, &Impl::setProperty, {}};
  if (!node) return false;
  for (const char* name : {kRootInterface, kPlayerInterface}) {
    GDBusInterfaceInfo* interface = g_dbus_node_info_lookup_interface(node, name);
    guint registration =
        g_dbus_connection_register_object(bus, kObjectPath, interface, &vtable, this, nullptr, nullptr);
    // GDBus returns 0 when the object could not be registered; any registered already are still
    // undone by run.
    if (registration == 0) return false;
    registrations.push_back(registration);
  }
  return true;
}

// The well-known name, or its per-process form when another player holds it already.
bool GioMprisService::Impl::requestName(GDBusConnection* bus) {
  // Example: process 4242 falls back to org.mpris.MediaPlayer2.tonlark.instance4242.
  std::string instanceName = std::string(kBusName) + ".instance" + std::to_string(getpid());
  for (const std::string& name : {std::string(kBusName), instanceName}) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", name.c_str(), kNameDoNotQueue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, thread.cancellable(), nullptr);
    // A failed or cancelled call gives up at once instead of trying the second name.
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // Any other reply, such as the name being held elsewhere, moves on to the per-process name; if
    // that is not ours either, false.
    if (result == kNamePrimaryOwner) return true;
  }
  return false;
}

void GioMprisService::Impl::methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                       gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  std::optional<MediaCommand> command = commandNamed(method);
  // The interface is checked as well, so a root call never becomes a Request.
  if (g_strcmp0(interface, kPlayerInterface) == 0 && command) {
    // The value stays 0 for method commands; the pending call is answered later on the program's
    // thread.
    Request request{*command, 0, std::make_unique<GioPendingCall>(invocation)};
    if (*command == MediaCommand::Seek) {
      // Seek carries a signed offset; SetPosition a track's object path and a position.
      g_variant_get(parameters, "(x)", &request.microseconds);
    } else if (*command == MediaCommand::SetPosition) {
      const gchar* trackId = nullptr;
      // "&o" borrows the path from `parameters`, hence it is copied into the request before the
      // call returns.
      g_variant_get(parameters, "(&ox)", &trackId, &request.microseconds);
      request.trackId = trackId;
    }
    impl->queue(std::move(request));
    return;
  }
  if (g_strcmp0(method, "OpenUri") == 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                               "Tonlark opens files only from its own dialog");
    return;
  }
  // Raise, Quit and Previous: their Can* properties say they do nothing.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* GioMprisService::Impl::getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                             const gchar* property, GError** error, gpointer self) {
  auto* impl = static_cast<Impl*>(self);
  // Any interface other than the root is looked up among the Player properties.
  bool root = g_strcmp0(interface, kRootInterface) == 0;
  if (!root && g_strcmp0(property, "Position") == 0) {
    std::lock_guard lock(impl->mutex);
    // Computed at the moment of the read, since Position is never signalled.
    return g_variant_new_int64(impl->position.now(impl->published));
  }
  const Property* found = findProperty(root ? std::span<const Property>(kRootProperties) : kPlayerProperties, property);
  GVariant* value = nullptr;
  if (found) {
    std::lock_guard lock(impl->mutex);
    value = found->value(impl->published);
  }
  // Every value function returns a variant, so null here means only that the name was unknown.
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return value;
}

// Called on the bus thread. Besides waking a takeRequest already waiting, `wake` tells the
// program's thread, which may be busy elsewhere, that a request is queued.
void GioMprisService::Impl::queue(Request request) {
  {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
  }
  requestArrived.notify_all();
  wake();
}

// A property written is answered at once (the bus wants its answer before the player can act);
// the player presses the box on its own thread, and PropertiesChanged tells what came of it.
gboolean GioMprisService::Impl::setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                            const gchar* property, GVariant* value, GError** error, gpointer self) {
  // Only Player properties can be written; a root property is treated as read-only.
  const Property* found =
      g_strcmp0(interface, kPlayerInterface) == 0 ? findProperty(kPlayerProperties, property) : nullptr;
  if (!found || !found->write) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s cannot be written", property);
    return FALSE;
  }
  // writeShuffle and writeVolume never set `why`; only writeLoopStatus refuses.
  const char* why = "";
  std::optional<Request> request = found->write(value, why);
  if (!request) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "%s", why);
    return FALSE;
  }
  // Queued and accepted at once; the property's new value reaches clients only through publish.
  static_cast<Impl*>(self)->queue(std::move(*request));
  return TRUE;
}

GioMprisService::GioMprisService(const std::string& address, std::function<void()> wake)
    : impl_(std::make_unique<Impl>()) {
  // Filled in before the thread starts, because run reads the address and `wake` from the start.
  impl_->address = address;
  impl_->wake = std::move(wake);
  impl_->thread.start([impl = impl_.get()] { impl->run(); });
}

// Stops the thread while impl_ is still whole.
GioMprisService::~GioMprisService() { impl_->thread.stop(); }

void GioMprisService::publish(const PlayerState& state) {
  GDBusConnection* bus = nullptr;
  PlayerState before;
  {
    std::lock_guard lock(impl_->mutex);
    // An unchanged state sends nothing and keeps the old one.
    if (state == impl_->published) return;
    before = std::exchange(impl_->published, state);
    // The reference is taken under the lock so the connection stays usable for the emit after
    // unlocking, even if run clears it meanwhile.
    if (impl_->connection) bus = G_DBUS_CONNECTION(g_object_ref(impl_->connection));
  }
  if (!bus) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // Passing null for "as" sends an empty invalidated list; g_variant_new ends the builder, so it
  // is cleared only when left unused.
  if (addChangedProperties(properties, before, state))
    g_dbus_connection_emit_signal(bus, nullptr, kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kPlayerInterface, &properties, nullptr), nullptr);
  else
    g_variant_builder_clear(&properties);
  g_object_unref(bus);
}

void GioMprisService::publishPosition(std::optional<int64_t> positionUs, bool advancing) {
  std::lock_guard lock(impl_->mutex);
  // The clock advances only when a position is known; reads count on from this moment.
  impl_->position = PositionClock{positionUs, advancing && positionUs, std::chrono::steady_clock::now()};
}

void GioMprisService::seeked(int64_t positionUs) {
  GDBusConnection* bus = nullptr;
  {
    std::lock_guard lock(impl_->mutex);
    // Keeps `advancing` as the last publishPosition set it and restarts counting from the new
    // position.
    impl_->position.positionUs = positionUs;
    impl_->position.readAt = std::chrono::steady_clock::now();
    if (impl_->connection) bus = G_DBUS_CONNECTION(g_object_ref(impl_->connection));
  }
  if (!bus) return;
  g_dbus_connection_emit_signal(bus, nullptr, kObjectPath, kPlayerInterface, "Seeked", g_variant_new("(x)", positionUs),
                                nullptr);
  g_object_unref(bus);
}

bool GioMprisService::available() const {
  std::lock_guard lock(impl_->mutex);
  // False once run has finished, for whatever reason, so the program can stop expecting requests.
  return !impl_->ended;
}

std::optional<Request> GioMprisService::takeRequest(std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  // Wakes early for a request or when the bus thread ends; requests queued before the end are
  // still handed out.
  impl_->requestArrived.wait_for(lock, limit, [this] { return !impl_->requests.empty() || impl_->ended; });
  // Empty on timeout, or when the thread has ended and nothing is left to take.
  if (impl_->requests.empty()) return std::nullopt;
  Request request = std::move(impl_->requests.front());
  impl_->requests.pop_front();
  return request;
}

class GioBusModule final : public BusModule {
 public:
  // Each call starts a service with its own bus thread and connection.
  std::unique_ptr<MprisService> serve(const std::string& address, std::function<void()> wake) override {
    return std::make_unique<GioMprisService>(address, std::move(wake));
  }
};

}  // namespace
}  // namespace tl::host::bus

extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  // One static module for the process, handed to offerHostModule with the interface the program
  // asks for.
  static tl::host::bus::GioBusModule module;
  return tl::runtime::offerHostModule<tl::host::bus::BusModule>(module, *wanted);
}
