/*
 * Builds test clips by running the ffmpeg command line through std::system, and reads them back
 * with ffprobe. makeClip draws a solid colour at 25 pictures a second, with a white box enabled
 * only on chosen picture numbers and, optionally, a tone burst at the same moments.
 * makeChangingClip switches both colour and tone at one time. toneHz estimates pitch from zero
 * crossings, and whitePictureTimesMs finds bright pictures from their average luma. A failing
 * command gives false or an empty list.
 */
#include "video/clip_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace tl::test {

bool makeClip(const std::filesystem::path& path, const ClipSpec& spec) {
  std::string pictures, clicks;
  for (int picture : spec.whitePictures) {
    // The picture number times 40 ms, in seconds: picture 13 gives 0.52 s.
    double at = picture * kClipPictureMs / 1000.0;
    // Each white picture adds an eq(n,N) term, so the sum is nonzero on any listed picture. The
    // matching between(t,at,at+0.01) term gives a 10 ms burst of sound.
    pictures += (pictures.empty() ? "" : "+") + std::string("eq(n,") + std::to_string(picture) + ")";
    clicks += (clicks.empty() ? "" : "+") + std::string("between(t,") + std::to_string(at) + "," +
              std::to_string(at + 0.01) + ")";
  }
  // With no white pictures both expressions become "0": the box never shows and the sound stays
  // silent.
  if (pictures.empty()) pictures = clicks = "0";
  std::string seconds = std::to_string(spec.seconds);
  // The r=25 rate is what makes each picture last kClipPictureMs (40 ms).
  std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=c=" + spec.background + ":s=" +
                        std::to_string(spec.width) + "x" + std::to_string(spec.height) + ":r=25:d=" + seconds +
                        ",drawbox=c=white:t=fill:enable='" + pictures + "'\" ";
  if (spec.withSound)
    command += "-f lavfi -i \"aevalsrc='0.8*sin(2*PI*1000*t)*(" + clicks + ")':s=44100:d=" + seconds + "\" ";
  // The encoding options are passed through as given; the path is single-quoted for the shell.
  command += spec.encoding + " '" + path.string() + "'";
  return std::system(command.c_str()) == 0;
}

bool makeChangingClip(const std::filesystem::path& path, double seconds, double changeAtS, bool withSound,
                      const std::string& encoding) {
  const std::string length = std::to_string(seconds), change = std::to_string(changeAtS);
  std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=c=red:s=96x64:r=25:d=" + length +
                        ",drawbox=c=blue:t=fill:enable='gte(t," + change + ")'\" ";
  if (withSound)
    command += "-f lavfi -i \"aevalsrc='0.5*sin(2*PI*t*if(lt(t," + change + ")," + std::to_string(kToneBeforeHz) +
               "," + std::to_string(kToneAfterHz) + "))':s=44100:d=" + length + "\" ";
  command += encoding + " '" + path.string() + "'";
  return std::system(command.c_str()) == 0;
}

namespace {
template <typename Sample>
double pitchOf(const Sample* samples, size_t count, size_t step, double fullScale) {
  double peak = 0;
  size_t crossings = 0;
  for (size_t i = 0; i < count; ++i) {
    // step picks one channel out of interleaved samples, and fullScale scales the samples to the
    // range -1 to 1.
    const double value = double(samples[i * step]) / fullScale;
    peak = std::max(peak, std::abs(value));
    // A crossing is counted each time the sign changes between neighbouring samples.
    if (i > 0 && (double(samples[(i - 1) * step]) < 0) != (value < 0)) ++crossings;
  }
  if (peak < 0.1 || count < 2) return 0;
  // There are two crossings per cycle over count/44100 seconds. For example, 4410 frames of a 500
  // Hz tone give 100 crossings: 50 × 44100 / 4410 = 500 Hz.
  return double(crossings) / 2 * 44100.0 / double(count);
}
}  // namespace

double toneHz(const float* samples, size_t count, size_t step) { return pitchOf(samples, count, step, 1.0); }
double toneHz(const int16_t* samples, size_t count, size_t step) { return pitchOf(samples, count, step, 32768.0); }

std::vector<int64_t> whitePictureTimesMs(const std::filesystem::path& path) {
  std::filesystem::path list = path;
  list += ".brightness.csv";
  // The first ffprobe writes the container's start time as the first line. The second appends one
  // line per decoded picture: its time, a comma, then its average luma.
  std::string command = "ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + path.string() + "' > '" +
                        list.string() + "' && ffprobe -v error -f lavfi \"movie='" + path.string() +
                        "',signalstats\" -show_entries frame=best_effort_timestamp_time:frame_tags=lavfi.signalstats.YAVG "
                        "-of csv=p=0 >> '" + list.string() + "'";
  std::vector<int64_t> times;
  if (std::system(command.c_str()) != 0) return times;
  std::ifstream in(list);
  // A raw stream has no times ("N/A"): it starts at 0 and its pictures follow each other at 25 a second.
  std::string line;
  std::getline(in, line);
  // The start time is taken from the first line and subtracted from every timed picture.
  const double start = std::strtod(line.c_str(), nullptr);
  for (int64_t picture = 0; std::getline(in, line); ++picture) {
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    // A picture without a time is placed at its index times 40 ms instead.
    const bool timed = line.compare(0, comma, "N/A") != 0;
    const int64_t atMs =
        timed ? std::llround((std::strtod(line.c_str(), nullptr) - start) * 1000) : picture * kClipPictureMs;
    // Average luma above 128, half of the 8-bit range, counts as a white picture.
    if (std::strtod(line.c_str() + comma + 1, nullptr) > 128) times.push_back(atMs);
  }
  return times;
}

}  // namespace tl::test
