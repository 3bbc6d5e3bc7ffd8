// The "module" MCI device: a tracker module rendered by libopenmpt at the mixer's rate as the
// mixer asks for output, played once to its end.
#pragma once

#include <memory>
#include <vector>

#include "host/module/module_decoder.h"
#include "mci_device.h"

namespace tl::mmsystem {

class ModuleRenderer final : public MciRenderer {
 public:
  explicit ModuleRenderer(std::unique_ptr<host::module::ModuleDecoder> decoder);

  MCIERROR start() override;
  void halt() override { playing_ = false; }
  void render(float* mix, size_t frames) override;
  bool playing() const override { return playing_; }
  // The song is in memory whole once it has loaded: its play cannot break off.
  bool failed() const override { return false; }
  // Length and position in milliseconds; item 0x4003: sound only, so no display window (0).
  MCIERROR statusItem(DWORD item, DWORD& value) override;

 private:
  std::unique_ptr<host::module::ModuleDecoder> decoder_;
  std::vector<float> scratch_;
  bool playing_ = false;
  bool atEnd_ = false;
};

}  // namespace tl::mmsystem
