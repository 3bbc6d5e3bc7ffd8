// The program's side of the decoder: the file opened here, decoded by the module loaded on demand.
#include "host/decode/stream_decoder.h"

#include "base/regular_file.h"
#include "runtime/host_module.h"

namespace tl::host::decode {

DecoderModule* decoderModule() { return runtime::hostModule<DecoderModule>(); }

std::unique_ptr<StreamDecoder> StreamDecoder::open(const std::string& hostPath, std::string* why) {
  base::RegularFile source = base::RegularFile::open(hostPath);
  if (!source.valid()) {
    if (why)
      *why = source.problem() == base::FileProblem::NotRegular ? "not a regular file" : "the file cannot be opened";
    return nullptr;
  }
  DecoderModule* module = runtime::hostModule<DecoderModule>(why);
  if (!module) return nullptr;
  return module->openDescriptor(source.release(), why);
}

}  // namespace tl::host::decode
