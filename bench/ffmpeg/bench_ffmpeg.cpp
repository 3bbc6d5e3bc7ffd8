// Five minutes of sound decoded to nothing, whole process against whole process (wall, and CPU
// from wait4), the medians of interleaved runs:
//  - the player on the virtual clock (headless, the file named on its command line, output
//    dropped) beside `ffmpeg -i FILE -ar 44100 -ac 2 -f null -`, which also ends at 44,100 Hz
//    stereo as the mixer does, for AAC in .m4a and the other formats the FFmpeg device claims;
//  - Ogg Vorbis through the libsndfile device beside `sox FILE -t null - rate 44100`, and Opus,
//    FLAC and MP3 through it beside the ffmpeg command; Opus also beside ffmpeg decoding with
//    libopus, the library libsndfile decodes it with (ffmpeg's own Opus decoder is another);
//  - a video clip (H.264 640x360 at 25 pictures a second with AAC sound) beside the same ffmpeg
//    command with its pictures decoded too.
// And, in this process, libsndfile's decoder beside FFmpeg's for the formats both read (which
// decides where they stay), both to stereo float at the file's own rate. Files named on the
// command line ("ten.m4a") are measured alone.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/decode/stream_decoder.h"
#include "host/ffmpeg/audio_decoder.h"
#include "runtime/host_module.h"
#include "support/measure.h"
#include "support/player_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 300;
constexpr int kRuns = 5;
constexpr size_t kReadFrames = 441;  // what the mixer asks for in 10 ms

bool decodeWithLibsndfile(const fs::path& file) {
  auto decoder = tl::host::decode::StreamDecoder::open(file.string());
  if (!decoder) return false;
  std::vector<float> out(kReadFrames * 2);
  while (decoder->read(out.data(), kReadFrames) > 0) {
  }
  return true;
}

// The rate libsndfile decodes `file` at; 0 when it cannot.
int libsndfileRate(const fs::path& file) {
  auto decoder = tl::host::decode::StreamDecoder::open(file.string());
  return decoder ? int(decoder->rateHz()) : 0;
}

bool decodeWithFfmpeg(const fs::path& file, int rateHz) {
  auto decoder = tl::host::ffmpeg::AudioDecoder::open(file.string(), rateHz);
  if (!decoder) return false;
  std::vector<float> out(kReadFrames * 2);
  while (decoder->read(out.data(), kReadFrames) > 0) {
  }
  return true;
}

bool make(const std::string& command) { return std::system(command.c_str()) == 0; }

struct Format {
  const char* file;
  const char* encoding;
  const char* peer;  // "ffmpeg" or "sox"
  bool bothDecoders;
  // The decoder library the player's device uses where ffmpeg has its own decoder as well
  // ("libopus" for Opus through libsndfile); ffmpeg is measured with it too, like with like.
  const char* sameDecoder = nullptr;
};

// The player beside the peer tool on `file`; with `decoder`, ffmpeg decodes with that library.
void measure(const bench::PlayerRun& player, const Format& format, const fs::path& file,
             const char* decoder = nullptr) {
  std::vector<std::string> peer{"sox", file.string(), "-t", "null", "-", "rate", "44100"};
  std::string peerName = "sox -t null rate 44100";
  if (std::string(format.peer) == "ffmpeg") {
    peer = {"ffmpeg", "-nostdin", "-loglevel", "error"};
    if (decoder) peer.insert(peer.end(), {"-c:a", decoder});
    peer.insert(peer.end(), {"-i", file.string(), "-ar", "44100", "-ac", "2", "-f", "null", "-"});
    peerName = decoder ? "ffmpeg -c:a " + std::string(decoder) + " -f null" : "ffmpeg -f null";
  }
  auto compared = bench::compareInterleaved(
      kRuns, [&] { return player.play(file, kSeconds * 1000); }, [&] { return bench::runProcess(peer); });
  const std::string row = std::string(format.file) + ", " + std::to_string(kSeconds) + " s on the virtual clock" +
                          (decoder ? std::string(", the same decoder both sides") : std::string());
  if (!compared) {
    bench::printRow(row, "failed", peerName + ": -", 0, "<= 1.1x");
    return;
  }
  bench::printCompared(row, peerName, *compared, "<= 1.1x");
}

}  // namespace

