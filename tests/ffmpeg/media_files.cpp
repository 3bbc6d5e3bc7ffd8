/*
 * Makes test media with the ffmpeg command-line tool and judges the device's output against it.
 * makeMediaFile encodes a two-channel synthetic signal with one entry's options from mediaKinds;
 * referenceDecode has the tool decode that file to 16-bit stereo at 44,100 Hz; bestCorrelation
 * compares a played capture with that reference. The capture and reference are first lined up on
 * their first loud frame, then correlated over a window of lags.
 */
#include "ffmpeg/media_files.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tl::test {

// Built once on first call. The front entry is the AAC file that tests take as
// mediaKinds().front().
const std::vector<MediaKind>& mediaKinds() {
  static const std::vector<MediaKind> kinds = {
      {"aac in m4a", "tone.m4a", "-ar 44100 -c:a aac -b:a 192k"},
      {"alac in m4a", "lossless.m4a", "-ar 44100 -c:a alac"},
      {"wma", "tone.wma", "-ar 44100 -c:a wmav2 -b:a 192k"},
      {"wavpack", "tone.wv", "-ar 44100 -c:a wavpack"},
      {"opus in webm", "tone.webm", "-ar 48000 -c:a libopus -b:a 192k"},
      {"vorbis in mka", "tone.mka", "-ar 32000 -c:a libvorbis -q:a 6"},
      {"ac3", "tone.ac3", "-ar 48000 -c:a ac3 -b:a 384k"},
  };
  return kinds;
}

bool makeMediaFile(const MediaKind& kind, const std::filesystem::path& path, double seconds) {
  // Left and right channels are split by "|": each mixes two tones under a slow swell, so a
  // swapped or shifted channel lowers the correlation.
  std::string signal =
      "aevalsrc=(0.4*sin(2*PI*330*t)+0.2*sin(2*PI*495*t))*(0.8+0.2*sin(2*PI*3*t))|"
      "(0.3*sin(2*PI*440*t)+0.25*sin(2*PI*587*t))*(0.8+0.2*cos(2*PI*5*t)):s=48000:d=" +
      std::to_string(seconds);
  std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + signal + "' " + kind.encoding + " '" + path.string() + "'";
  // True only when the tool exits with status 0.
  return std::system(command.c_str()) == 0;
}

std::optional<std::vector<int16_t>> referenceDecode(const std::filesystem::path& path) {
  std::filesystem::path raw = path;
  raw += ".reference.raw";
  std::string command =
      "ffmpeg -nostdin -loglevel error -y -i '" + path.string() + "' -f s16le -ar 44100 -ac 2 '" + raw.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(raw, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Little-endian samples; an odd trailing byte is dropped. Bytes 0x34, 0x12 give 0x1234.
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
  return samples;
}

namespace {
long firstLoudFrame(const std::vector<int16_t>& stereo) {
  for (size_t i = 0; i < stereo.size(); ++i)
    if (std::abs(int(stereo[i])) > 3000) return long(i / 2);
  return -1;
}
}  // namespace

double bestCorrelation(const std::vector<int16_t>& played, const std::vector<int16_t>& reference, long maxLagFrames) {
  long playedStart = firstLoudFrame(played), referenceStart = firstLoudFrame(reference);
  if (playedStart < 0 || referenceStart < 0) return 0;
  double best = 0;
  for (long lag = -maxLagFrames; lag <= maxLagFrames; ++lag) {
    // Frames times two keeps left aligned with left. With played loud from frame 100, reference
    // from 40 and lag 0, the offset is 120 samples.
    long offset = (playedStart - referenceStart + lag) * 2;
    if (offset < 0) continue;
    size_t count = std::min(reference.size(), played.size() - std::min(played.size(), size_t(offset)));
    if (count < reference.size() * 99 / 100) continue;  // the reference must be in the output nearly whole
    double both = 0, playedPower = 0, referencePower = 0;
    for (size_t i = 0; i < count; ++i) {
      double p = played[size_t(offset) + i], r = reference[i];
      both += p * r;
      playedPower += p * p;
      referencePower += r * r;
    }
    // Normalised dot product; 1 means same shape.
    if (playedPower > 0 && referencePower > 0) best = std::max(best, both / std::sqrt(playedPower * referencePower));
  }
  return best;
}

}  // namespace tl::test
