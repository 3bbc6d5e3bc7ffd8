// The help engine behind WinHelp: opens a help file at its index and quits on request. The
// engine's own trouble (a missing or malformed file, a path that names none) stays its own:
// it is logged and shown in the help window, never reported to the program.
#include <user.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/regular_file.h"
#include "help/help_document.h"
#include "runtime/event_log.h"
#include "kernel/dos_path.h"
#include "kernel/library.h"

namespace tl::help {
namespace {

constexpr size_t kMaxHelpFileBytes = 4u << 20;

struct Engine {
  std::optional<HelpSession> session;
  HelpViewer* viewer = nullptr;
};

Engine& engine() {
  static Engine instance;
  return instance;
}

// Like the Windows help engine, which searches its path for a help file that is not where it
// was named, the engine looks for the file's name in the installed data folder, share/tonlark
// beside the program's bin/ folder, where a distribution puts it.
std::optional<std::string> installedCopy(const std::string& hostPath) {
  std::optional<std::string> program = kernel::resolveDosPath(kernel::moduleFileName());
  if (!program) return std::nullopt;
  std::filesystem::path candidate = std::filesystem::path(*program).parent_path().parent_path() / "share" / "tonlark" /
                                    std::filesystem::path(hostPath).filename();
  std::error_code error;
  if (!std::filesystem::is_regular_file(candidate, error)) return std::nullopt;
  return candidate.string();
}

// Reads and parses the file named by a DOS path; the session says why when it cannot.
HelpSession openSession(HWND owner, const std::string& file) {
  HelpSession session;
  session.owner = owner;
  session.file = file;
  std::optional<std::string> hostPath = kernel::resolveDosPath(file);
  std::error_code error;
  if (hostPath && !std::filesystem::exists(*hostPath, error)) {
    if (std::optional<std::string> installed = installedCopy(*hostPath)) hostPath = installed;
  }
  std::string text;
  if (!hostPath) {
    session.problem = "the path names no file";
    return session;
  }
  switch (base::readRegularFile(*hostPath, text, kMaxHelpFileBytes)) {
    case base::FileProblem::None:
      try {
        session.document = parseHelpDocument(text);
      } catch (const HelpFormatError& fault) {
        session.problem = std::string("not a help file: line ") + fault.what();
      }
      break;
    case base::FileProblem::Missing:
    case base::FileProblem::NotRegular:
      session.problem = "the file does not exist";
      break;
    case base::FileProblem::TooLarge:
      session.problem = "the file is too large to be a help file";
      break;
    case base::FileProblem::Unreadable:
      session.problem = "the file cannot be read";
      break;
  }
  return session;
}

void logHelp(LPCSTR file, UINT command, const HelpSession* failed) {
  runtime::LogRecord event = {{"event", "help"}};
  event.set("file", file);
  event.set("command", command);
  if (failed) {
    event.set("missing", true);
    event.set("why", failed->problem);
  }
  runtime::logEvent(event);
}

void quit() {
  Engine& state = engine();
  if (!state.session) return;
  state.session.reset();
  if (state.viewer) state.viewer->close();
}

}  // namespace

const HelpSession* openHelpSession() {
  const Engine& state = engine();
  return state.session ? &*state.session : nullptr;
}

void setHelpViewer(HelpViewer* viewer) { engine().viewer = viewer; }

void resetHelp() { engine().session.reset(); }

}  // namespace tl::help

// HELP_QUIT closes whatever is open (harmless when nothing is). HELP_INDEX and the other
// opening commands show the file at its index: the file has no context numbers or keywords.
BOOL WinHelp(HWND hwnd, LPCSTR lpszHelpFile, UINT fuCommand, DWORD) {
  using namespace tl::help;
  switch (fuCommand) {
    case HELP_QUIT:
      logHelp(lpszHelpFile, fuCommand, nullptr);
      quit();
      return TRUE;
    case HELP_CONTEXT:
    case HELP_INDEX:
    case HELP_HELPONHELP:
    case HELP_KEY: {
      if (!lpszHelpFile) {
        logHelp(lpszHelpFile, fuCommand, nullptr);
        return FALSE;
      }
      Engine& state = engine();
      state.session = openSession(hwnd, lpszHelpFile);
      logHelp(lpszHelpFile, fuCommand, state.session->document ? nullptr : &*state.session);
      if (state.viewer) state.viewer->show(*state.session);
      return TRUE;
    }
    default:
      logHelp(lpszHelpFile, fuCommand, nullptr);
      return FALSE;
  }
}
