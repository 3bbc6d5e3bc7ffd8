// libopenmpt's own render of a module: openmpt123 (the library's command-line player, Debian's
// package) writing 44.1 kHz stereo float, once through, with its default settings. And the
// measure the tests compare against it.
#pragma once

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {

// Interleaved stereo float; empty when openmpt123 cannot render the file.
inline std::vector<float> renderWithOpenmpt123(const std::filesystem::path& module) {
  std::string command = "openmpt123 --quiet --batch --samplerate 44100 --channels 2 --float --stdout '" +
                        module.string() + "' 2>/dev/null";
  std::vector<float> samples;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return samples;
  float block[4096];
  for (size_t got; (got = fread(block, sizeof(float), 4096, pipe)) > 0;)
    samples.insert(samples.end(), block, block + got);
  if (pclose(pipe) != 0) samples.clear();
  return samples;
}

// Pearson correlation of `played` from frame `offset` with the whole of `reference` (both
// interleaved stereo); -1 when `played` is too short.
template <typename Played>
double correlationAt(const std::vector<Played>& played, long offset, const std::vector<float>& reference,
                     double playedScale) {
  if (offset < 0 || size_t(offset) * 2 + reference.size() > played.size() || reference.empty()) return -1;
  double sumP = 0, sumR = 0, sumPP = 0, sumRR = 0, sumPR = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    double p = double(played[size_t(offset) * 2 + i]) * playedScale, r = reference[i];
    sumP += p, sumR += r, sumPP += p * p, sumRR += r * r, sumPR += p * r;
  }
  double n = double(reference.size());
  double covariance = sumPR - sumP * sumR / n;
  double spread = std::sqrt((sumPP - sumP * sumP / n) * (sumRR - sumR * sumR / n));
  return spread > 0 ? covariance / spread : -1;
}

}  // namespace tl::test
