// The wave mapper's resampler beside libsoxr (the converter inside sox) and the sox command, on
// the rates that reach the mixer, in the same run:
//
//   cost:    CPU time per second of 44.1 kHz output, the median of five, converting in the mixer's
//            1,024-frame blocks: the mapper's resampler with its own Kaiser-windowed sinc filter
//            (what it falls back to) and with libsoxr's module (what it uses), libsoxr called
//            directly, single-threaded, at its high quality (the one `sox -r` uses) and at its
//            medium quality; sox as `sox in.wav -r 44100 -t null -` minus `sox in.wav -t null -`
//            on the same 60-second file (its resampling alone; the two run in turn, CPU from
//            wait4, the difference of their medians)
//   quality: THD+N of a pure tone at -6 dBFS (everything but the tone, relative to it, after a
//            least-squares fit of the tone), and for the 48 kHz source the level left of a
//            23 kHz tone, above the output's Nyquist frequency (aliasing)
//
//   bench_resample   prints the table and `make bench`'s rows; libsoxr's rows are skipped when the
//                    build did not find it
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mmsystem/mapper_resample.h"
#include "runtime/host_module.h"
#include "support/measure.h"

#ifdef TONLARK_BENCH_SOXR
#include <soxr.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kOutRate = 44100;
constexpr size_t kBlock = 1024;
constexpr int kCostSeconds = 60;
constexpr int kQualitySeconds = 4;
constexpr int kRuns = 5;

struct Source {
  const char* name;
  uint32_t rateHz;
  bool mono;
  const char* soxFormat;  // how the sox command's input file is written
  double toneHz;          // a tone in the pass band, for THD+N
  double highToneHz;      // a tone near the top of the pass band
};

const Source kSources[] = {
    {"8-bit mono 11,025 Hz", 11025, true, "-r 11025 -c 1 -b 8 -e unsigned-integer", 1000, 4000},
    {"16-bit stereo 22,050 Hz", 22050, false, "-r 22050 -c 2 -b 16", 1000, 9000},
    {"16-bit stereo 48,000 Hz", 48000, false, "-r 48000 -c 2 -b 16", 1000, 18000},
    {"8-bit mono 10,989 Hz (interpolated rows)", 10989, true, "-r 10989 -c 1 -b 8 -e unsigned-integer", 1000, 4000},
};

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Interleaved stereo frames of a tone at -6 dBFS (both sides equal).
std::vector<float> tone(uint32_t rateHz, double hz, int seconds) {
  std::vector<float> frames(static_cast<size_t>(rateHz) * seconds * 2);
  for (size_t i = 0; i < frames.size() / 2; ++i)
    frames[2 * i] = frames[2 * i + 1] =
        static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rateHz));
  return frames;
}

// A converter under test: interleaved stereo input in, `outFrames` interleaved stereo frames out.
using Convert = std::function<std::vector<float>(const Source&, const std::vector<float>&, size_t outFrames)>;

// The wave mapper's resampler, with libsoxr's module or (`builtIn`) with its own filter.
std::vector<float> convertMapper(const Source& source, const std::vector<float>& input, size_t outFrames,
                                 bool builtIn) {
  tl::runtime::setHostModuleDirectory(builtIn ? "/nonexistent" : TONLARK_MODULE_DIR);
  tl::mmsystem::Resampler resampler(source.rateHz, kOutRate, source.mono);
  if (resampler.usesLibrary() == builtIn) return {};
  const uint64_t inFrames = input.size() / 2;
  uint64_t pulled = 0;
  auto pull = [&](float* stereo, size_t count) {
    for (size_t i = 0; i < count; ++i, ++pulled) {
      stereo[2 * i] = pulled < inFrames ? input[2 * pulled] : 0.0f;
      stereo[2 * i + 1] = pulled < inFrames ? input[2 * pulled + 1] : 0.0f;
    }
  };
  std::vector<float> out(outFrames * 2, 0.0f);
  for (size_t done = 0; done < outFrames;) {
    const size_t n = resampler.render(out.data() + 2 * done, std::min(kBlock, outFrames - done), ~0ull, pull);
    done += n;
  }
  return out;
}

