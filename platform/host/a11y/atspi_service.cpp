/*
 * Serves the accessible tree to screen readers over the accessibility bus from a GIO service
 * thread. That thread finds the bus, registers one subtree for every node plus a cache object,
 * embeds the application with the registry and then runs its loop. Each incoming call reads a
 * snapshot of the tree that publish last swapped in under the mutex. Calls that only read are
 * answered at once. Calls that act become Requests, queued for the program's thread, which calls
 * takeRequest after the wake callback and later answers each through the reply the request
 * carries. publish also emits the program's events as signals while the connection is up.
 */
#include "atspi_service.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include <gio/gio.h>

#include "atspi_interfaces.h"
#include "gio_service_thread.h"

namespace tl::host::a11y {
namespace {

// Incoming interface names lose this prefix before matching, so "org.a11y.atspi.Text" is handled
// as "Text".
constexpr const char* kPrefix = "org.a11y.atspi.";
// Used in null references, and as the desktop path until the registry answers Embed.
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRegistryRoot = "/org/a11y/atspi/accessible/root";
// Coordinate type 1 makes Component positions relative to the node's window; every other value is
// treated as screen coordinates with origin (0, 0).
constexpr guint32 kCoordWindow = 1;

// Which interface flag each served interface needs (Accessible is on every node).
struct Served {
  // Appended to kPrefix to form the full interface name.
  const char* name;
  // 0 means every node offers the interface; otherwise the node's interfaces bits must include it.
  unsigned flag;
};
// Both introspection and GetInterfaces walk this table in order, so the two always report the same
// set for a node.
constexpr Served kServed[] = {{"Accessible", 0},         {"Application", kApplication}, {"Component", kComponent},
                              {"Action", kAction},       {"Text", kText},               {"EditableText", kEditableText},
                              {"Selection", kSelection}};

// "w1" becomes "/org/a11y/atspi/accessible/w1".
std::string pathOf(const std::string& node) { return std::string(kObjectRoot) + "/" + node; }
// rfind with position 0 is a starts-with test; a null path, a path outside the subtree or the
// subtree root itself all give the empty string.
std::string nodeOf(const gchar* path) {
  std::string text = path ? path : "";
  std::string prefix = std::string(kObjectRoot) + "/";
  return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : "";
}

// Holds a pending method invocation until the program's thread answers it; returning a value
// consumes the invocation, so it is cleared afterwards and later answers do nothing.
class GioReply final : public PendingReply {
 public:
  explicit GioReply(GDBusMethodInvocation* invocation) : invocation_(invocation) {}
  // A request dropped unanswered, for instance when the queue is cleared on shutdown, still sends
  // the caller an error instead of leaving it waiting for its timeout.
  ~GioReply() override {
    if (invocation_)
      g_dbus_method_invocation_return_dbus_error(invocation_, "org.freedesktop.DBus.Error.Failed",
                                                 "Tonlark closed before it could do this");
  }
  GioReply(const GioReply&) = delete;
  GioReply& operator=(const GioReply&) = delete;
  void answer(bool done) override {
    if (!invocation_) return;
    g_dbus_method_invocation_return_value(invocation_, g_variant_new("(b)", done));
    invocation_ = nullptr;
  }

 private:
  GDBusMethodInvocation* invocation_;
};

// The text between two character offsets (-1 as the end: to the end of the text).
std::string slice(const std::string& text, int start, int end) {
  int count = characterCount(text);
  if (end < 0 || end > count) end = count;
  start = std::clamp(start, 0, end);
  size_t from = byteOffset(text, start);
  return text.substr(from, byteOffset(text, end) - from);
}

// The unit of text around `offset`: a character, a word, or (for sentences, lines and
// paragraphs, all the same in a one-line field) the whole text. Returns the range in characters.
std::pair<int, int> unitAt(const std::string& text, int offset, bool character, bool word) {
  int count = characterCount(text);
  if (character) return offset < 0 || offset >= count ? std::pair{offset, offset} : std::pair{offset, offset + 1};
  if (!word) return {0, count};
  int start = std::clamp(offset, 0, count), end = start;
  auto isSpace = [&](int at) { return slice(text, at, at + 1) == " "; };
  while (start > 0 && !isSpace(start - 1)) --start;
  while (end < count && !isSpace(end)) ++end;
  while (end < count && isSpace(end)) ++end;
  return {start, end};
}

class GioAtspiService final : public AtspiService {
 public:
  // Stores the addresses and wake callback before starting the thread, so run sees them set.
  GioAtspiService(std::string busAddress, std::string sessionAddress, std::function<void()> wake);
  ~GioAtspiService() override;
  GioAtspiService(const GioAtspiService&) = delete;
  GioAtspiService& operator=(const GioAtspiService&) = delete;

