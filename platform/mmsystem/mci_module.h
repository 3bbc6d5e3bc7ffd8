// The "module" MCI device: a tracker module rendered by libopenmpt at the mixer's rate, played once
// to its end. In real time a worker renders ahead of the audio thread (audio/render_ahead.h); on
// the virtual clock the mixer's pass renders what it plays.
#pragma once

#include <memory>
#include <vector>

#include "audio/render_ahead.h"
#include "host/module/module_decoder.h"
#include "mci_device.h"

namespace tl::mmsystem {

class ModuleRenderer final : public MciRenderer {
 public:
  // `ahead`: render on a worker of its own rather than in the mixer's pass.
  ModuleRenderer(std::unique_ptr<host::module::ModuleDecoder> decoder, bool ahead);

  MCIERROR start() override;
  void halt() override { playing_ = false; }
  void render(float* mix, size_t frames) override;
  bool playing() const override { return playing_; }
  // The song is in memory whole once it has loaded: its play cannot break off.
  bool failed() const override { return false; }
  // Length and position in milliseconds; item 0x4003: sound only, so no display window (0).
  MCIERROR statusItem(DWORD item, DWORD& value) override;

 private:
  std::unique_ptr<host::module::ModuleDecoder> decoder_;  // the worker's alone while there is one
  std::vector<float> scratch_;
  const uint32_t lengthMs_;
  const uint64_t rateHz_;
  uint64_t framesPlayed_ = 0;
  bool playing_ = false;
  bool atEnd_ = false;
  std::unique_ptr<audio::RenderAhead> ahead_;  // last: its worker stops before the decoder goes
};

}  // namespace tl::mmsystem
