// DlgDirList reads a folder once for the program's file listing and the directory listing that
// follows it, while the folder's times show it unchanged. A folder changed less than the settle
// time before the read is read again: a file system may keep its times to two seconds only, so a
// change just after the read could leave them as they were.
#pragma once

#include <chrono>

namespace tl::user {

inline constexpr std::chrono::milliseconds kDefaultFolderSettleTime{3000};
// Tests shorten it; resetUser restores the default.
void setFolderSettleTime(std::chrono::milliseconds settle);

}  // namespace tl::user