  void publish(SharedTree tree, const std::vector<Event>& events) override;
  std::optional<Request> takeRequest() override;

 private:
  void run();
  std::string findBus(GCancellable* cancellable) const;
  bool registerObjects(GDBusConnection* bus);
  void embed(GDBusConnection* bus);

  GVariant* reference(const std::string& node) const;
  SharedTree tree() const;
  GVariant* propertyOf(const Node& node, const std::string& interface, const gchar* property) const;
  GVariant* answer(const Tree& tree, const std::string& node, const Node& at, const std::string& interface,
                   const gchar* method, GVariant* parameters) const;
  void queue(Request request);

  static void methodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                         const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface,
                               const gchar* property, GError** error, gpointer self);
  static gboolean setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                              GVariant* value, GError**, gpointer self);

  // Immutable once the thread runs.
  const std::string busAddress_, sessionAddress_;
  // Called after each queued request, outside the lock.
  const std::function<void()> wake_;
  // Null if the XML fails to parse, in which case registerObjects serves nothing.
  GDBusNodeInfo* info_ = g_dbus_node_info_new_for_xml(kAtspiIntrospection, nullptr);

  mutable std::mutex mutex_;  // guards what follows
  // Starts with no nodes, so calls arriving before the first publish get UnknownObject.
  SharedTree tree_ = std::make_shared<Tree>();
  std::deque<Request> requests_;
  // Set by run after registration and cleared when the loop ends; publish emits events only while
  // it is set.
  GDBusConnection* connection_ = nullptr;  // while the objects are served
  std::string uniqueName_;
  // Filled from the registry's Embed reply; until then the application's Parent is ("", the null
  // path).
  std::string desktopName_, desktopPath_ = kNullPath;  // the registry's desktop, our parent
  // Written by the registry through the Id property and read back by getProperty.
  int id_ = 0;

  gio::GioServiceThread thread_;  // last: it starts once the rest is in place
};

GioAtspiService::GioAtspiService(std::string busAddress, std::string sessionAddress, std::function<void()> wake)
    : busAddress_(std::move(busAddress)), sessionAddress_(std::move(sessionAddress)), wake_(std::move(wake)) {
  // run executes on the service thread; everything it touches is already initialized.
  thread_.start([this] { run(); });
}

// Stops the thread first, so no callback reaches requests_ or info_ while they are freed; clearing
// requests_ destroys pending GioReply objects, which answer their callers with an error.
GioAtspiService::~GioAtspiService() {
  thread_.stop();
  requests_.clear();
  if (info_) g_dbus_node_info_unref(info_);
}

// An explicit bus address wins; without one and without a session address the result is empty and
// no bus is used. Otherwise the launcher's GetAddress is asked, with a 5000 ms timeout; any
// failure gives "".
std::string GioAtspiService::findBus(GCancellable* cancellable) const {
  if (!busAddress_.empty() || sessionAddress_.empty()) return busAddress_;
  GDBusConnection* session = gio::connectToBus(sessionAddress_, cancellable);
  if (!session) return "";
  std::string address;
  // Only a launcher already running counts: the bridge never starts the accessibility bus itself.
  GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
                                                cancellable, nullptr);
  if (reply) {
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    // g_variant_get with "(&s)" borrows the string from reply, so it is copied before the unref.
    address = text;
    g_variant_unref(reply);
  }
  g_object_unref(session);
  return address;
}

