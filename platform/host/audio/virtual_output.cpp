// The null and wav: drivers: the virtual clock renders exactly the audio of each advance.
#include <memory>
#include <optional>
#include <vector>

#include "audio_driver.h"
#include "audio/mixer.h"
#include "wav_capture.h"
#include "runtime/clock.h"

namespace tl::host {
namespace {

constexpr size_t kChunkFrames = 1024;

class VirtualOutput final : public AudioDriver {
 public:
  VirtualOutput(audio::Mixer& mixer, const std::string& capturePath) : mixer_(mixer) {
    if (!capturePath.empty()) capture_.emplace(capturePath);
  }
  ~VirtualOutput() override {
    runtime::setAdvanceHandler(nullptr);
    runtime::setRestHandler(nullptr);
  }

  bool ready() const { return !capture_ || capture_->isOpen(); }
  void start() {
    runtime::setAdvanceHandler([this](uint32_t ms) { advance(ms); });
    if (capture_) runtime::setRestHandler([this] { capture_->flush(); });
  }

 private:
  // ms * 44.1 frames, the thousandths carried over so that no frame is ever lost or doubled.
  void advance(uint32_t ms) {
    thousandths_ += static_cast<uint64_t>(ms) * audio::kMixRateHz;
    size_t frames = static_cast<size_t>(thousandths_ / 1000);
    thousandths_ %= 1000;
    while (frames > 0) {
      const size_t chunk = std::min(frames, kChunkFrames);
      buffer_.resize(chunk * audio::kMixChannels);
      mixer_.mix(buffer_.data(), chunk);
      if (capture_) capture_->append(buffer_.data(), chunk);
      frames -= chunk;
    }
  }

  audio::Mixer& mixer_;
  std::optional<WavCapture> capture_;
  uint64_t thousandths_ = 0;
  std::vector<float> buffer_;
};

}  // namespace

std::unique_ptr<AudioDriver> openVirtualOutput(audio::Mixer& mixer, const std::string& capturePath) {
  auto output = std::make_unique<VirtualOutput>(mixer, capturePath);
  if (!output->ready()) return nullptr;
  output->start();
  return output;
}

}  // namespace tl::host