#ifdef TONLARK_BENCH_SOXR
Convert soxrConverter(unsigned long quality) {
  return [quality](const Source& source, const std::vector<float>& input, size_t outFrames) {
    const unsigned channels = source.mono ? 1 : 2;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(quality, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t soxr = soxr_create(source.rateHz, kOutRate, channels, &error, &io, &q, &runtime);
    std::vector<float> out(outFrames * 2, 0.0f);
    if (error) {
      std::fprintf(stderr, "bench_resample: soxr_create: %s\n", error);
      return out;
    }
    const size_t inFrames = input.size() / 2;
    const size_t inPerBlock = kBlock * source.rateHz / kOutRate + 1;
    std::vector<float> in(inPerBlock * channels), block(kBlock * channels);
    size_t consumed = 0, done = 0;
    while (done < outFrames) {
      const size_t take = std::min(inPerBlock, inFrames - consumed);
      for (size_t i = 0; i < take; ++i)
        for (unsigned c = 0; c < channels; ++c) in[i * channels + c] = input[2 * (consumed + i) + c];
      size_t used = 0, got = 0;
      // No input left: a null input flushes what the filter still holds.
      soxr_process(soxr, take ? in.data() : nullptr, take, &used, block.data(), std::min(kBlock, outFrames - done),
                   &got);
      consumed += used;
      for (size_t i = 0; i < got; ++i) {
        out[2 * (done + i)] += block[i * channels];
        out[2 * (done + i) + 1] += block[i * channels + channels - 1];
      }
      done += got;
      if (!take && !got) break;
    }
    soxr_delete(soxr);
    return out;
  };
}
#endif

// The median CPU time of kRuns conversions of kCostSeconds of output, per second of output in ms.
double costMsPerSecond(const Convert& convert, const Source& source) {
  const std::vector<float> input = tone(source.rateHz, source.toneHz, kCostSeconds);
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    const double start = threadSeconds();
    std::vector<float> out = convert(source, input, static_cast<size_t>(kOutRate) * kCostSeconds);
    times.push_back(threadSeconds() - start);
    if (out.empty()) return -1;  // the mapper's converter was not the one asked for
  }
  return bench::median(times) * 1000.0 / kCostSeconds;
}

// THD+N in dB of the left side at `hz`, away from the ends (the filter's run-in and run-out, and
// each converter's own delay).
double thdPlusNoiseDb(const std::vector<float>& out, double hz) {
  const size_t from = kOutRate / 2, to = out.size() / 2 - kOutRate / 2;
  // Least squares for a sin + b cos + c.
  double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, n = 0, ys = 0, yc = 0, y1 = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / kOutRate, s = std::sin(w), c = std::cos(w), y = out[2 * i];
    ss += s * s, sc += s * c, cc += c * c, s1 += s, c1 += c, n += 1, ys += y * s, yc += y * c, y1 += y;
  }
  // Solve the 3x3 normal equations by Cramer's rule.
  auto det = [](double a, double b, double c, double d, double e, double f, double g, double h, double k) {
    return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  };
  const double d = det(ss, sc, s1, sc, cc, c1, s1, c1, n);
  const double a = det(ys, sc, s1, yc, cc, c1, y1, c1, n) / d;
  const double b = det(ss, ys, s1, sc, yc, c1, s1, y1, n) / d;
  const double c = det(ss, sc, ys, sc, cc, yc, s1, c1, y1) / d;
  double residual = 0, signal = 0;
  for (size_t i = from; i < to; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / kOutRate;
    const double fit = a * std::sin(w) + b * std::cos(w);
    residual += (out[2 * i] - fit - c) * (out[2 * i] - fit - c);
    signal += fit * fit;
  }
  return 10 * std::log10(std::max(residual, 1e-30) / signal);
}

double levelDb(const std::vector<float>& frames, size_t from, size_t to) {
  double power = 0;
  for (size_t i = from; i < to; ++i) power += static_cast<double>(frames[2 * i]) * frames[2 * i];
  return 10 * std::log10(std::max(power / static_cast<double>(to - from), 1e-30));
}

struct Quality {
  double thdLow, thdHigh, alias;  // alias: NaN where it does not apply
};

Quality measureQuality(const Convert& convert, const Source& source) {
  const size_t outFrames = static_cast<size_t>(kOutRate) * kQualitySeconds;
  Quality q{};
  q.thdLow = thdPlusNoiseDb(convert(source, tone(source.rateHz, source.toneHz, kQualitySeconds), outFrames),
                            source.toneHz);
  q.thdHigh = thdPlusNoiseDb(convert(source, tone(source.rateHz, source.highToneHz, kQualitySeconds), outFrames),
                             source.highToneHz);
  q.alias = NAN;
  if (source.rateHz > kOutRate) {
    const std::vector<float> in = tone(source.rateHz, 23000, kQualitySeconds);
    const std::vector<float> out = convert(source, in, outFrames);
    q.alias = levelDb(out, kOutRate / 2, outFrames - kOutRate / 2) - levelDb(in, 0, in.size() / 2);
  }
  return q;
}

// sox's resampling alone, in ms per second of output: the median CPU time with `-r 44100` minus the
// median without, the two run in turn.
double soxMsPerSecond(const Source& source, const fs::path& dir) {
  const fs::path file = dir / ("source-" + std::to_string(source.rateHz) + ".wav");
  const std::string make = std::string("sox -D -n ") + source.soxFormat + " " + file.string() + " synth " +
                           std::to_string(kCostSeconds) + " sine " + std::to_string(source.toneHz) +
                           " vol 0.5 2>/dev/null";
  if (std::system(make.c_str()) != 0) return -1;
  auto compared = bench::compareInterleaved(
      kRuns, [&] { return bench::runProcess({"sox", "-D", file.string(), "-r", "44100", "-t", "null", "-"}); },
      [&] { return bench::runProcess({"sox", "-D", file.string(), "-t", "null", "-"}); });
  if (!compared) return -1;
  return (compared->ours.cpuSeconds - compared->peer.cpuSeconds) * 1000.0 / kCostSeconds;
}