// connection_ and uniqueName_ are set before embed, so signals and references made during and
// after embedding carry our unique name. Clearing connection_ after the loop makes later publish
// calls skip emitting. The flush sends queued replies and signals before the connection is
// dropped, even when registration failed.
void GioAtspiService::run() {
  std::string address = findBus(thread_.cancellable());
  GDBusConnection* bus = address.empty() ? nullptr : gio::connectToBus(address, thread_.cancellable());
  if (bus) {
    if (registerObjects(bus)) {
      {
        std::lock_guard lock(mutex_);
        connection_ = bus;
        uniqueName_ = g_dbus_connection_get_unique_name(bus);
      }
      embed(bus);
      thread_.runLoop();
      std::lock_guard lock(mutex_);
      connection_ = nullptr;
    }
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
}

bool GioAtspiService::registerObjects(GDBusConnection* bus) {
  // Static because GDBus keeps the pointer for as long as the registrations last; the service
  // arrives as user data.
  static const GDBusInterfaceVTable vtable = {&methodCall, &getProperty, &setProperty, {}};
  static const GDBusSubtreeVTable subtree = {
      // Enumerate: every node of the tree.
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) -> gchar** {
        SharedTree tree = static_cast<GioAtspiService*>(self)->tree();
        GPtrArray* names = g_ptr_array_new();
        for (const auto& entry : tree->nodes) g_ptr_array_add(names, g_strdup(entry.first.c_str()));
        g_ptr_array_add(names, nullptr);
        return reinterpret_cast<gchar**>(g_ptr_array_free(names, FALSE));
      },
      // Introspect: the interfaces that node offers.
      [](GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer self) -> GDBusInterfaceInfo** {
        auto* service = static_cast<GioAtspiService*>(self);
        SharedTree tree = service->tree();
        const Node* at = node ? tree->find(node) : nullptr;
        if (!at) return nullptr;
        GPtrArray* infos = g_ptr_array_new();
        for (const Served& served : kServed) {
          if (served.flag && !(at->interfaces & served.flag)) continue;
          std::string name = std::string(kPrefix) + served.name;
          g_ptr_array_add(infos, g_dbus_interface_info_ref(g_dbus_node_info_lookup_interface(service->info_, name.c_str())));
        }
        g_ptr_array_add(infos, nullptr);
        return reinterpret_cast<GDBusInterfaceInfo**>(g_ptr_array_free(infos, FALSE));
      },
      // Dispatch: one vtable for all.
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, gpointer* userData,
         gpointer self) -> const GDBusInterfaceVTable* {
        *userData = self;
        return &vtable;
      },
      {}};
  if (!info_) return false;
  // The flag lets GDBus dispatch to paths that enumerate did not list.
  guint tree = g_dbus_connection_register_subtree(bus, kObjectRoot, &subtree, G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                                  this, nullptr, nullptr);
  GDBusInterfaceInfo* cache = g_dbus_node_info_lookup_interface(info_, "org.a11y.atspi.Cache");
  // Calls to the cache object go through methodCall too, which answers the Cache interface before
  // looking for a node.
  guint cacheObject = g_dbus_connection_register_object(bus, kCachePath, cache, &vtable, this, nullptr, nullptr);
  return tree != 0 && cacheObject != 0;
}

// Tells the registry that the application is there, as toolkits do; its answer is the desktop.
void GioAtspiService::embed(GDBusConnection* bus) {
  std::string unique = g_dbus_connection_get_unique_name(bus);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kRegistry, kRegistryRoot, "org.a11y.atspi.Socket", "Embed",
      g_variant_new("((so))", unique.c_str(), pathOf(kApplicationNode).c_str()), G_VARIANT_TYPE("((so))"),
      G_DBUS_CALL_FLAGS_NONE, 5000, thread_.cancellable(), nullptr);
  if (!reply) return;
  const gchar *name = nullptr, *path = nullptr;
  g_variant_get(reply, "((&s&o))", &name, &path);
  std::lock_guard lock(mutex_);
  desktopName_ = name;
  desktopPath_ = path;
  g_variant_unref(reply);
}

// Copies the shared pointer under the lock, so a caller's snapshot stays alive even if publish
// replaces tree_ meanwhile.
SharedTree GioAtspiService::tree() const {
  std::lock_guard lock(mutex_);
  return tree_;
}

// Locks mutex_, which is not recursive, so callers must not hold it. An empty node is the
// application's parent, the registry's desktop; any other node is paired with our unique name.
GVariant* GioAtspiService::reference(const std::string& node) const {
  std::lock_guard lock(mutex_);
  if (node.empty()) return g_variant_new("(so)", desktopName_.c_str(), desktopPath_.c_str());
  return g_variant_new("(so)", uniqueName_.c_str(), pathOf(node).c_str());
}

