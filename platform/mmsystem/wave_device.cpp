#include "wave_device.h"

#include <windows.h>

#include "runtime/event_log.h"

namespace tl::mmsystem {

WaveDevice::WaveDevice(HWAVEOUT handle, HWND window, const WaveFormatInfo& format)
    : handle_(handle), window_(window), format_(format) {}

void WaveDevice::notify(UINT message, LPWAVEHDR header) const {
  if (window_ != 0) PostMessage(window_, message, handle_, reinterpret_cast<LPARAM>(header));
}

void WaveDevice::handBack(const std::vector<LPWAVEHDR>& headers) const {
  for (LPWAVEHDR header : headers) {
    runtime::logEvent({{"event", "wave-done"}});
    notify(MM_WOM_DONE, header);
  }
}

void WaveDevice::write(LPWAVEHDR header) {
  // A loop runs over one block that carries both loop flags; any other block plays once.
  const bool loops = (header->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
  auto stream = std::make_unique<BlockStream>(format_, reinterpret_cast<const uint8_t*>(header->lpData),
                                              header->dwBufferLength, loops ? header->dwLoops : 1);
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({header, std::move(stream)});
  }
  audio::audioMixer().wake();
}

void WaveDevice::pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void WaveDevice::restart() {
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }
  audio::audioMixer().wake();
}

void WaveDevice::reset() {
  std::vector<LPWAVEHDR> done;
  std::lock_guard lock(mutex_);
  for (QueuedBlock& block : queue_) {
    block.header->dwFlags = (block.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    done.push_back(block.header);
  }
  queue_.clear();
  handBack(done);
}

bool WaveDevice::hasBlocks() {
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

void WaveDevice::render(float* mix, size_t frames) {
  std::vector<LPWAVEHDR> done;
  std::lock_guard lock(mutex_);
  played_ = 0;
  if (paused_) return;
  size_t rendered = 0;
  while (rendered < frames && !queue_.empty()) {
    QueuedBlock& block = queue_.front();
    rendered += block.stream->render(mix + 2 * rendered, frames - rendered);
    if (!block.stream->finished()) break;
    block.header->dwFlags = (block.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    done.push_back(block.header);
    queue_.pop_front();
  }
  played_ = rendered;
  handBack(done);
}

size_t WaveDevice::framesPlayed(size_t) const { return played_; }

}  // namespace tl::mmsystem
