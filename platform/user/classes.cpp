// Window classes: registration, the standard classes and class words.
#include <vector>

#include "base/text.h"
#include "user/controls.h"
#include "user_internal.h"

namespace tl::user {
namespace {

// Every class, standard or registered by the program. Shared pointers let windows keep their class
// alive, which UnregisterClass detects through use_count.
struct ClassRegistry {
  std::vector<std::shared_ptr<WindowClass>> classes;
  bool standardRegistered = false;
};

ClassRegistry& registry() {
  static ClassRegistry instance;
  return instance;
}

// Standard classes are global and receive double clicks.
void addClass(const char* name, WNDPROC proc, int windowExtraBytes, HCURSOR cursor) {
  auto windowClass = std::make_shared<WindowClass>();
  windowClass->name = name;
  windowClass->proc = proc;
  windowClass->windowExtraBytes = windowExtraBytes;
  windowClass->cursor = cursor;
  windowClass->style = CS_GLOBALCLASS | CS_DBLCLKS;
  registry().classes.push_back(std::move(windowClass));
}

}  // namespace

// Runs once through `standardRegistered`; findClass calls it, so lookups work before any explicit
// setup.
void registerStandardClasses() {
  ClassRegistry& reg = registry();
  if (reg.standardRegistered) return;
  reg.standardRegistered = true;
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  addClass("Button", buttonWindowProc, 0, arrow);
  addClass("Edit", editWindowProc, 0, LoadCursor(0, IDC_IBEAM));
  addClass("Static", staticWindowProc, 0, arrow);
  addClass("ListBox", listBoxWindowProc, 0, arrow);
  addClass(kDialogClassName, dialogWindowProc, DLGWINDOWEXTRA, arrow);
}

// Drops every class, including the program's, then adds the standard ones again. Windows still
// holding old classes keep them through their shared pointers.
void resetClasses() {
  registry() = ClassRegistry{};
  registerStandardClasses();
}

// Names are compared without regard to case and the first match wins. RegisterClass refuses names
// already present, so at most one can match.
std::shared_ptr<WindowClass> findClass(std::string_view name) {
  registerStandardClasses();
  for (const auto& windowClass : registry().classes)
    if (base::equalsIgnoreCase(windowClass->name, name)) return windowClass;
  return nullptr;
}

}  // namespace tl::user

using namespace tl::user;

BOOL RegisterClass(const WNDCLASS FAR* lpwc) {
  // Refuses a missing structure, a missing or empty name and a missing procedure.
  if (!lpwc || !lpwc->lpszClassName || !*lpwc->lpszClassName || !lpwc->lpfnWndProc) return FALSE;
  // Integer atoms as names are refused, and so is a name already taken, including a standard class
  // written in any case, e.g. "BUTTON".
  if (IS_INTRESOURCE(lpwc->lpszClassName) || findClass(lpwc->lpszClassName)) return FALSE;
  auto windowClass = std::make_shared<WindowClass>();
  windowClass->name = lpwc->lpszClassName;
  windowClass->style = lpwc->style;
  windowClass->proc = lpwc->lpfnWndProc;
  windowClass->instance = lpwc->hInstance;
  windowClass->icon = lpwc->hIcon;
  windowClass->cursor = lpwc->hCursor;
  // A negative extra-byte count is stored as 0.
  windowClass->windowExtraBytes = lpwc->cbWndExtra < 0 ? 0 : lpwc->cbWndExtra;
  registry().classes.push_back(std::move(windowClass));
  return TRUE;
}

BOOL UnregisterClass(LPCSTR lpszClassName, HINSTANCE) {
  if (!lpszClassName || IS_INTRESOURCE(lpszClassName)) return FALSE;
  auto& classes = registry().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (!tl::base::equalsIgnoreCase((*it)->name, lpszClassName)) continue;
    // Windows refuses while windows of the class exist; they keep their shared class alive meanwhile.
    if (it->use_count() > 1) return FALSE;
    classes.erase(it);
    return TRUE;
  }
  return FALSE;
}

// Changes the class shared by all its windows, so each of them sees the new icon or cursor.
// Returns the old word, or 0 for an unknown window or index.
WORD SetClassWord(HWND hwnd, int nIndex, WORD wNewWord) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  WindowClass& windowClass = *window->windowClass;
  WORD previous = 0;
  switch (nIndex) {
    case GCW_HICON:
      previous = windowClass.icon;
      windowClass.icon = wNewWord;
      break;
    case GCW_HCURSOR:
      previous = windowClass.cursor;
      windowClass.cursor = wNewWord;
      break;
    default:
      return 0;
  }
  // Every window of the class follows; the driver redraws the top-level ones.
  for (HWND top : windowTable().topLevels()) {
    Window* other = findWindow(top);
    if (other && other->windowClass.get() == &windowClass) windowChanged(top);
  }
  return previous;
}

WORD GetClassWord(HWND hwnd, int nIndex) {
  Window* window = findWindow(hwnd);
  if (!window) return 0;
  switch (nIndex) {
    case GCW_HICON:
      return window->windowClass->icon;
    case GCW_HCURSOR:
      return window->windowClass->cursor;
    default:
      return 0;
  }
}