// The reference returned for indexes and points that match no node.
GVariant* nullReference() { return g_variant_new("(so)", "", kNullPath); }

// Returns a floating value, or null for a property this interface does not have, which getProperty
// turns into UnknownProperty.
GVariant* GioAtspiService::propertyOf(const Node& node, const std::string& interface, const gchar* property) const {
  std::string name = property;
  if (interface == "Accessible") {
    if (name == "Name") return g_variant_new_string(node.name.c_str());
    if (name == "Description") return g_variant_new_string(node.description.c_str());
    if (name == "Parent") return reference(node.parent);
    if (name == "ChildCount") return g_variant_new_int32(int(node.children.size()));
    if (name == "Locale") return g_variant_new_string("C");
    if (name == "AccessibleId" || name == "HelpText") return g_variant_new_string("");
  } else if (interface == "Application") {
    if (name == "ToolkitName") return g_variant_new_string("Tonlark");
    if (name == "Version") return g_variant_new_string("1.0");
    if (name == "AtspiVersion") return g_variant_new_string("2.1");
    if (name == "Id") {
      // Locked because setProperty writes id_.
      std::lock_guard lock(mutex_);
      return g_variant_new_int32(id_);
    }
  } else if (interface == "Action") {
    if (name == "NActions") return g_variant_new_int32(int(node.actions.size()));
  } else if (interface == "Text") {
    if (name == "CharacterCount") return g_variant_new_int32(characterCount(node.text));
    if (name == "CaretOffset") return g_variant_new_int32(node.caret);
  } else if (interface == "Selection") {
    if (name == "NSelectedChildren") {
      // Counts children carrying the Selected bit, looked up in a fresh snapshot.
      SharedTree tree = this->tree();
      int count = 0;
      for (const std::string& child : node.children)
        if (const Node* item = tree->find(child); item && (item->states & bit(State::Selected))) ++count;
      return g_variant_new_int32(count);
    }
  }
  return nullptr;
}

// wake_ runs after the lock is released, so it may call takeRequest at once without deadlocking on
// mutex_.
void GioAtspiService::queue(Request request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  wake_();
}

