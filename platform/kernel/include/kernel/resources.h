// The program's resources (dialog templates, icons, bitmaps, the help file), compiled from
// res/tonlark.rc and the files it names and built into the executable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tl::res {

struct DialogItem {
  int id = -1;
  std::string className;  // "Button", "Edit", "Static", "ListBox", or a registered class such as "BorRadio"
  std::string text;
  uint32_t style = 0;                // WS_CHILD | WS_VISIBLE and the class's own style bits, as the script gives them
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  std::string name;
  uint32_t style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string caption;
  std::string className;  // empty: the standard dialog class
  std::string fontName;
  int fontPointSize = 0;
  std::vector<DialogItem> items;  // template order
};

// A user-defined resource (RCDATA or a type of the script's own naming): the strings and numbers
// written between its BEGIN and END.
using DataValue = std::variant<int64_t, std::string>;
struct DataResource {
  std::string type;
  std::string name;
  std::vector<DataValue> values;
};

struct Bitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> indices;   // width * height palette indices, top row first
};

struct Icon {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;          // of the image in the icon file
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// Names compare case-insensitively; an integer resource id is written "#123".
const DialogTemplate* findDialog(std::string_view name);
const Bitmap* findBitmap(std::string_view name);
const Icon* findIcon(std::string_view name);
// The user-defined resources of `type`, in script order.
std::vector<const DataResource*> findDataResources(std::string_view type);
// Raw bytes of a named embedded file (such as "tonlark.hlp"), or null.
const std::vector<uint8_t>* findFile(std::string_view name);

// What went wrong loading the built-in resources, one line each ("tonlark.rc:12: ...");
// empty when every resource loaded. Also written once to standard error.
const std::vector<std::string>& resourceLoadErrors();

// The resource name that a Windows name argument stands for: the string itself or "#id".
std::string resourceName(const char* nameOrId);

}  // namespace tl::res
