// The MCI device types: a registry of drivers, which one claims an extension, and opening one
// on a file. The product registers its devices (registerBuiltInMciDrivers, at start-up); tests
// register theirs beside them.
//
// Built in: "sequencer" (Standard MIDI Files and RIFF RMID, rendered by FluidSynth) and
// "digitalaudio" (every format libsndfile decodes: Ogg Vorbis, Opus, FLAC, MP3, AIFF, AU, CAF,
// WAVE, ...), "ffmpeg" (what FFmpeg reads beyond that: .m4a, .wma, .ape, .wv, .webm, .mka,
// .ac3, ..., and video clips .avi, .mp4, .mkv, .webm, .mov, .mpg, .wmv with their pictures in a
// display window; mci_ffmpeg_audio.h) and "module" (the tracker modules libopenmpt reads: MOD, XM,
// S3M, IT, MPTM and every other extension it reports). `[mci extensions]` of win.ini maps an
// extension to a type ("mid=sequencer"); an extension it does not list falls back to the
// built-in claims of the drivers, asked in their order of registration, and an empty value
// ("ogg=") unclaims an extension. A driver registered with `claimsFirst` claims its extensions
// ahead of win.ini.
//
// `[mci]` of win.ini: soundfont=HOST_PATH names the General MIDI soundfont of the sequencer;
// without it the first of /usr/share/sounds/sf2/default-GM.sf2, TimGM6mb.sf2, FluidR3_GM.sf2.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <mmsystem.h>

#include "mci_device.h"
#include "runtime/media_tags.h"

namespace tl::mmsystem {

constexpr const char* kSequencerType = "sequencer";
constexpr const char* kDigitalAudioType = "digitalaudio";
constexpr const char* kModuleType = "module";
// Item 0x4003 of the sequencer: its MIDI output port. The synthesizer is the one output, port 0.
// The same item is an animation device's display window, and a player that asks every device
// for one (as for .rmi and .kar files, which are not named .mid) must not take a port for a window.
constexpr DWORD kSequencerPort = 0;

struct MciDriverOpen {
  std::unique_ptr<MciRenderer> renderer;
  MCIERROR error = 0;
  // The file's tags as its decoder reads them, asked on the program's side when the desktop wants
  // them; none for a type that reads no tags.
  std::function<runtime::MediaTags()> tags = {};
};

// One device type: the extensions it claims and how it opens a file.
struct MciDriver {
  std::string type;  // lower case
  // Whether it claims `extension` (lower case, without the dot).
  std::function<bool(std::string_view extension)> claims;
  // Opens an existing host file; a null renderer and an MCI error when it cannot.
  std::function<MciDriverOpen(const std::string& hostPath, std::string_view extension)> open;
  // Its claims come before win.ini's instead of after.
  bool claimsFirst = false;
};

// Adds a driver, or replaces the one of the same type where it stands.
void registerMciDriver(MciDriver driver);

// The device type for a file extension (without the dot, any case); empty when none claims it.
std::string mciTypeForExtension(std::string_view extension);
// Opens a device of `type` (lower case) on an existing host file whose extension claimed it.
MciDriverOpen openMciDriver(const std::string& type, const std::string& hostPath, std::string_view extension);

}  // namespace tl::mmsystem