// The answer to a call that reads (floating), or null for one this node does not know.
GVariant* GioAtspiService::answer(const Tree& tree, const std::string& node, const Node& at,
                                  const std::string& interface, const gchar* methodName, GVariant* parameters) const {
  const std::string method = methodName;
  if (interface == "Accessible") {
    if (method == "GetChildAtIndex") {
      gint32 index = 0;
      g_variant_get(parameters, "(i)", &index);
      bool valid = index >= 0 && size_t(index) < at.children.size();
      // An out-of-range index yields the null reference instead of an error.
      return g_variant_new("(@(so))", valid ? reference(at.children[size_t(index)]) : nullReference());
    }
    if (method == "GetChildren") {
      GVariantBuilder children;
      g_variant_builder_init(&children, G_VARIANT_TYPE("a(so)"));
      for (const std::string& child : at.children) g_variant_builder_add_value(&children, reference(child));
      return g_variant_new("(a(so))", &children);
    }
    // -1 for the application, which has no parent, and for a node its parent does not list.
    if (method == "GetIndexInParent") {
      int index = -1;
      if (const Node* parent = at.parent.empty() ? nullptr : tree.find(at.parent)) {
        auto found = std::find(parent->children.begin(), parent->children.end(), node);
        if (found != parent->children.end()) index = int(found - parent->children.begin());
      }
      return g_variant_new("(i)", index);
    }
    if (method == "GetRelationSet") {
      GVariantBuilder relations;
      g_variant_builder_init(&relations, G_VARIANT_TYPE("a(ua(so))"));
      for (const auto& [type, targets] : at.relations) {
        GVariantBuilder refs;
        g_variant_builder_init(&refs, G_VARIANT_TYPE("a(so)"));
        for (const std::string& target : targets) g_variant_builder_add_value(&refs, reference(target));
        g_variant_builder_add(&relations, "(ua(so))", static_cast<guint32>(type), &refs);
      }
      return g_variant_new("(a(ua(so)))", &relations);
    }
    if (method == "GetRole") return g_variant_new("(u)", static_cast<guint32>(at.role));
    if (method == "GetRoleName" || method == "GetLocalizedRoleName") return g_variant_new("(s)", roleName(at.role));
    // The 64-bit set goes out as two 32-bit words, low first: Focused (12) is bit 12 of the first
    // word, Checkable (41) bit 9 of the second.
    if (method == "GetState") {
      GVariantBuilder words;
      g_variant_builder_init(&words, G_VARIANT_TYPE("au"));
      g_variant_builder_add(&words, "u", static_cast<guint32>(at.states));
      g_variant_builder_add(&words, "u", static_cast<guint32>(at.states >> 32));
      return g_variant_new("(au)", &words);
    }
    if (method == "GetAttributes") return g_variant_new("(@a{ss})", g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0));
    if (method == "GetApplication") return g_variant_new("(@(so))", reference(kApplicationNode));
    if (method == "GetInterfaces") {
      GVariantBuilder names;
      g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
      for (const Served& served : kServed)
        if (!served.flag || (at.interfaces & served.flag))
          g_variant_builder_add(&names, "s", (std::string(kPrefix) + served.name).c_str());
      return g_variant_new("(as)", &names);
    }
  } else if (interface == "Application") {
    if (method == "GetLocale") return g_variant_new("(s)", "C");
    // Listener registrations are accepted and ignored: events are emitted whether or not anyone
    // registered.
    if (method == "RegisterEventListener" || method == "DeregisterEventListener") return g_variant_new("()");
    if (method == "GetApplicationBusAddress") return g_variant_new("(s)", "");
  } else if (interface == "Component") {
    // The window is the node's path element up to its first 'c'; with no 'c' the whole element is
    // used, so such a node is its own window.
    const Node* window = tree.find(node.substr(0, node.find('c')));
    // For a window at (100, 50), a control at screen (130, 80) reports (30, 30) in window
    // coordinates. With no window found, the origin is (0, 0).
    auto origin = [&](guint32 coords) {
      return coords == kCoordWindow && window ? std::pair{window->extents.x, window->extents.y} : std::pair{0, 0};
    };
    if (method == "GetExtents") {
      guint32 coords = 0;
      g_variant_get(parameters, "(u)", &coords);
      auto [x0, y0] = origin(coords);
      const Extents& e = at.extents;
      return g_variant_new("((iiii))", e.x - x0, e.y - y0, e.width, e.height);
    }
    if (method == "GetPosition") {
      guint32 coords = 0;
      g_variant_get(parameters, "(u)", &coords);
      auto [x0, y0] = origin(coords);
      return g_variant_new("(ii)", at.extents.x - x0, at.extents.y - y0);
    }
    if (method == "GetSize") return g_variant_new("(ii)", at.extents.width, at.extents.height);
    // The given point is converted back to screen coordinates by adding the origin, then tested
    // against half-open extents, so the right and bottom edges lie outside.
    if (method == "Contains" || method == "GetAccessibleAtPoint") {
      gint32 x = 0, y = 0;
      guint32 coords = 0;
      g_variant_get(parameters, "(iiu)", &x, &y, &coords);
      auto [x0, y0] = origin(coords);
      auto inside = [&, x0 = x0, y0 = y0](const Extents& e) {
        return x + x0 >= e.x && x + x0 < e.x + e.width && y + y0 >= e.y && y + y0 < e.y + e.height;
      };
      if (method == "Contains") return g_variant_new("(b)", inside(at.extents));
      // The last child drawn at the point: later controls lie over earlier frames.
      for (auto child = at.children.rbegin(); child != at.children.rend(); ++child) {
        const Node* found = tree.find(*child);
        if (found && (found->interfaces & kComponent) && found->role != Role::Panel && inside(found->extents))
          return g_variant_new("(@(so))", reference(*child));
      }
      return g_variant_new("(@(so))", nullReference());
    }
    // 7 for frames, dialogs and alerts, 3 for every other role.
    if (method == "GetLayer") return g_variant_new("(u)", at.role == Role::Frame || at.role == Role::Dialog || at.role == Role::Alert ? 7u : 3u);
    if (method == "GetMDIZOrder") return g_variant_new("(n)", gint16(0));
    if (method == "GetAlpha") return g_variant_new("(d)", 1.0);
  } else if (interface == "Action") {
    // Parsed only when the call carries one int, so GetActions, which takes none, leaves -1.
    gint32 index = -1;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(i)"))) g_variant_get(parameters, "(i)", &index);
    bool valid = index >= 0 && size_t(index) < at.actions.size();
    if (method == "GetName" || method == "GetLocalizedName")
      return g_variant_new("(s)", valid ? at.actions[size_t(index)].c_str() : "");
    if (method == "GetDescription" || method == "GetKeyBinding") return g_variant_new("(s)", "");
    if (method == "GetActions") {
      GVariantBuilder actions;
      g_variant_builder_init(&actions, G_VARIANT_TYPE("a(sss)"));
      // Each action name serves as both name and localized name, with an empty key binding.
      for (const std::string& action : at.actions) g_variant_builder_add(&actions, "(sss)", action.c_str(), action.c_str(), "");
      return g_variant_new("(a(sss))", &actions);
    }
  } else if (interface == "Text") {
    const std::string& text = at.text;
    // The default end of -1 means to the end of the text.
    if (method == "GetText") {
      gint32 start = 0, end = -1;
      g_variant_get(parameters, "(ii)", &start, &end);
      return g_variant_new("(s)", slice(text, start, end).c_str());
    }
    if (method == "GetCharacterAtOffset") {
      gint32 offset = 0;
      g_variant_get(parameters, "(i)", &offset);
      std::string character = slice(text, offset, offset + 1);
      // The code point of the character at offset, or 0 when the offset lies outside the text.
      return g_variant_new("(i)", character.empty() ? 0 : gint32(g_utf8_get_char(character.c_str())));
    }
    if (method == "GetTextAtOffset" || method == "GetTextBeforeOffset" || method == "GetTextAfterOffset" ||
        method == "GetStringAtOffset") {
      gint32 offset = 0;
      guint32 unit = 0;
      g_variant_get(parameters, "(iu)", &offset, &unit);
      // Boundaries: 0 a character, 1 and 2 a word; granularities: 0 a character, 1 a word.
      bool character = unit == 0, word = method == "GetStringAtOffset" ? unit == 1 : (unit == 1 || unit == 2);
      // Every unit other than character or word covers the whole text, as unitAt describes.
      auto [start, end] = unitAt(text, offset, character, word);
      // The unit ending just before this one: in "ab cd" the word at 4 is {3, 5}, and the one
      // before is unitAt(2) = {0, 3}. At the start of the text the result is empty.
      if (method == "GetTextBeforeOffset") std::tie(start, end) = start > 0 ? unitAt(text, start - 1, character, word) : std::pair{0, 0};
      // The unit starting where this one ends, or an empty range at the end of the text.
      if (method == "GetTextAfterOffset") std::tie(start, end) = end < characterCount(text) ? unitAt(text, end, character, word) : std::pair{end, end};
      return g_variant_new("(sii)", slice(text, start, end).c_str(), start, end);
    }
    if (method == "GetAttributeValue") return g_variant_new("(s)", "");
    if (method == "GetAttributes") {
      // No attributes, as one run over the whole text.
      return g_variant_new("(@a{ss}ii)", g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0), 0, characterCount(text));
    }
    if (method == "GetAttributeRun") {
      return g_variant_new("(@a{ss}ii)", g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0), 0, characterCount(text));
    }
    if (method == "GetDefaultAttributes" || method == "GetDefaultAttributeSet")
      return g_variant_new("(@a{ss})", g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0));
    if (method == "GetCharacterExtents" || method == "GetRangeExtents") {
      const Extents& e = at.extents;
      // The whole field's screen extents, whatever the offsets or coordinate type.
      return g_variant_new("(iiii)", e.x, e.y, e.width, e.height);
    }
    // Points are never mapped to offsets.
    if (method == "GetOffsetAtPoint") return g_variant_new("(i)", -1);
    // A selection exists only when start and end differ; GetSelection reports it in ascending
    // order whichever end is larger.
    if (method == "GetNSelections") return g_variant_new("(i)", at.selectionStart != at.selectionEnd ? 1 : 0);
    if (method == "GetSelection") {
      bool any = at.selectionStart != at.selectionEnd;
      return g_variant_new("(ii)", any ? std::min(at.selectionStart, at.selectionEnd) : 0,
                           any ? std::max(at.selectionStart, at.selectionEnd) : 0);
    }
    // Caret and selection changes are refused.
    if (method == "SetCaretOffset" || method == "AddSelection" || method == "RemoveSelection" || method == "SetSelection")
      return g_variant_new("(b)", FALSE);
  } else if (interface == "EditableText") {
    if (method == "CopyText") return g_variant_new("()");
    if (method == "CutText" || method == "PasteText") return g_variant_new("(b)", FALSE);
  } else if (interface == "Selection") {
    // Children carrying Selected, in child order. GetSelectedChild indexes this list, while
    // IsChildSelected indexes all children.
    std::vector<std::string> selected;
    for (const std::string& child : at.children)
      if (const Node* item = tree.find(child); item && (item->states & bit(State::Selected))) selected.push_back(child);
    if (method == "GetSelectedChild") {
      gint32 index = 0;
      g_variant_get(parameters, "(i)", &index);
      bool valid = index >= 0 && size_t(index) < selected.size();
      return g_variant_new("(@(so))", valid ? reference(selected[size_t(index)]) : nullReference());
    }
    if (method == "IsChildSelected") {
      gint32 index = 0;
      g_variant_get(parameters, "(i)", &index);
      bool valid = index >= 0 && size_t(index) < at.children.size();
      return g_variant_new("(b)", valid && std::find(selected.begin(), selected.end(), at.children[size_t(index)]) != selected.end());
    }
    if (method == "SelectAll") return g_variant_new("(b)", FALSE);  // a list box of one selection
  }
  return nullptr;
}

