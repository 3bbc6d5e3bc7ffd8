#include "wave_device.h"

#include <windows.h>

#include <algorithm>


namespace tl::mmsystem {

WaveDevice::WaveDevice(HWAVEOUT handle, HWND window, const WaveFormatInfo& format)
    : handle_(handle), window_(window), format_(format) {}

void WaveDevice::notify(UINT message, LPWAVEHDR header) const {
  sendNotification({window_, message, WPARAM(handle_), reinterpret_cast<LPARAM>(header)});
}

Notification WaveDevice::doneFor(LPWAVEHDR header) const {
  return {window_, MM_WOM_DONE, WPARAM(handle_), reinterpret_cast<LPARAM>(header)};
}

void WaveDevice::takePlayed(std::list<QueuedBlock>& played) {
  played.splice(played.end(), queue_, queue_.begin(), firstUnplayed_);
}

std::unique_ptr<BlockStream> WaveDevice::streamFor(LPWAVEHDR header, uint64_t start) const {
  // A loop runs over one block that carries both loop flags; any other block plays once.
  const bool loops = (header->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
  return std::make_unique<BlockStream>(format_, reinterpret_cast<const uint8_t*>(header->lpData),
                                       header->dwBufferLength, loops ? header->dwLoops : 1, start);
}

void WaveDevice::write(LPWAVEHDR header) {
  auto stream = streamFor(header, 0);
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  std::list<QueuedBlock> added, played;  // the node is made before the lock, the played freed after it
  added.push_back({header, std::move(stream)});
  {
    std::lock_guard lock(mutex_);
    takePlayed(played);
    if (firstUnplayed_ == queue_.end()) firstUnplayed_ = added.begin();
    queue_.splice(queue_.end(), added);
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
  std::list<QueuedBlock> played, dropped;  // freed after the lock is released
  {
    std::lock_guard lock(mutex_);
    takePlayed(played);
    dropped.splice(dropped.end(), queue_);
    firstUnplayed_ = queue_.end();
  }
  // Opened once the audio side has no block left: the blocks it finished before the reset come first.
  NotificationBatch out;
  for (QueuedBlock& block : dropped) {
    block.header->dwFlags = (block.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    out.add(doneFor(block.header));
  }
}

bool WaveDevice::hasBlocks() {
  std::lock_guard lock(mutex_);
  return firstUnplayed_ != queue_.end();
}

std::optional<int64_t> WaveDevice::queuedLengthUs() {
  uint64_t bytes = 0;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    for (const QueuedBlock& block : queue_) bytes += block.header->dwBufferLength;
  }
  const uint64_t frames = bytes / format_.blockAlign * format_.samplesPerBlock;
  return int64_t(frames * 1000000 / format_.rateHz);
}

std::optional<int64_t> WaveDevice::positionUs() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  uint64_t frames = 0;
  for (auto block = queue_.begin(); block != firstUnplayed_; ++block) frames += block->stream->totalFrames();
  if (firstUnplayed_ != queue_.end()) frames += firstUnplayed_->stream->position();
  return microseconds(frames);
}

bool WaveDevice::seekTo(int64_t positionUs) {
  LPWAVEHDR header = nullptr;
  uint64_t before = 0;  // frames of the played blocks still queued
  {
    std::lock_guard lock(mutex_);
    if (firstUnplayed_ == queue_.end()) return false;
    header = firstUnplayed_->header;
    for (auto block = queue_.begin(); block != firstUnplayed_; ++block) before += block->stream->totalFrames();
  }
  const auto frame = static_cast<unsigned __int128>(std::max<int64_t>(positionUs, 0)) * format_.rateHz / 1000000;
  const uint64_t within = frame > before ? uint64_t(std::min<unsigned __int128>(frame - before, UINT64_MAX)) : 0;
  // The new stream is made before the lock and the old one freed after it, as for a write.
  std::unique_ptr<BlockStream> stream = streamFor(header, within);
  {
    std::lock_guard lock(mutex_);
    // The block may have ended meanwhile; then the seek comes too late for it.
    if (firstUnplayed_ == queue_.end() || firstUnplayed_->header != header) return false;
    firstUnplayed_->stream.swap(stream);
  }
  audio::audioMixer().wake();
  return true;
}

void WaveDevice::render(float* mix, size_t frames) {
  std::lock_guard lock(mutex_);
  played_ = 0;
  if (paused_) return;
  size_t rendered = 0;
  while (rendered < frames && firstUnplayed_ != queue_.end()) {
    QueuedBlock& block = *firstUnplayed_;
    rendered += block.stream->render(mix + 2 * rendered, frames - rendered);
    if (!block.stream->finished() || !notificationHasRoom()) break;
    block.header->dwFlags = (block.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    raiseNotification(doneFor(block.header));
    ++firstUnplayed_;  // the program's thread frees the block, with the next write or reset
  }
  played_ = rendered;
}

size_t WaveDevice::framesPlayed(size_t) const { return played_; }

}  // namespace tl::mmsystem
