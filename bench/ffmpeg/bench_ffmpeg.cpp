// Wall time to decode 10 minutes of sound to nothing: the FFmpeg device's worker (decoder,
// resampler to 44,100 Hz stereo float, ring) beside `ffmpeg -i FILE -f null -`, for AAC in .m4a
// and the other formats the device claims; and, for the formats that libsndfile reads too, the
// digital-audio device's decoder beside the FFmpeg one (which decides where they stay).
// A 10-minute video clip (H.264 640x360 at 25 pictures a second with AAC sound) beside the same
// tool: the device's two workers, the sound as above and the pictures as decoded, both drained as
// fast as they come (a picture is converted for the screen only when it is shown).
// Each time is the best of three runs. Files named on the command line ("ten.mp4") are measured
// alone.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/render_ahead.h"
#include "host/decode/stream_decoder.h"
#include "host/ffmpeg/audio_decoder.h"
#include "host/ffmpeg/background_video.h"
#include "runtime/host_module.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 600;
constexpr int kRuns = 3;
constexpr size_t kReadFrames = 441;  // what the mixer asks for in 10 ms

double bestSeconds(const std::function<bool()>& work) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    if (!work()) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The device's worker: the decoder read ahead of the audio thread, as the device's renderer does.
std::unique_ptr<tl::audio::RenderAhead> soundWorker(const fs::path& file) {
  auto decoder = tl::host::ffmpeg::AudioDecoder::open(file.string(), 44100);
  if (!decoder) return nullptr;
  return std::make_unique<tl::audio::RenderAhead>(std::move(decoder));
}

// Takes up to one mixer's read from `worker`, waiting for it as the virtual clock does.
uint64_t takeSound(tl::audio::RenderAhead& worker, std::vector<float>& mix) {
  worker.waitUntilReady(kReadFrames);
  return worker.mixInto(mix.data(), kReadFrames);
}

bool decodeWithDevice(const fs::path& file) {
  auto worker = soundWorker(file);
  if (!worker) return false;
  std::vector<float> mix(kReadFrames * 2);
  uint64_t frames = 0;
  while (!worker->finished()) frames += takeSound(*worker, mix);
  return frames > uint64_t(kSeconds - 1) * 44100;
}

bool decodeClipWithDevice(const fs::path& file) {
  auto sound = soundWorker(file);
  auto video = tl::host::ffmpeg::VideoDecoder::open(file.string());
  if (!sound || !video) return false;
  tl::host::ffmpeg::BackgroundVideoDecoder pictureWorker(std::move(video));
  std::vector<float> mix(kReadFrames * 2);
  uint64_t frames = 0, pictures = 0;
  bool picturesDone = false;
  while (!sound->finished() || !picturesDone) {
    if (!sound->finished()) frames += takeSound(*sound, mix);
    // Every picture decoded so far is due: a clock far ahead takes them as they come.
    if (!picturesDone) {
      if (pictureWorker.takeDue(INT64_MAX, sound->finished())) ++pictures;
      picturesDone = pictureWorker.finished();
    }
  }
  return frames > uint64_t(kSeconds - 1) * 44100 && pictures > 0;
}

bool decodeWithLibsndfile(const fs::path& file) {
  auto decoder = tl::host::decode::StreamDecoder::open(file.string());
  if (!decoder) return false;
  std::vector<float> out(kReadFrames * 2);
  uint64_t frames = 0;
  while (size_t got = decoder->read(out.data(), kReadFrames)) frames += got;
  return frames > uint64_t(kSeconds - 1) * decoder->rateHz();
}

bool decodeWithTool(const fs::path& file) {
  return std::system(("ffmpeg -nostdin -loglevel error -i '" + file.string() + "' -f null -").c_str()) == 0;
}

void benchClip(const fs::path& dir) {
  fs::path clip = dir / "ten.mp4";
  std::string makeClip = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=640x360:r=25:d=" +
                         std::to_string(kSeconds) + " -f lavfi -i 'sine=f=440:r=44100:d=" + std::to_string(kSeconds) +
                         "' -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 160k '" + clip.string() + "'";
  if (std::system(makeClip.c_str()) != 0) {
    std::printf("%-10s could not be made\n", "ten.mp4");
    return;
  }
  double device = bestSeconds([&] { return decodeClipWithDevice(clip); });
  double tool = bestSeconds([&] { return decodeWithTool(clip); });
  std::printf("%-10s %12.3f %12.3f %8.2f  (video clip)\n", "ten.mp4", device, tool, device / tool);
}

}  // namespace

int main(int argc, char** argv) {
  tl::runtime::setHostModuleDirectory(TONLARK_MODULE_DIR);
  std::vector<std::string> only(argv + 1, argv + argc);
  auto wanted = [&only](const char* file) { return only.empty() || std::find(only.begin(), only.end(), file) != only.end(); };
  fs::path dir = fs::temp_directory_path() / ("tl-bench-ffmpeg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Format {
    const char* file;
    const char* encoding;
    bool libsndfileToo;
  } formats[] = {
      {"ten.m4a", "-c:a aac -b:a 192k", false},
      {"ten.wma", "-c:a wmav2 -b:a 192k", false},
      {"ten.webm", "-c:a libopus -b:a 160k", false},
      {"ten.ac3", "-c:a ac3 -b:a 384k", false},
      {"ten.wv", "-c:a wavpack", false},
      {"ten.ogg", "-c:a libvorbis -q:a 6", true},
      {"ten.opus", "-c:a libopus -b:a 160k", true},
      {"ten.flac", "-c:a flac", true},
      {"ten.mp3", "-c:a libmp3lame -b:a 192k", true},
  };
  std::printf("%-10s %12s %12s %8s %12s\n", "file", "device s", "ffmpeg s", "ratio", "libsndfile s");
  for (const Format& format : formats) {
    if (!wanted(format.file)) continue;
    fs::path file = dir / format.file;
    std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'aevalsrc=0.4*sin(2*PI*(220+200*sin(t))*t)|"
        "0.3*sin(2*PI*330*t)*(0.8+0.2*sin(2*PI*3*t)):s=44100:d=" +
        std::to_string(kSeconds) + "' " + format.encoding + " '" + file.string() + "'";
    if (std::system(make.c_str()) != 0) {
      std::printf("%-10s could not be made\n", format.file);
      continue;
    }
    double device = bestSeconds([&] { return decodeWithDevice(file); });
    double tool = bestSeconds([&] { return decodeWithTool(file); });
    double sndfile = format.libsndfileToo ? bestSeconds([&] { return decodeWithLibsndfile(file); }) : 0;
    std::printf("%-10s %12.3f %12.3f %8.2f", format.file, device, tool, device / tool);
    if (format.libsndfileToo) std::printf(" %12.3f", sndfile);
    std::printf("\n");
  }
  if (wanted("ten.mp4")) benchClip(dir);
  fs::remove_all(dir);
  return 0;
}
