// Times each audio callback when TONLARK_CALLBACK_PROBE names a file. The audio thread only
// stores into a buffer allocated up front; the buffer is appended to the file, one line of
// "nanoseconds frames" per callback, when the device has closed (no callback runs then).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tl::host {

class CallbackProbe {
 public:
  CallbackProbe() {
    if (const char* path = std::getenv("TONLARK_CALLBACK_PROBE"); path && *path) {
      path_ = path;
      samples_.resize(kCapacity);
    }
  }
  CallbackProbe(const CallbackProbe&) = delete;
  CallbackProbe& operator=(const CallbackProbe&) = delete;

  std::chrono::steady_clock::time_point start() const {
    return samples_.empty() ? std::chrono::steady_clock::time_point{} : std::chrono::steady_clock::now();
  }

  // Audio thread: one callback of `frames` frames began at `started`. Past the capacity
  // nothing more is kept.
  void record(std::chrono::steady_clock::time_point started, size_t frames) {
    if (count_ >= samples_.size()) return;
    const auto spent = std::chrono::steady_clock::now() - started;
    samples_[count_++] = {static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()),
                          static_cast<uint64_t>(frames)};
  }

  // Once the device is closed: appends what was recorded and starts over.
  void writeOut() {
    if (count_ == 0) return;
    if (std::FILE* file = std::fopen(path_.c_str(), "a")) {
      for (size_t i = 0; i < count_; ++i)
        std::fprintf(file, "%llu %llu\n", static_cast<unsigned long long>(samples_[i].nanoseconds),
                     static_cast<unsigned long long>(samples_[i].frames));
      std::fclose(file);
    }
    count_ = 0;
  }

 private:
  static constexpr size_t kCapacity = 1 << 18;  // about 100 minutes of 1,024-frame callbacks

  struct Sample {
    uint64_t nanoseconds;
    uint64_t frames;
  };
  std::string path_;
  std::vector<Sample> samples_;  // empty when the probe is off
  size_t count_ = 0;
};

}  // namespace tl::host