struct Converter {
  const char* name;
  Convert convert;
};

}  // namespace

int main() {
  auto builtIn = [](const Source& source, const std::vector<float>& input, size_t outFrames) {
    return convertMapper(source, input, outFrames, true);
  };
  auto withLibrary = [](const Source& source, const std::vector<float>& input, size_t outFrames) {
    return convertMapper(source, input, outFrames, false);
  };
  std::vector<Converter> converters{{"mapper, own filter", builtIn}, {"mapper, libsoxr", withLibrary}};
#ifdef TONLARK_BENCH_SOXR
  converters.push_back({"libsoxr HQ", soxrConverter(SOXR_HQ)});
  converters.push_back({"libsoxr MQ", soxrConverter(SOXR_MQ)});
#else
  std::printf("(libsoxr was not found when this was built: install libsoxr-dev and reconfigure; its rows are skipped)\n");
#endif
  const bool haveSox = std::system("sox --version >/dev/null 2>&1") == 0;
  if (!haveSox) std::printf("(sox is missing: its column is skipped)\n");
  const fs::path dir = fs::temp_directory_path() / ("tl-bench-resample-" + std::to_string(getpid()));
  fs::create_directories(dir);

  std::printf("Resampling to 44,100 Hz: CPU ms per second of output (median of %d, %d s), THD+N of a -6 dBFS tone,\n"
              "level left of a 23 kHz tone (48 kHz source only)\n",
              kRuns, kCostSeconds);
  std::printf("%-42s %-20s %10s %10s %14s %14s %10s\n", "source", "converter", "ms/s", "vs own", "THD+N 1 kHz",
              "THD+N high", "alias");
  // Converter by converter, the mapper's own filter first: once libsoxr's module is loaded it
  // stays, and the mapper uses it from then on.
  struct Result {
    double cost;
    Quality quality;
  };
  std::vector<std::vector<Result>> results(converters.size());
  for (size_t c = 0; c < converters.size(); ++c)
    for (const Source& source : kSources) {
      const double cost = costMsPerSecond(converters[c].convert, source);
      results[c].push_back({cost, cost < 0 ? Quality{} : measureQuality(converters[c].convert, source)});
    }
  for (size_t s = 0; s < std::size(kSources); ++s) {
    const Source& source = kSources[s];
    const double own = results[0][s].cost;
    for (size_t c = 0; c < converters.size(); ++c) {
      const Result& r = results[c][s];
      if (r.cost < 0) {
        std::printf("%-42s %-20s %10s\n", source.name, converters[c].name, "skipped (its module did not load)");
        continue;
      }
      char high[32], alias[32] = "-";
      std::snprintf(high, sizeof high, "%.1f dB @%.0fk", r.quality.thdHigh, source.highToneHz / 1000);
      if (!std::isnan(r.quality.alias)) std::snprintf(alias, sizeof alias, "%.1f dB", r.quality.alias);
      std::printf("%-42s %-20s %10.3f %10.2f %11.1f dB %14s %10s\n", source.name, converters[c].name, r.cost,
                  r.cost / own, r.quality.thdLow, high, alias);
    }
    // The rows: what the mapper uses (libsoxr's module when it loaded, else its own filter).
    const size_t used = results[1][s].cost >= 0 ? 1 : 0;
    const Result& mapper = results[used][s];
    const std::string row = std::string(source.name) + " to 44.1 kHz, " + converters[used].name;
    if (haveSox) {
      const double sox = soxMsPerSecond(source, dir);
      if (sox < 0)
        std::printf("%-42s %-20s %10s\n", source.name, "sox -r 44100", "failed");
      else
        std::printf("%-42s %-20s %10.3f %10.2f\n", source.name, "sox -r 44100", sox, sox / own);
      if (sox > 0)
        bench::printRow(row + ", CPU per second of output", bench::format("%.3f ms", mapper.cost),
                        "sox -r 44100 (its resampling alone): " + bench::format("%.3f ms", sox), mapper.cost / sox,
                        "none set");
    }
#ifdef TONLARK_BENCH_SOXR
    const Result& hq = results[2][s];
    bench::printRow(row + ", THD+N of a 1 kHz tone", bench::format("%.1f dB", mapper.quality.thdLow),
                    "libsoxr HQ: " + bench::format("%.1f dB", hq.quality.thdLow), 0, "none set");
#endif
  }
  fs::remove_all(dir);
  return 0;
}
