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

#include "runtime/host_module_abi.h"

namespace tl::host::module {

// The file-name extensions libopenmpt reads, lower case without the dot, as it reports them
// (loads the module; empty when it cannot be loaded).
const std::vector<std::string>& moduleExtensions();
// Whether `extension` (lower case, without the dot) is one of them.
bool readsModuleExtension(std::string_view extension);

// Not thread-safe: its owner serialises every call.
class ModuleDecoder {
 public:
  // Null when the path names no regular file, the module "module" (tonlark-module.so, loaded at
  // the first use) cannot be loaded or libopenmpt cannot load the file; `why` says which.
  static std::unique_ptr<ModuleDecoder> open(const std::string& hostPath, int sampleRateHz, std::string* why = nullptr);
  virtual ~ModuleDecoder() = default;

  // Copies up to `frames` stereo frames into `stereo`; fewer only at the end of the song.
  virtual size_t read(float* stereo, size_t frames) = 0;
  // No frame is left (renders the next chunk to find out).
  virtual bool finished() = 0;
  virtual int sampleRateHz() const = 0;
  virtual uint64_t framesRead() const = 0;
  // The song's length once through, in milliseconds; 0 when libopenmpt cannot say.
  virtual uint32_t lengthMs() const = 0;
};

// What the module offers.
class ModuleLibrary {
 public:
  static constexpr runtime::HostModuleAbi kAbi{"module", 1, "the tracker-module library"};

  // Null when the path names no regular file or libopenmpt cannot load it, with the reason in `why`.
  virtual std::unique_ptr<ModuleDecoder> open(const std::string& hostPath, int sampleRateHz,
                                              std::string* why) const = 0;
  virtual std::vector<std::string> extensions() const = 0;

 protected:
  ~ModuleLibrary() = default;
};

}  // namespace tl::host::module
