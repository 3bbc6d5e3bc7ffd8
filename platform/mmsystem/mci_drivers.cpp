#include "mci_drivers.h"

#include <windows.h>

#include <array>
#include <utility>
#include <variant>

#include "base/text.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "audio/audio_mixer.h"
#include "host/decode/stream_decoder.h"
#include "host/midi/sequencer.h"
#include "host/midi/synth.h"
#include "host/module/module_decoder.h"
#include "mci_digital_audio.h"
#include "mci_module.h"
#include "mci_sequencer.h"
#include "mci_ffmpeg_audio.h"
#include "mci_test_device.h"

namespace tl::mmsystem {
namespace {

struct BuiltInExtension {
  const char* extension;
  const char* type;
};
constexpr std::array<BuiltInExtension, 13> kBuiltInExtensions{{
    {"mid", kSequencerType},
    {"midi", kSequencerType},
    {"rmi", kSequencerType},
    {"kar", kSequencerType},
    {"ogg", kDigitalAudioType},
    {"oga", kDigitalAudioType},
    {"opus", kDigitalAudioType},
    {"flac", kDigitalAudioType},
    {"mp3", kDigitalAudioType},
    {"aif", kDigitalAudioType},
    {"aiff", kDigitalAudioType},
    {"au", kDigitalAudioType},
    {"caf", kDigitalAudioType},
}};
constexpr int kProfileBufferBytes = 1024;

std::string trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// In real time decoders and the synthesizer run ahead on workers, so that the audio thread only
// mixes; the virtual clock renders on the program's thread, the same every run.
bool decodesAhead() { return !runtime::clockIsVirtual(); }

std::string configuredSoundfont() {
  char buffer[kProfileBufferBytes];
  GetProfileString("mci", "soundfont", "", buffer, sizeof buffer);
  return trimmed(buffer);
}

MciDriverOpen openSequencer(const std::string& hostPath) {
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
  return {std::make_unique<SequencerRenderer>(std::move(sequencer), decodesAhead()), 0};
}

MciDriverOpen openDigitalAudio(const std::string& hostPath) {
  // libsndfile is loaded with the first compressed file of the run.
  if (!host::decode::decoderModule()) return {nullptr, MCIERR_CANNOT_LOAD_DRIVER};
  std::string why;
  auto decoder = host::decode::StreamDecoder::open(hostPath, &why);
  if (!decoder) {
    runtime::logEvent({{"event", "mci-decode-error"}, {"file", hostPath}, {"why", why}});
    return {nullptr, MCIERR_INVALID_FILE};
  }
  return {std::make_unique<DigitalAudioRenderer>(std::move(decoder), decodesAhead()), 0};
}

MciDriverOpen openModule(const std::string& hostPath) {
  std::string why;
  auto decoder = host::module::ModuleDecoder::open(hostPath, int(audio::kMixRateHz), &why);
  if (!decoder) {
    runtime::logEvent({{"event", "mci-decode-error"}, {"file", hostPath}, {"why", why}});
    return {nullptr, MCIERR_INVALID_FILE};
  }
  return {std::make_unique<ModuleRenderer>(std::move(decoder), decodesAhead()), 0};
}

}  // namespace

std::string mciTypeForExtension(std::string_view extension) {
  std::string wanted = base::foldCaseOf(extension);
  if (wanted.empty()) return {};
  if (mciTestBehaviourFor(wanted)) return kTestDeviceType;
  const char* builtIn = "";
  for (const auto& entry : kBuiltInExtensions)
    if (wanted == entry.extension) builtIn = entry.type;
  if (!*builtIn && ffmpegAudioClaims(wanted)) builtIn = kFfmpegAudioType;
  if (!*builtIn && host::module::readsModuleExtension(wanted)) builtIn = kModuleType;
  char buffer[kProfileBufferBytes];
  GetProfileString("mci extensions", wanted.c_str(), builtIn, buffer, sizeof buffer);
  std::string type = base::foldCaseOf(trimmed(buffer));
  // Names that other systems give these devices.
  if (type == "mpegvideo" || type == "waveaudio") type = kDigitalAudioType;
  return type;
}

MciDriverOpen openMciDriver(const std::string& type, const std::string& hostPath, std::string_view extension) {
  if (type == kSequencerType) return openSequencer(hostPath);
  if (type == kDigitalAudioType) return openDigitalAudio(hostPath);
  if (type == kModuleType) return openModule(hostPath);
  if (type == kFfmpegAudioType) return openFfmpegMedia(hostPath, extension);
  if (type == kTestDeviceType) {
    if (auto behaviour = mciTestBehaviourFor(extension)) {
      MciDriverOpen result;
      result.renderer = openMciTestDevice(*behaviour, result.error);
      return result;
    }
  }
  return {nullptr, MCIERR_INVALID_DEVICE_NAME};
}

}  // namespace tl::mmsystem
