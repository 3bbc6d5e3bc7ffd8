// BuildHelpPath in-process: the help file beside the executable, or "?" when the directory
// leaves no room for the name.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "runtime/runtime_config.h"
#include "kernel/task.h"

namespace {

TEST(BuildHelpPath, PutsTheHelpFileInTheExecutablesDirectory) {
  struct Case {
    std::string hostExecutable;
    std::string helpPath;
  };
  // C:\ is 3 characters; a directory part of 115 characters (separator included) still fits.
  const std::string fits = std::string(111, 'd');
  const std::string tooLong = std::string(112, 'd');
  const Case cases[] = {
      {"/drive-c/SOUND/PLAYER.EXE", "C:\\SOUND\\tonlark.hlp"},
      {"/drive-c/PLAYER.EXE", "C:\\tonlark.hlp"},
      {"/drive-c/" + fits + "/p", "C:\\" + fits + "\\tonlark.hlp"},
      {"/drive-c/" + tooLong + "/p", "C:\\" + tooLong + "\\?"},
  };
  for (const Case& c : cases) {
    tl::runtime::RuntimeConfig config;
    config.drives = "C=/drive-c";
    tl::kernel::initTask(config, c.hostExecutable);
    hInst = tl::kernel::kTaskInstance;
    char path[128] = "junk";
    BuildHelpPath(path);
    EXPECT_EQ(std::string(path), c.helpPath) << c.hostExecutable;
    tl::kernel::resetTask();
  }
}

}  // namespace
