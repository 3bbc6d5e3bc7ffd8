// Reads a WAVE file the way the program's reader does, through mmio: RIFF WAVE, "fmt ", ascend,
// "data". Links with the platform.
#pragma once

#include <optional>
#include <string>

#include <windows.h>
#include <mmsystem.h>

#include "support/builders/bytes.h"

namespace testdata {

// Copies the whole "fmt " chunk into WaveImage::format and the "data" chunk's stated size of bytes
// into WaveImage::data. The first failed descent or short read turns the result into nothing.
struct WaveImage {
  Bytes format;
  Bytes data;
};

inline std::optional<WaveImage> readWaveWithMmio(std::string path) {
  HMMIO file = mmioOpen(path.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (!file) return std::nullopt;
  // The buffer is sized to the chunk's stated size, so a chunk whose file runs out early counts as
  // a failed read.
  auto readInto = [file](Bytes& out, DWORD size) {
    out.resize(size);
    return mmioRead(file, reinterpret_cast<HPSTR>(out.data()), static_cast<LONG>(size)) == static_cast<LONG>(size);
  };
  WaveImage wave;
  MMCKINFO riffChunk{}, chunk{};
  riffChunk.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  bool ok = mmioDescend(file, &riffChunk, nullptr, MMIO_FINDRIFF) == 0;
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  ok = ok && mmioDescend(file, &chunk, &riffChunk, MMIO_FINDCHUNK) == 0 && readInto(wave.format, chunk.cksize);
  // Ascending moves past the format chunk and its pad byte, so the next descent starts at the
  // following chunk header.
  if (ok) mmioAscend(file, &chunk, 0);
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ok = ok && mmioDescend(file, &chunk, &riffChunk, MMIO_FINDCHUNK) == 0 && readInto(wave.data, chunk.cksize);
  // The handle is closed on every path that opened it, whether or not reading succeeded.
  mmioClose(file, 0);
  if (!ok) return std::nullopt;
  return wave;
}

}  // namespace testdata
