// LoadLibrary and FreeLibrary for the libraries the platform provides; GetModuleFileName.
#include "kernel/library.h"

#include <array>
#include <cstring>
#include <functional>
#include <string_view>

#include "base/text.h"
#include "kernel/task.h"

#include <windows.h>

namespace tl::kernel {
namespace {

// LoadLibrary returns this when the name matches no table entry or the platform has not yet given
// that entry an attach function.
constexpr HINSTANCE kFileNotFound = 2;
constexpr HINSTANCE kLibraryInvalid = 20;

// `loads` counts LoadLibrary calls not yet matched by FreeLibrary; attach runs only when it goes
// from 0 to 1, and detach only when it falls back to 0.
struct BuiltInLibrary {
  const char* name;
  HINSTANCE instance;
  std::function<bool()> attach;  // empty until the platform provides the library
  std::function<void()> detach;
  int loads = 0;
};

std::array<BuiltInLibrary, 1>& libraries() {
  static std::array<BuiltInLibrary, 1> table{BuiltInLibrary{"BWCC.DLL", 0x0200, {}, {}}};
  return table;
}

// "C:\WINDOWS\SYSTEM\bwcc.dll" and "bwcc" both name BWCC.DLL.
BuiltInLibrary* libraryNamed(std::string_view path) {
  // Only the text after the last \, / or : is matched, so a name with another extension, such as
  // "bwcc.exe", matches nothing.
  size_t slash = path.find_last_of("\\/:");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name.find('.') == std::string::npos) name += ".DLL";
  for (BuiltInLibrary& library : libraries()) {
    if (base::equalsIgnoreCase(name, library.name)) return &library;
  }
  return nullptr;
}

BuiltInLibrary* libraryOf(HINSTANCE instance) {
  for (BuiltInLibrary& library : libraries()) {
    // A library with no outstanding loads is not found, so FreeLibrary ignores its instance and
    // GetModuleFileName returns 0 for it.
    if (library.instance == instance && library.loads > 0) return &library;
  }
  return nullptr;
}

}  // namespace

bool provideLibrary(const std::string& name, std::function<bool()> attach, std::function<void()> detach) {
  BuiltInLibrary* library = libraryNamed(name);
  if (!library) return false;
  library->attach = std::move(attach);
  library->detach = std::move(detach);
  return true;
}

int libraryLoadCount(const std::string& name) {
  BuiltInLibrary* library = libraryNamed(name);
  return library ? library->loads : 0;
}

void resetLibraries() {
  for (BuiltInLibrary& library : libraries()) {
    // Detach runs once per loaded library, whatever its count.
    if (library.loads > 0 && library.detach) library.detach();
    library.loads = 0;
  }
}

}  // namespace tl::kernel

HINSTANCE LoadLibrary(LPCSTR lpszLibFileName) {
  using namespace tl::kernel;
  BuiltInLibrary* library = lpszLibFileName ? libraryNamed(lpszLibFileName) : nullptr;
  if (!library || !library->attach) return kFileNotFound;
  // A failed attach leaves the count at 0, so the next LoadLibrary tries attach again.
  if (library->loads == 0 && !library->attach()) return kLibraryInvalid;
  ++library->loads;
  return library->instance;
}

void FreeLibrary(HINSTANCE hInst) {
  using namespace tl::kernel;
  BuiltInLibrary* library = libraryOf(hInst);
  if (!library) return;
  // libraryOf only finds libraries with loads > 0, so this count never drops below 0.
  if (--library->loads == 0 && library->detach) library->detach();
}

// A name that does not fit is not cut into another path: nothing is copied and 0 returned.
int GetModuleFileName(HINSTANCE hInst, LPSTR lpszFileName, int cbFileName) {
  using namespace tl::kernel;
  if (!lpszFileName || cbFileName <= 0) return 0;
  // Any failure below leaves the caller an empty string.
  lpszFileName[0] = '\0';
  std::string name;
  if (hInst == 0 || hInst == kTaskInstance) {
    name = moduleFileName();
  } else if (BuiltInLibrary* library = libraryOf(hInst)) {
    name = library->name;
  }
  // The terminating zero needs room: an 8-character name needs cbFileName of at least 9, and with
  // 8 the function returns 0.
  if (name.empty() || static_cast<int>(name.size()) >= cbFileName) return 0;
  std::memcpy(lpszFileName, name.c_str(), name.size() + 1);
  return static_cast<int>(name.size());
}
