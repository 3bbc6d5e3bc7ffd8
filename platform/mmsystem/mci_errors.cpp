// The texts of the MCI error codes. Each fits the 128-byte buffers that programs pass.
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Pairs one MCI error code with the text that mciGetErrorString copies out for it.
struct ErrorText {
  MCIERROR code;
  std::string_view text;
};

// Searched front to back, so if a code were listed twice its first text would win; the order of
// entries is otherwise free.
constexpr ErrorText kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "The MCI device ID is not that of an open device."},
    {MCIERR_UNRECOGNIZED_KEYWORD, "A flag or item of this MCI command is missing or not recognized."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The MCI device does not know this command."},
    {MCIERR_HARDWARE, "The media device reported a hardware error."},
    {MCIERR_INVALID_DEVICE_NAME, "No MCI device of the type given for this file is installed."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory to open another MCI device."},
    {MCIERR_DEVICE_OPEN, "The MCI device is already open."},
    {MCIERR_CANNOT_LOAD_DRIVER, "The MCI device driver could not be loaded."},
    {MCIERR_MISSING_COMMAND_STRING, "The MCI command string is empty."},
    {MCIERR_BAD_INTEGER, "A number in the MCI command is not valid."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The MCI device cannot carry out this command."},
    {MCIERR_FILE_NOT_FOUND, "The file was not found. Check that the path and file name are correct."},
    {MCIERR_DEVICE_NOT_READY, "The MCI device is not ready."},
    {MCIERR_INTERNAL, "The MCI device met an internal error."},
    {MCIERR_DRIVER, "The MCI device driver failed."},
    {MCIERR_CANNOT_USE_ALL, "This command cannot be sent to all MCI devices at once."},
    {MCIERR_EXTENSION_NOT_FOUND, "No MCI device plays files with this extension (see [mci extensions] in win.ini)."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "The flags of this MCI command cannot be used together or with this device."},
    {MCIERR_FILE_NOT_SAVED, "The file was not saved."},
    {MCIERR_DEVICE_TYPE_REQUIRED, "The MCI open needs a file name or a device type."},
    {MCIERR_DEVICE_LOCKED, "The MCI device is locked."},
    {MCIERR_INVALID_FILE, "The file is damaged or not in a format that its MCI device can play."},
    {MCIERR_NULL_PARAMETER_BLOCK, "The MCI command needs a parameter block and none was passed."},
    {MCIERR_UNNAMED_RESOURCE, "The resource has no name."},
    {MCIERR_UNSUPPORTED_ITEM, "The MCI device cannot report this status item."},
    {MCIERR_NO_SOUNDFONT,
     "No General MIDI soundfont was found. Install one (timgm6mb-soundfont) or name one with soundfont= in [mci] of "
     "win.ini."},
    {MCIERR_DECODE_FAILED, "The sound file could not be decoded."},
    {MCIERR_NO_AUDIO_OUTPUT, "No audio output is running, so the MCI device cannot play."},
};

}  // namespace

// Finds the code's text by a linear search of the table and copies it, truncated if need be, as a
// terminated string; FALSE for a null or zero-length buffer or an unknown code.
BOOL mciGetErrorString(MCIERROR dwError, LPSTR lpstrBuffer, UINT uLength) {
  // With a length of zero there is no room even for the terminator, so the buffer is left
  // untouched.
  if (!lpstrBuffer || uLength == 0) return FALSE;
  // Emptied before the search, so an unknown code leaves an empty string rather than whatever the
  // buffer held.
  lpstrBuffer[0] = '\0';
  auto found = std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                            [&](const ErrorText& entry) { return entry.code == dwError; });
  if (found == std::end(kErrorTexts)) return FALSE;
  // Keeps one byte for the terminator; uLength is known nonzero here, so uLength - 1 cannot wrap.
  // Example: uLength 10 and a 48-character text copy 9 bytes, and byte 9 becomes the terminator.
  size_t length = std::min<size_t>(found->text.size(), uLength - 1);
  std::memcpy(lpstrBuffer, found->text.data(), length);
  // A string_view's data has no terminator of its own, so it is written here.
  lpstrBuffer[length] = '\0';
  return TRUE;
}