// The calls that act, each as the request the program's thread performs; none for the rest.
std::optional<Request> requestFor(const std::string& node, const Node& at, const std::string& interface,
                                  const std::string& method, GVariant* parameters) {
  // DoAction leaves kind at its default and carries the action index.
  Request request;
  request.node = node;
  if (interface == "Action" && method == "DoAction") {
    g_variant_get(parameters, "(i)", &request.index);
    // A bad index yields no request; methodCall then answers false, since answer has nothing for
    // DoAction.
    if (request.index < 0 || size_t(request.index) >= at.actions.size()) return std::nullopt;
    return request;
  }
  if (interface == "Component" && method == "GrabFocus") {
    request.kind = Request::Kind::GrabFocus;
    return request;
  }
  if (interface == "EditableText") {
    if (method == "SetTextContents") {
      const gchar* text = nullptr;
      g_variant_get(parameters, "(&s)", &text);
      request.kind = Request::Kind::SetText;
      request.text = text;
      return request;
    }
    if (method == "InsertText") {
      const gchar* text = nullptr;
      gint32 length = 0;
      g_variant_get(parameters, "(i&si)", &request.index, &text, &length);
      request.kind = Request::Kind::InsertText;
      // Length counts characters and trims the inserted text; a negative length keeps all of it.
      request.text = slice(text, 0, length);
      return request;
    }
    if (method == "DeleteText") {
      g_variant_get(parameters, "(ii)", &request.index, &request.length);
      request.kind = Request::Kind::DeleteText;
      return request;
    }
  }
  if (interface == "Selection") {
    if (method == "SelectChild" || method == "DeselectChild" || method == "DeselectSelectedChild") {
      g_variant_get(parameters, "(i)", &request.index);
      request.kind = method == "SelectChild" ? Request::Kind::SelectChild : Request::Kind::DeselectChild;
      // DeselectSelectedChild is sent as a DeselectChild request with index -1.
      if (method == "DeselectSelectedChild") request.index = -1;
      return request;
    }
    if (method == "ClearSelection") {
      request.kind = Request::Kind::ClearSelection;
      return request;
    }
  }
  return std::nullopt;
}

