#include "runtime/media_timing.h"

namespace tl::runtime {
namespace {

std::function<MediaTiming()>& connectedSource() {
  static std::function<MediaTiming()> source;
  return source;
}

}  // namespace

void setMediaTimingSource(std::function<MediaTiming()> source) { connectedSource() = std::move(source); }

MediaTiming currentMediaTiming() { return connectedSource() ? connectedSource()() : MediaTiming{}; }

}  // namespace tl::runtime
