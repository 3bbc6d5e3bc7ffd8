// Tracker modules (MOD, XM, S3M, IT, MPTM and the other formats libopenmpt reads) rendered by
// libopenmpt as stereo float at the caller's rate. A song plays once: one that jumps back to an
// earlier pattern ends where it would start to repeat, and notes still sounding then fade out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "audio/frame_source.h"
#include "runtime/host_module_abi.h"
#include "runtime/media_tags.h"

namespace tl::host::module {

// The file-name extensions libopenmpt reads, lower case without the dot, as it reports them
// (loads the module; empty when it cannot be loaded).
const std::vector<std::string>& moduleExtensions();
// Whether `extension` (lower case, without the dot) is one of them.
bool readsModuleExtension(std::string_view extension);

// A song in memory whole once it has loaded: its play cannot break off (failed() is false).
class ModuleDecoder : public audio::FrameSource {
 public:
  // Null when the path names no regular file, the module "module" (tonlark-module.so, loaded at
  // the first use) cannot be loaded or libopenmpt cannot load the file; `why` says which.
  static std::unique_ptr<ModuleDecoder> open(const std::string& hostPath, int sampleRateHz, std::string* why = nullptr);
  // The song's title and artist as libopenmpt reads them (already UTF-8), cut to kMaxTagBytes.
  virtual runtime::MediaTags tags() const = 0;
};

// What the module offers.
class ModuleLibrary {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"module", 3, "the tracker-module library"};

  // Null when the path names no regular file or libopenmpt cannot load it, with the reason in `why`.
  virtual std::unique_ptr<ModuleDecoder> open(const std::string& hostPath, int sampleRateHz,
                                              std::string* why) const = 0;
  virtual std::vector<std::string> extensions() const = 0;

 protected:
  ~ModuleLibrary() = default;
};

}  // namespace tl::host::module