// Order: Cache is answered first, since its path is no node. Then the node is found in one
// snapshot; acting calls are queued with their invocation; reading calls are answered at once;
// acting interfaces answer false to anything else; all remaining calls get UnknownMethod.
void GioAtspiService::methodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar* interfaceName,
                                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                 gpointer self) {
  auto* service = static_cast<GioAtspiService*>(self);
  std::string interface = g_str_has_prefix(interfaceName, kPrefix) ? interfaceName + strlen(kPrefix) : interfaceName;
  if (interface == "Cache") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a((so)(so)(so)iiassusau))",
                                  g_variant_new_array(G_VARIANT_TYPE("((so)(so)(so)iiassusau)"), nullptr, 0)));
    return;
  }
  SharedTree tree = service->tree();
  const std::string node = nodeOf(path);
  const Node* at = tree->find(node);
  if (!at) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject",
                                               "This object is gone");
    return;
  }
  if (std::optional<Request> request = requestFor(node, *at, interface, method, parameters)) {
    // The reply, and with it the invocation, now belongs to the request; the caller's answer comes
    // when the program answers it or when the request is destroyed.
    request->reply = std::make_unique<GioReply>(invocation);
    service->queue(std::move(*request));
    return;
  }
  if (GVariant* reply = service->answer(*tree, node, *at, interface, method, parameters)) {
    g_dbus_method_invocation_return_value(invocation, reply);
    return;
  }
  // Unhandled calls on these interfaces, such as DoAction with a bad index, report false rather
  // than an error.
  if (interface == "Action" || interface == "EditableText" || interface == "Selection") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    return;
  }
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

