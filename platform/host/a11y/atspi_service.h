// The AT-SPI 2 service on the accessibility bus: serves the accessible tree under
// /org/a11y/atspi/accessible and registers the application with the registry (Socket.Embed), as
// toolkits do. GDBus serves it in the module "atspi" (tonlark-atspi.so) on a thread of its own that
// never calls USER or the program: every read is answered from the last published tree, and each
// request that acts (an action, new text, the focus, a selection) waits in a queue for the
// program's thread, which answers it once it has been performed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessible_tree.h"
#include "runtime/host_module_abi.h"

namespace tl::host::a11y {

// The caller of one request, answered once from any thread; one dropped unanswered gets an error.
class PendingReply {
 public:
  virtual ~PendingReply() = default;
  virtual void answer(bool done) = 0;
};

struct Request {
  enum class Kind { Action, SetText, InsertText, DeleteText, GrabFocus, SelectChild, DeselectChild, ClearSelection };
  Kind kind = Kind::Action;
  std::string node;
  int index = 0;  // Action: the action; SelectChild, DeselectChild: the child; Insert/DeleteText: the offset
  int length = 0;  // DeleteText: the end offset
  std::string text;
  std::unique_ptr<PendingReply> reply;
};

class AtspiService {
 public:
  virtual ~AtspiService() = default;
  // Program thread: the tree as it now is, and the events that led there (sent after the tree is
  // in place, so that a screen reader reacting to one reads the new tree). Never waits on the bus.
  virtual void publish(SharedTree tree, const std::vector<Event>& events) = 0;
  // Program thread: the oldest waiting request, if any.
  virtual std::optional<Request> takeRequest() = 0;
};

class AtspiModule {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"atspi", 1, "the accessibility module"};

  // Finds the accessibility bus (`busAddress`, else org.a11y.Bus.GetAddress on the session bus at
  // `sessionAddress`) on the service's thread, and serves there. `wake` is called on that thread
  // when a request arrives. Without an accessibility bus the service stays silent.
  virtual std::unique_ptr<AtspiService> serve(const std::string& busAddress, const std::string& sessionAddress,
                                              std::function<void()> wake) = 0;

 protected:
  ~AtspiModule() = default;
};

}  // namespace tl::host::a11y
