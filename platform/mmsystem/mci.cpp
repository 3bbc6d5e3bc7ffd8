// The Media Control Interface: device IDs, command dispatch and the command log.
// IDs count up from 1 and are not reused while the task runs, so a stale ID is refused rather
// than addressing a later device; once all are used, opens fail.
#include "mmsystem/mci.h"

#include <windows.h>
#include <mmsystem.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/handle_table.h"
#include "base/text.h"
#include "audio/audio_mixer.h"
#include "runtime/event_log.h"
#include "runtime/task_resources.h"
#include "kernel/dos_path.h"
#include "mci_device.h"
#include "mci_drivers.h"
#include "notifications.h"

namespace tl::mmsystem {
namespace {

using DeviceTable = base::HandleTable<std::shared_ptr<MciDevice>, std::mutex>;

// Never destroyed: devices left open at exit must not be torn down after the services they use.
// 0xFFFF is not an ID: it stands for every device in MCI.
DeviceTable& devices() {
  // IDs run from 1 to 0xFFFE and a closed ID is never handed out again, so 0 can mean a failed
  // emplace (checked in openElement) and 0xFFFF stays free.
  static DeviceTable* table = new DeviceTable({1, 0xFFFE, base::Reuse::Never});
  return *table;
}

// The shared_ptr copy keeps the device alive for the whole command even if another thread takes it
// out of the table meanwhile; an unknown ID leaves it empty.
std::shared_ptr<MciDevice> findDevice(MCIDEVICEID id) {
  std::shared_ptr<MciDevice> device;
  devices().visit(id, [&](const std::shared_ptr<MciDevice>& found) { device = found; });
  return device;
}

// Takes a device out of the table and the mixer; its renderer stops and its notifications go.
void closeDevice(const std::shared_ptr<MciDevice>& device) {
  // The device is silenced and marked Stopped first, so a render pass still running before the
  // mixer drops it raises no end notification.
  device->close();
  audio::audioMixer().removeSource(device.get());
  runtime::logEvent({{"event", "mci-close"}, {"id", device->id()}});
}

// The commands named here are the only ones mciSendCommand accepts; nullptr answers
// MCIERR_UNRECOGNIZED_COMMAND. MCI_SEEK and MCI_INFO are named, so they are logged by name, but
// deviceCommand answers them MCIERR_UNSUPPORTED_FUNCTION.
const char* commandName(UINT command) {
  switch (command) {
    case MCI_OPEN:
      return "MCI_OPEN";
    case MCI_CLOSE:
      return "MCI_CLOSE";
    case MCI_PLAY:
      return "MCI_PLAY";
    case MCI_SEEK:
      return "MCI_SEEK";
    case MCI_STOP:
      return "MCI_STOP";
    case MCI_PAUSE:
      return "MCI_PAUSE";
    case MCI_INFO:
      return "MCI_INFO";
    case MCI_STATUS:
      return "MCI_STATUS";
    case MCI_RESUME:
      return "MCI_RESUME";
    default:
      return nullptr;
  }
}

// The window of a command flagged MCI_NOTIFY: the low word of dwCallback.
HWND callbackWindow(DWORD flags, DWORD_PTR parameters) {
  // Without MCI_NOTIFY or without a parameter block there is no window, and notifyDone then sends
  // nothing. Only the low word is kept: a dwCallback of 0x00012345 gives window 0x2345.
  if (!(flags & MCI_NOTIFY) || !parameters) return 0;
  return HWND(LOWORD(reinterpret_cast<const MCI_GENERIC_PARMS*>(parameters)->dwCallback));
}

void notifyDone(HWND window, MCIDEVICEID id) {
  if (window) sendNotification({window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, LPARAM(id)});
}

// The extension of the last component of a DOS path, without the dot.
std::string_view extensionOf(std::string_view path) {
  // Only the last component is searched for a dot: "C:\MUSIC\SONG.MID" gives "MID", while
  // "A:DIR.X\NAME" gives an empty extension, because "NAME" has no dot.
  size_t nameStart = path.find_last_of("\\/:");
  std::string_view name = nameStart == std::string_view::npos ? path : path.substr(nameStart + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

MCIERROR openElement(DWORD flags, MCI_OPEN_PARMS* parameters) {
  if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
  // Any flag outside this set is refused before anything is read from the block.
  if (flags & ~(MCI_NOTIFY | MCI_WAIT | MCI_OPEN_ELEMENT | MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE | MCI_OPEN_ALIAS))
    return MCIERR_UNRECOGNIZED_KEYWORD;
  // A type with no element would open a device by type alone, which is not supported; with neither
  // flag, MCI asks for a type.
  if (!(flags & MCI_OPEN_ELEMENT))
    return flags & MCI_OPEN_TYPE ? MCIERR_UNSUPPORTED_FUNCTION : MCIERR_DEVICE_TYPE_REQUIRED;
  if (!parameters->lpstrElementName || !*parameters->lpstrElementName) return MCIERR_FILE_NOT_FOUND;
  std::string element = parameters->lpstrElementName;

  std::string_view extension = extensionOf(element);
  std::string type;
  // An explicit type is case-folded and overrides the extension; the extension still goes to the
  // driver, which may use it.
  if (flags & MCI_OPEN_TYPE) {
    if (!parameters->lpstrDeviceType) return MCIERR_NULL_PARAMETER_BLOCK;
    type = base::foldCaseOf(parameters->lpstrDeviceType);
  } else {
    type = mciTypeForExtension(extension);
    if (type.empty()) return MCIERR_EXTENSION_NOT_FOUND;
  }

  // The error_code overload turns a filesystem error into "file not found" rather than an
  // exception.
  auto hostPath = kernel::resolveDosPath(element);
  std::error_code error;
  if (!hostPath || !std::filesystem::is_regular_file(*hostPath, error)) return MCIERR_FILE_NOT_FOUND;

  // Checked before the driver opens, so a full table does not load and decode a file only to drop
  // it; emplace is still checked below.
  if (!devices().hasRoom()) return MCIERR_OUT_OF_MEMORY;
  MciDriverOpen opened = openMciDriver(type, *hostPath, extension);
  if (!opened.renderer) return opened.error ? opened.error : MCIERR_CANNOT_LOAD_DRIVER;

  std::shared_ptr<MciDevice> device;
  // The device is built inside emplace so that its renderer is attached to the ID the table
  // actually gives it.
  MCIDEVICEID id = devices().emplace([&](MCIDEVICEID fresh) {
    device = std::make_shared<MciDevice>(fresh, type, std::move(opened.renderer), std::move(opened.tags));
    return device;
  });
  if (id == 0) return MCIERR_OUT_OF_MEMORY;
  // The device joins the mixer only once it is in the table and fully built.
  audio::audioMixer().addSource(device);
  // The ID is written back before the notification, so the program can know its device by the time
  // the message arrives.
  parameters->wDeviceID = id;
  runtime::logEvent({{"event", "mci-open"}, {"element", element}, {"device", type}, {"id", id}});
  notifyDone(callbackWindow(flags, DWORD_PTR(parameters)), id);
  return 0;
}

MCIERROR closeById(MCIDEVICEID id, DWORD flags, DWORD_PTR parameters) {
  // Taking the device out first means no later command can find it while it is being closed.
  std::optional<std::shared_ptr<MciDevice>> device = devices().take(id);
  if (!device) return MCIERR_INVALID_DEVICE_ID;
  closeDevice(*device);
  notifyDone(callbackWindow(flags, parameters), id);
  return 0;
}

MCIERROR deviceCommand(MciDevice& device, UINT command, DWORD flags, DWORD_PTR parameters) {
  // A notify request with no block is refused rather than silently sending no notification.
  if ((flags & MCI_NOTIFY) && !parameters) return MCIERR_NULL_PARAMETER_BLOCK;
  HWND window = callbackWindow(flags, parameters);
  switch (command) {
    case MCI_PLAY: {
      if (flags & (MCI_FROM | MCI_TO)) return MCIERR_FLAGS_NOT_COMPATIBLE;  // plays from where it is, to the end
      if (flags & ~(MCI_NOTIFY | MCI_WAIT)) return MCIERR_UNRECOGNIZED_KEYWORD;
      // Nothing would ever render the play, so its end would never come.
      if (!audio::audioOutputOpen()) return MCIERR_NO_AUDIO_OUTPUT;
      if (MCIERROR error = device.play(window)) return error;
      // With MCI_WAIT the caller blocks until the play ends; the wait's error, such as no
      // renderer, replaces success.
      return flags & MCI_WAIT ? device.waitForPlayEnd() : 0;
    }
    case MCI_RESUME:
      if (flags & ~(MCI_NOTIFY | MCI_WAIT)) return MCIERR_UNRECOGNIZED_KEYWORD;
      if (!audio::audioOutputOpen()) return MCIERR_NO_AUDIO_OUTPUT;
      // Resuming a device that is not paused succeeds but does nothing, and sends no notification
      // even with MCI_NOTIFY.
      if (device.mode() != MciMode::Paused) return 0;
      if (MCIERROR error = device.play(window)) return error;
      return flags & MCI_WAIT ? device.waitForPlayEnd() : 0;
    case MCI_PAUSE: {
      if (flags & ~(MCI_NOTIFY | MCI_WAIT)) return MCIERR_UNRECOGNIZED_KEYWORD;
      // pause answers 0 even when the device was not playing, so a pause flagged MCI_NOTIFY is
      // acknowledged either way.
      MCIERROR error = device.pause(window);
      if (!error) notifyDone(window, device.id());
      return error;
    }
    case MCI_STOP: {
      if (flags & ~(MCI_NOTIFY | MCI_WAIT)) return MCIERR_UNRECOGNIZED_KEYWORD;
      MCIERROR error = device.stop();
      if (!error) notifyDone(window, device.id());
      return error;
    }
    case MCI_STATUS: {
      if (!parameters) return MCIERR_NULL_PARAMETER_BLOCK;
      // MCI_TRACK is accepted but not passed on; a status without MCI_STATUS_ITEM names nothing to
      // answer.
      if (flags & ~(MCI_NOTIFY | MCI_WAIT | MCI_STATUS_ITEM | MCI_TRACK)) return MCIERR_UNRECOGNIZED_KEYWORD;
      if (!(flags & MCI_STATUS_ITEM)) return MCIERR_UNRECOGNIZED_KEYWORD;
      auto* status = reinterpret_cast<MCI_STATUS_PARMS*>(parameters);
      DWORD value = 0;
      MCIERROR error = device.status(status->dwItem, value);
      if (error) return error;
      // dwReturn is written only when the item was answered.
      status->dwReturn = value;
      notifyDone(window, device.id());
      return 0;
    }
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

// The open devices, lowest ID first.
std::vector<std::shared_ptr<MciDevice>> openDevices() {
  std::vector<std::shared_ptr<MciDevice>> open;
  devices().forEach([&open](MCIDEVICEID, const std::shared_ptr<MciDevice>& device) { open.push_back(device); });
  // The table's walk order is not relied on. Sorting makes callers that take the first match pick
  // the lowest ID.
  std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a->id() < b->id(); });
  return open;
}

}  // namespace

int openMciDevices() { return int(devices().size()); }

namespace {
std::shared_ptr<MciDevice> deviceWithPosition() {
  // Only a device whose renderer keeps a position can be sought or timed; the others are skipped.
  for (const auto& device : openDevices())
    if (device->positionFrames()) return device;
  return nullptr;
}
}  // namespace

bool seekOpenDevice(int64_t positionUs) {
  // With no device keeping a position, the seek goes to the queued wave instead.
  if (positionUs < 0) return false;
  std::shared_ptr<MciDevice> device = deviceWithPosition();
  if (!device) return seekQueuedWave(positionUs);
  // In 128 bits: any position the bus can name is counted without overflow.
  const auto frame = static_cast<unsigned __int128>(positionUs) * audio::kMixRateHz / 1000000;
  return device->seekTo(uint64_t(frame));
}

runtime::MediaTiming openDeviceTiming() {
  runtime::MediaTiming timing;
  if (std::shared_ptr<MciDevice> device = deviceWithPosition()) {
    // Truncates to whole microseconds.
    timing.positionUs = int64_t(*device->positionFrames() * 1000000 / audio::kMixRateHz);
    timing.canSeek = device->canSeek();
  } else if ((timing.positionUs = queuedWavePositionUs())) {
    timing.canSeek = queuedWaveCanSeek();
  }
  // Devices are tried in ID order: first a nonzero MCI_STATUS_LENGTH in milliseconds, then the
  // renderer's own frame count. The first device that answers either one wins.
  for (const auto& device : openDevices()) {
    DWORD lengthMs = 0;
    if (device->status(MCI_STATUS_LENGTH, lengthMs) == 0 && lengthMs > 0) {
      timing.lengthUs = int64_t(lengthMs) * 1000;
      return timing;
    }
    if (std::optional<uint64_t> frames = device->playLengthFrames()) {
      timing.lengthUs = int64_t(*frames * 1000000 / audio::kMixRateHz);
      return timing;
    }
  }
  // No open device knows its length, so the queued wave's length is used, whatever that answers.
  timing.lengthUs = queuedWaveLengthUs();
  return timing;
}

runtime::MediaTags openDeviceTags() {
  for (const auto& device : openDevices())
    if (runtime::MediaTags tags = device->tags(); tags != runtime::MediaTags{}) return tags;
  return {};
}

int openDisplayWindows() {
  std::vector<std::shared_ptr<MciDevice>> open = openDevices();
  // IsWindow leaves out devices with no display window (0) and windows already destroyed.
  return int(
      std::count_if(open.begin(), open.end(), [](const auto& device) { return IsWindow(device->displayWindow()); }));
}

void resetMci() {
  // The table is emptied in one step before any device closes, so no command can reach a device
  // half closed; closes are logged in ID order.
  std::vector<std::shared_ptr<MciDevice>> open = devices().takeAll();
  std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a->id() < b->id(); });
  for (auto& device : open) closeDevice(device);
  // Drops notifications still queued from the devices just closed, so none arrives after the
  // reset.
  dropQueuedNotifications();
}

}  // namespace tl::mmsystem

