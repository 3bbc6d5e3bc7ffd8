// A clean window model on the virtual clock, a headless display fed by a script, and an event log
// in memory; dialogs are built from templates written in the test.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "bwcc/bwcc.h"
#include "automation/script.h"
#include "runtime/clock.h"
#include "automation/headless_driver.h"
#include "runtime/event_log.h"
#include "kernel/resources.h"
#include "user/dialog_manager.h"

namespace tl::test {

using Json = nlohmann::ordered_json;

inline res::DialogItem item(int id, const char* className, const char* text, uint32_t style, int x = 0, int y = 0,
                            int cx = 40, int cy = 12) {
  return res::DialogItem{id, className, text, static_cast<uint32_t>(WS_CHILD | WS_VISIBLE | style), x, y, cx, cy};
}

inline res::DialogTemplate dialogTemplate(std::vector<res::DialogItem> items, std::string className = "") {
  res::DialogTemplate t;
  t.name = "Test";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.x = 10, t.y = 10, t.cx = 200, t.cy = 120;
  t.caption = "Test dialog";
  t.className = std::move(className);
  t.fontName = "System";
  t.fontPointSize = 10;
  t.items = std::move(items);
  return t;
}

// One message as a dialog procedure saw it.
struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// The dialog procedure of the tests: records WM_COMMAND and WM_SYSCOMMAND and hands every
// message to the test's handler first.
struct Recorder {
  std::vector<Seen> commands;
  std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> handler;
};
inline Recorder* gRecorder = nullptr;

inline BOOL recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND || msg == WM_SYSCOMMAND) gRecorder->commands.push_back({msg, wParam, lParam});
  if (gRecorder->handler) return gRecorder->handler(hwnd, msg, wParam, lParam);
  return msg == WM_INITDIALOG;
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = Recorder{};
    log_.str("");
    user::resetUser();
    runtime::resetClock(true);
    runtime::openEventLog(log_);
    gRecorder = &recorder_;
  }
  void TearDown() override {
    user::resetUser();
    user::setDisplayDriver(nullptr);
    runtime::closeEventLog();
    gRecorder = nullptr;
  }

  void useScript(const std::string& script) {
    user::setDisplayDriver(std::make_unique<automation::HeadlessDriver>(automation::parseScript(script)));
  }

  // Runs the dialog under `script`; the run ends with the script unless the dialog ends first.
  int run(const res::DialogTemplate& t, const std::string& script, HWND owner = 0) {
    useScript(script);
    return user::runDialog(t, owner, recordingProc);
  }

  std::vector<Json> events(const std::string& kind = "") const {
    std::vector<Json> result;
    std::istringstream lines(log_.str());
    for (std::string line; std::getline(lines, line);) {
      Json event = Json::parse(line);
      if (kind.empty() || event["event"] == kind) result.push_back(event);
    }
    return result;
  }

  // The commands the dialog received as (ID, notification) pairs, only those with `codes` if given.
  std::vector<std::pair<int, int>> commandIds(std::vector<int> codes = {}) const {
    std::vector<std::pair<int, int>> ids;
    for (const Seen& seen : recorder_.commands) {
      int code = HIWORD(seen.lParam);
      if (seen.msg != WM_COMMAND || (!codes.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()))
        continue;
      ids.emplace_back(static_cast<int16_t>(seen.wParam), code);
    }
    return ids;
  }

  Recorder recorder_;
  std::stringstream log_;
};

}  // namespace tl::test
