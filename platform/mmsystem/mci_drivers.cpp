#include "mci_drivers.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "base/text.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "audio/audio_mixer.h"
#include "audio/render_ahead.h"
#include "host/decode/stream_decoder.h"
#include "host/ffmpeg/audio_decoder.h"
#include "host/midi/sequencer.h"
#include "host/midi/synth.h"
#include "host/module/module_decoder.h"
#include "mmsystem/mci.h"
#include "mci_ffmpeg_audio.h"
#include "mci_stream.h"
#include "stream_sources.h"

namespace tl::mmsystem {
namespace {

constexpr std::array kSequencerExtensions{"mid", "midi", "rmi", "kar"};
constexpr std::array kDigitalAudioExtensions{"ogg", "oga", "opus", "flac", "mp3", "aif", "aiff", "au", "caf"};
constexpr int kProfileBufferBytes = 1024;

std::string trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::string configuredSoundfont() {
  char buffer[kProfileBufferBytes];
  GetProfileString("mci", "soundfont", "", buffer, sizeof buffer);
  return trimmed(buffer);
}

// What each device type of streamed sound answers beyond the mode.
constexpr StreamTraits kSequencerTraits{.answersPort = true, .endsOnStart = true, .startError = MCIERR_NO_SOUNDFONT};
constexpr StreamTraits kDigitalAudioTraits{.answersLength = true};
constexpr StreamTraits kModuleTraits{.answersTime = true};

MciDriverOpen openSequencer(const std::string& hostPath, std::string_view) {
  auto loaded = host::midi::loadMidiFile(hostPath);
  if (auto* error = std::get_if<host::midi::MidiFileError>(&loaded)) {
    return {nullptr,
            MCIERROR(*error == host::midi::MidiFileError::Unreadable ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE)};
  }
  // FluidSynth is loaded with the first MIDI file of the run.
  host::midi::SynthModule* synths = host::midi::synthModule();
  if (!synths) return {nullptr, MCIERR_CANNOT_LOAD_DRIVER};
  // The soundfont loads here, before the device joins the mixer, so that the audio thread never
  // waits for it. Without one the open still succeeds and the play reports the missing soundfont.
  std::string soundfont = host::midi::findSoundfont(configuredSoundfont()).value_or("");
  auto sequencer = synths->newSequencer(std::get<host::midi::MidiImage>(std::move(loaded)), soundfont);
  if (!sequencer) return {nullptr, MCIERR_INVALID_FILE};
  // In real time a worker plays the file from the open on, and a halt only stops taking its
  // frames: the next play goes on from the very frame where the last one stopped. In the mixer's
  // pass a halt releases the sounding notes. Without a synthesizer nothing plays and each play
  // fails, so no worker is needed.
  if (!runtime::clockIsVirtual() && sequencer->hasSynth()) {
    return {std::make_unique<StreamRenderer>(
                std::make_unique<audio::RenderAhead>(std::make_unique<FreeRunningSequencer>(std::move(sequencer))),
                kSequencerTraits),
            0};
  }
  return {std::make_unique<StreamRenderer>(std::make_unique<audio::RenderInPass>(std::move(sequencer)), kSequencerTraits),
          0};
}

// libsndfile's tags completed by FFmpeg's reading of the same file: the cover picture, which
// libsndfile does not read (a FLAC PICTURE block, an MP3's APIC frame), and any text it left out.
runtime::MediaTags withFfmpegTags(runtime::MediaTags tags, const std::string& hostPath) {
  runtime::MediaTags more = host::ffmpeg::readFileTags(hostPath);
  for (auto text : {&runtime::MediaTags::title, &runtime::MediaTags::artist, &runtime::MediaTags::album,
                    &runtime::MediaTags::albumArtist, &runtime::MediaTags::genre, &runtime::MediaTags::picture,
                    &runtime::MediaTags::pictureExtension})
    if ((tags.*text).empty()) tags.*text = std::move(more.*text);
  if (tags.trackNumber == 0) tags.trackNumber = more.trackNumber;
  return tags;
}

MciDriverOpen openDigitalAudio(const std::string& hostPath, std::string_view) {
  // libsndfile is loaded with the first compressed file of the run.
  if (!host::decode::decoderModule()) return {nullptr, MCIERR_CANNOT_LOAD_DRIVER};
  std::string why;
  std::unique_ptr<host::decode::StreamDecoder> opened = host::decode::StreamDecoder::open(hostPath, &why);
  if (!opened) {
    runtime::logEvent({{"event", "mci-decode-error"}, {"file", hostPath}, {"why", why}});
    return {nullptr, MCIERR_INVALID_FILE};
  }
  runtime::MediaTags ownTags = opened->tags();
  std::unique_ptr<audio::FrameSource> decoder = std::move(opened);
  if (decoder->rateHz() != audio::kMixRateHz) decoder = std::make_unique<ResampledSource>(std::move(decoder));
  return {streamRenderer(std::move(decoder), kDigitalAudioTraits), 0,
          [ownTags, hostPath] { return withFfmpegTags(ownTags, hostPath); }};
}

MciDriverOpen openModule(const std::string& hostPath, std::string_view) {
  std::string why;
  auto decoder = host::module::ModuleDecoder::open(hostPath, int(audio::kMixRateHz), &why);
  if (!decoder) {
    runtime::logEvent({{"event", "mci-decode-error"}, {"file", hostPath}, {"why", why}});
    return {nullptr, MCIERR_INVALID_FILE};
  }
  runtime::MediaTags tags = decoder->tags();
  return {streamRenderer(std::move(decoder), kModuleTraits), 0, [tags] { return tags; }};
}

struct Registry {
  std::mutex mutex;
  std::vector<MciDriver> drivers;
};

Registry& registry() {
  static Registry theRegistry;
  return theRegistry;
}

// A copy, so that no driver is asked under the registry's lock.
std::vector<MciDriver> registeredDrivers() {
  std::lock_guard lock(registry().mutex);
  return registry().drivers;
}

template <size_t N>
std::function<bool(std::string_view)> claimsOneOf(const std::array<const char*, N>& extensions) {
  return [&extensions](std::string_view extension) {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
  };
}

}  // namespace

void registerMciDriver(MciDriver driver) {
  std::lock_guard lock(registry().mutex);
  auto& drivers = registry().drivers;
  auto same = std::find_if(drivers.begin(), drivers.end(), [&](const MciDriver& d) { return d.type == driver.type; });
  if (same != drivers.end())
    *same = std::move(driver);
  else
    drivers.push_back(std::move(driver));
}

void registerBuiltInMciDrivers() {
  registerMciDriver({kSequencerType, claimsOneOf(kSequencerExtensions), openSequencer});
  registerMciDriver({kDigitalAudioType, claimsOneOf(kDigitalAudioExtensions), openDigitalAudio});
  registerMciDriver({kFfmpegAudioType, ffmpegAudioClaims, openFfmpegMedia});
  registerMciDriver({kModuleType, host::module::readsModuleExtension, openModule});
}

bool mciTakesExtension(std::string_view extension) { return !mciTypeForExtension(extension).empty(); }

std::string mciTypeForExtension(std::string_view extension) {
  std::string wanted = base::foldCaseOf(extension);
  if (wanted.empty()) return {};
  std::string builtIn;
  for (const MciDriver& driver : registeredDrivers()) {
    if (!driver.claimsFirst && !builtIn.empty()) continue;
    if (!driver.claims(wanted)) continue;
    if (driver.claimsFirst) return driver.type;
    builtIn = driver.type;
  }
  char buffer[kProfileBufferBytes];
  GetProfileString("mci extensions", wanted.c_str(), builtIn.c_str(), buffer, sizeof buffer);
  std::string type = base::foldCaseOf(trimmed(buffer));
  // The names Windows gives its devices: its MPEG and AVI players' files are FFmpeg's here (clips
  // with pictures, which libsndfile cannot read), its wave player's are libsndfile's.
  if (type == "mpegvideo" || type == "avivideo") type = kFfmpegAudioType;
  if (type == "waveaudio") type = kDigitalAudioType;
  return type;
}

MciDriverOpen openMciDriver(const std::string& type, const std::string& hostPath, std::string_view extension) {
  for (const MciDriver& driver : registeredDrivers())
    if (driver.type == type) return driver.open(hostPath, extension);
  return {nullptr, MCIERR_INVALID_DEVICE_NAME};
}

}  // namespace tl::mmsystem