using namespace tl;

MCIERROR mciSendCommand(MCIDEVICEID wDeviceID, UINT uMessage, DWORD dwParam1, DWORD_PTR dwParam2) {
  const char* name = mmsystem::commandName(uMessage);
  MCIERROR result;
  if (!name) {
    result = MCIERR_UNRECOGNIZED_COMMAND;
  } else if (uMessage == MCI_OPEN) {
    auto* parameters = reinterpret_cast<MCI_OPEN_PARMS*>(dwParam2);
    result = mmsystem::openElement(dwParam1, parameters);
    // After a successful open the new ID replaces the incoming one, so the log records the device
    // opened.
    if (!result) wDeviceID = parameters->wDeviceID;
  } else if (uMessage == MCI_CLOSE) {
    result = mmsystem::closeById(wDeviceID, dwParam1, dwParam2);
  } else if (auto device = mmsystem::findDevice(wDeviceID)) {
    result = mmsystem::deviceCommand(*device, uMessage, dwParam1, dwParam2);
  } else {
    result = MCIERR_INVALID_DEVICE_ID;
  }
  runtime::LogRecord event{
      {"event", "mci-command"}, {"id", wDeviceID}, {"command", name ? name : "unknown"}, {"flags", dwParam1}};
  // The item is read back from the caller's block only when one was passed and flagged.
  if (uMessage == MCI_STATUS && dwParam2 && (dwParam1 & MCI_STATUS_ITEM))
    event.set("item", reinterpret_cast<const MCI_STATUS_PARMS*>(dwParam2)->dwItem);
  // An unrecognized message is logged by its raw number, since it has no name.
  if (!name) event.set("message", uMessage);
  event.set("result", result);
  runtime::logEvent(event);
  return result;
}
