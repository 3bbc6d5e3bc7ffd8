// What both sound fuzz targets share: one in-process session, the input written to a file in
// memory-backed storage, and the check that a call leaves nothing behind.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/task_resources.h"
#include "sound/sound_session.h"

class FuzzSoundSession {
 public:
  explicit FuzzSoundSession(const std::string& kind)
      : dir_(soundtest::fs::exists("/dev/shm") ? "/dev/shm" : soundtest::fs::temp_directory_path()),
        file_(dir_ / ("tonlark-fuzz-" + kind + "-" + std::to_string(::getpid()))),
        session_(dir_, false) {}
  ~FuzzSoundSession() { std::remove(written_.c_str()); }

  HWND window() const { return session_.window(); }

  // The input as a file whose name ends in `extension` (with its dot, or empty); its DOS path.
  std::string writeInput(const uint8_t* data, size_t size, const std::string& extension = {}) {
    soundtest::fs::path file = file_;
    file += extension;
    if (file != written_) std::remove(written_.c_str());
    written_ = file;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return soundtest::SoundSession::dosPath(file);
  }

  // A playing block must come back at once after the reset; then nothing may be held.
  void finishCall() {
    if (!session_.runUntilDevicesClosed(100)) std::abort();
    tl::runtime::TaskResources held = tl::runtime::currentTaskResources();
    if (held.globalBlocks || held.localBlocks || held.files || held.waveDevices) std::abort();
  }

 private:
  soundtest::fs::path dir_;
  soundtest::fs::path file_;
  soundtest::fs::path written_;
  soundtest::SoundSession session_;
};