GVariant* GioAtspiService::getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar* interfaceName,
                                       const gchar* property, GError** error, gpointer self) {
  auto* service = static_cast<GioAtspiService*>(self);
  SharedTree tree = service->tree();
  // A path with no node in the snapshot ends as UnknownProperty.
  const Node* at = tree->find(nodeOf(path));
  std::string interface = g_str_has_prefix(interfaceName, kPrefix) ? interfaceName + strlen(kPrefix) : interfaceName;
  GVariant* value = at ? service->propertyOf(*at, interface, property) : nullptr;
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return value;
}

gboolean GioAtspiService::setProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* property, GVariant* value, GError** error, gpointer self) {
  auto* service = static_cast<GioAtspiService*>(self);
  // Only Id, and only as an int32, is writable; every other write is refused as read-only.
  if (g_strcmp0(property, "Id") != 0 || !g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s cannot be set", property);
    return FALSE;
  }
  std::lock_guard lock(service->mutex_);
  service->id_ = g_variant_get_int32(value);
  return TRUE;
}

// The tree is swapped even with no connection, so reads see it as soon as the bus is up. The
// connection is referenced so it stays valid after the lock is released, even if run clears
// connection_.
void GioAtspiService::publish(SharedTree tree, const std::vector<Event>& events) {
  GDBusConnection* bus = nullptr;
  {
    std::lock_guard lock(mutex_);
    tree_ = std::move(tree);
    if (connection_ && !events.empty()) bus = G_DBUS_CONNECTION(g_object_ref(connection_));
  }
  if (!bus) return;
  // Sending only queues the message for GDBus's own thread: the program never waits here.
  for (const Event& event : events) {
    // Number events always send 0 as their value; Node events refer to the node named in text, the
    // desktop when text is empty.
    GVariant* value = event.kind == Event::Value::String ? g_variant_new_string(event.text.c_str())
                      : event.kind == Event::Value::Node ? reference(event.text)
                                                         : g_variant_new_int32(0);
    std::string interface = std::string(kPrefix) + "Event." + event.category;
    // A null destination broadcasts the signal to every listener on the bus.
    g_dbus_connection_emit_signal(bus, nullptr, pathOf(event.node).c_str(), interface.c_str(), event.member.c_str(),
                                  g_variant_new("(siiv@a{sv})", event.detail.c_str(), event.detail1, event.detail2,
                                                value, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                  nullptr);
  }
  g_object_unref(bus);
}

// Requests come out in the order they were queued; the caller answers each through its reply.
std::optional<Request> GioAtspiService::takeRequest() {
  std::lock_guard lock(mutex_);
  if (requests_.empty()) return std::nullopt;
  Request request = std::move(requests_.front());
  requests_.pop_front();
  return request;
}

class GioAtspiModule final : public AtspiModule {
 public:
  std::unique_ptr<AtspiService> serve(const std::string& busAddress, const std::string& sessionAddress,
                                      std::function<void()> wake) override {
    // Each call creates its own service, which starts its own thread.
    return std::make_unique<GioAtspiService>(busAddress, sessionAddress, std::move(wake));
  }
};

}  // namespace
}  // namespace tl::host::a11y

// The exported C entry: it hands the process-wide module to offerHostModule along with the
// requested ABI.
extern "C" __attribute__((visibility("default"))) void* tonlark_module(const tl::runtime::HostModuleAbi* wanted) {
  static tl::host::a11y::GioAtspiModule module;
  return tl::runtime::offerHostModule<tl::host::a11y::AtspiModule>(module, *wanted);
}
