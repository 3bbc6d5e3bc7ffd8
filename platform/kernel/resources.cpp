// The program's resources: the built-in files, the script read from tonlark.rc and the images
// it names, decoded once on first use and looked up by name.
#include "kernel/resources.h"

#include <iostream>
#include <optional>
#include <utility>

#include <wintypes.h>

#include "kernel/resource_embedded.h"
#include "resource_image.h"
#include "resource_script.h"

namespace tl::res {
namespace {

// The script's name, looked up among the built-in files and used as the source name in its faults.
constexpr std::string_view kScriptName = "tonlark.rc";

// Everything decoded from the built-in files, built once by loadCatalogue. Lookups scan its lists
// in order and compare names without regard to case, so the first of two same-named entries wins;
// errors gathers every fault instead of stopping at the first.
struct Catalogue {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  std::vector<DialogTemplate> dialogs;
  std::vector<DataResource> data;
  std::vector<std::pair<std::string, Bitmap>> bitmaps;
  std::vector<std::pair<std::string, Icon>> icons;
  std::vector<std::string> errors;

  // The built-in file with this name, ignoring case; null when there is none.
  const std::vector<uint8_t>* file(std::string_view name) const {
    for (const auto& [fileName, bytes] : files)
      if (sameResourceName(fileName, name)) return &bytes;
    return nullptr;
  }

  // Decodes each FileResource with `decode`; a missing or bad file is an error of the catalogue.
  template <typename Image, typename Decode>
  void decodeAll(const std::vector<FileResource>& named, std::vector<std::pair<std::string, Image>>& into,
                 Decode decode) {
    for (const FileResource& resource : named) {
      const std::vector<uint8_t>* bytes = file(resource.file);
      if (!bytes) {
        // A missing file is recorded, and the other resources still decode.
        errors.push_back(resource.file + ": not built in (named by " + resource.name + ")");
        continue;
      }
      try {
        into.emplace_back(resource.name, decode(std::span<const uint8_t>(*bytes)));
      } catch (const ResourceError& error) {
        errors.push_back(resource.file + ": " + error.what());
      }
    }
  }
};

Catalogue loadCatalogue() {
  Catalogue catalogue;
  for (const EmbeddedFile& embedded : embeddedFiles())
    catalogue.files.emplace_back(embedded.name, std::vector<uint8_t>(embedded.data, embedded.data + embedded.size));
  // Without the script there are no dialogs, data, bitmaps or icons, only this error.
  const std::vector<uint8_t>* scriptBytes = catalogue.file(kScriptName);
  if (!scriptBytes) {
    catalogue.errors.push_back(std::string(kScriptName) + ": not built in");
  } else {
    try {
      std::string_view text(reinterpret_cast<const char*>(scriptBytes->data()), scriptBytes->size());
      // The headers the script includes are built in beside it, by the names it gives them.
      auto readInclude = [&catalogue](const std::string& name) -> std::optional<std::string> {
        const std::vector<uint8_t>* bytes = catalogue.file(name);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
      };
      // A fault anywhere in the script or its headers throws before anything is stored, so one bad
      // line leaves every list that comes from the script empty.
      ResourceScript script = parseResourceScript(text, kScriptName, readInclude);
      catalogue.dialogs = std::move(script.dialogs);
      catalogue.data = std::move(script.data);
      catalogue.decodeAll(script.bitmaps, catalogue.bitmaps, decodeBitmap);
      catalogue.decodeAll(script.icons, catalogue.icons, decodeIcon);
    } catch (const ResourceError& error) {
      catalogue.errors.push_back(error.what());
    }
  }
  // Each fault is printed once, when the catalogue is first built.
  for (const std::string& error : catalogue.errors) std::cerr << "tonlark: resource error: " << error << '\n';
  return catalogue;
}

const Catalogue& catalogue() {
  // Built on the first lookup. A function-local static is initialised once, even with several
  // threads, and it never changes afterwards, so the pointers the find functions return stay valid
  // for the life of the program.
  static const Catalogue loaded = loadCatalogue();
  return loaded;
}

template <typename Item>
const Item* findNamed(const std::vector<std::pair<std::string, Item>>& list, std::string_view name) {
  for (const auto& [itemName, item] : list)
    if (sameResourceName(itemName, name)) return &item;
  return nullptr;
}

}  // namespace

const DialogTemplate* findDialog(std::string_view name) {
  for (const DialogTemplate& dialog : catalogue().dialogs)
    if (sameResourceName(dialog.name, name)) return &dialog;
  return nullptr;
}

// Every data resource of this type, in script order; empty when there is none.
std::vector<const DataResource*> findDataResources(std::string_view type) {
  std::vector<const DataResource*> found;
  for (const DataResource& resource : catalogue().data)
    if (sameResourceName(resource.type, type)) found.push_back(&resource);
  return found;
}

const Bitmap* findBitmap(std::string_view name) { return findNamed(catalogue().bitmaps, name); }
const Icon* findIcon(std::string_view name) { return findNamed(catalogue().icons, name); }
const std::vector<uint8_t>* findFile(std::string_view name) { return catalogue().file(name); }
const std::vector<std::string>& resourceLoadErrors() { return catalogue().errors; }

std::string resourceName(const char* nameOrId) {
  // An integer ID becomes "#" and its number, e.g. 5 gives "#5"; a string name is returned as
  // written.
  if (IS_INTRESOURCE(nameOrId)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(nameOrId));
  return nameOrId;
}

}  // namespace tl::res