int main(int argc, char** argv) {
  tl::runtime::setHostModuleDirectory(TONLARK_MODULE_DIR);
  std::vector<std::string> only(argv + 1, argv + argc);
  auto wanted = [&only](const char* file) {
    return only.empty() || std::find(only.begin(), only.end(), file) != only.end();
  };
  const fs::path dir = fs::temp_directory_path() / ("tl-bench-ffmpeg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  bench::PlayerRun player{TONLARK_PLAYER, dir / "player", "null", ""};
  const Format formats[] = {
      {"ten.m4a", "-c:a aac -b:a 192k", "ffmpeg", false},
      {"ten.wma", "-c:a wmav2 -b:a 192k", "ffmpeg", false},
      {"ten.webm", "-c:a libopus -b:a 160k", "ffmpeg", false},
      {"ten.ac3", "-c:a ac3 -b:a 384k", "ffmpeg", false},
      {"ten.wv", "-c:a wavpack", "ffmpeg", false},
      {"ten.ogg", "-c:a libvorbis -q:a 6", "sox", true},
      {"ten.opus", "-c:a libopus -b:a 160k", "ffmpeg", true, "libopus"},
      {"ten.flac", "-c:a flac", "ffmpeg", true},
      {"ten.mp3", "-c:a libmp3lame -b:a 192k", "ffmpeg", true},
  };
  const std::string seconds = std::to_string(kSeconds);
  for (const Format& format : formats) {
    if (!wanted(format.file)) continue;
    const fs::path file = dir / format.file;
    if (!make("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'aevalsrc=0.4*sin(2*PI*(220+200*sin(t))*t)|"
              "0.3*sin(2*PI*330*t)*(0.8+0.2*sin(2*PI*3*t)):s=44100:d=" +
              seconds + "' " + format.encoding + " '" + file.string() + "'")) {
      std::printf("%s could not be made\n", format.file);
      continue;
    }
    measure(player, format, file);
    if (format.sameDecoder) measure(player, format, file, format.sameDecoder);
    if (format.bothDecoders) {
      const double sndfile = bench::medianSeconds(kRuns, [&] { decodeWithLibsndfile(file); });
      const int rate = libsndfileRate(file);
      const double ffmpeg = bench::medianSeconds(kRuns, [&] { decodeWithFfmpeg(file, rate); });
      bench::printRow(std::string(format.file) + ", libsndfile's decoder in process", bench::ms(sndfile),
                      "FFmpeg's decoder: " + bench::ms(ffmpeg), sndfile / ffmpeg, "which is faster decides");
    }
  }
  if (wanted("ten.mp4")) {
    const fs::path clip = dir / "ten.mp4";
    if (make("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=640x360:r=25:d=" + seconds +
             " -f lavfi -i 'sine=f=440:r=44100:d=" + seconds +
             "' -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 160k '" + clip.string() + "'")) {
      auto compared = bench::compareInterleaved(
          kRuns, [&] { return player.play(clip, kSeconds * 1000); },
          [&] {
            return bench::runProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", clip.string(), "-ar", "44100",
                                      "-ac", "2", "-f", "null", "-"});
          });
      if (compared)
        bench::printCompared("ten.mp4 video clip, " + seconds + " s on the virtual clock", "ffmpeg -f null", *compared,
                             "<= 1.1x");
      else
        bench::printRow("ten.mp4 video clip", "failed", "ffmpeg -f null: -", 0, "<= 1.1x");
    }
  }
  fs::remove_all(dir);
  return 0;
}
