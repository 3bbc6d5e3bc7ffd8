// The program's resources, looked up by name.
#include "kernel/resources.h"

namespace tl::res {

const DialogTemplate* findDialog(std::string_view) { return nullptr; }
const Bitmap* findBitmap(std::string_view) { return nullptr; }
const Icon* findIcon(std::string_view) { return nullptr; }
const std::vector<uint8_t>* findFile(std::string_view) { return nullptr; }
std::string resourceName(const char* nameOrId) { return nameOrId ? nameOrId : ""; }

}  // namespace tl::res
