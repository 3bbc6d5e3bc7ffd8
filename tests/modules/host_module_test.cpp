// Host modules: a module hands out its object only for the interface and version it was built
// with, every refusal is logged with its reason, and a shipped module exports its entry alone.
#include <gtest/gtest.h>

#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/bus/mpris_service.h"
#include "host/decode/stream_decoder.h"
#include "host/ffmpeg/ffmpeg_module.h"
#include "host/midi/sequencer.h"
#include "host/module/module_decoder.h"
#include "host/resample/rate_converter.h"
#include "modules/probe_module.h"
#include "runtime/event_log.h"
#include "runtime/fault_injection.h"
#include "runtime/host_module.h"

namespace tl {
namespace {

using runtime::HostModuleAbi;

// The module directory points at the test modules built beside this test, and the event log is
// written into log_, so each test can compare the exact lines logged.
class HostModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::setHostModuleDirectory(PROBE_MODULE_DIR);
    runtime::openEventLog(log_);
  }
  void TearDown() override {
    runtime::closeEventLog();
    runtime::clearFaults();
    runtime::setHostModuleDirectory("");
  }
  // The lines logged since the last call.
  std::string takeLog() {
    std::string text = log_.str();
    log_.str("");
    return text;
  }

  std::ostringstream log_;
};

TEST_F(HostModuleTest, AModuleOffersItsObjectForTheInterfaceItWasBuiltWith) {
  test::ProbeModule* probe = runtime::hostModule<test::ProbeModule>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->answer(), 42);
  // A second request returns the same object, and a successful load logs nothing.
  EXPECT_EQ(runtime::hostModule<test::ProbeModule>(), probe) << "a module is loaded once";
  EXPECT_EQ(takeLog(), "");
}

TEST_F(HostModuleTest, EveryRefusalIsLoggedWithItsReason) {
  struct Case {
    const char* label;
    HostModuleAbi abi;
    bool fault;
    const char* why;
  };
  // Version 2 is the probe's current one in ProbeModule::kAbi. The impostor's file offers only the
  // probe interface, so asking for "impostor" fails, and the entryless module exports only another
  // function. Each refusal is logged as one JSON line with the module's name and the reason.
  const Case cases[] = {
      {"an older version", {"probe", 1, "the probe module"}, false, "it does not offer probe version 1"},
      {"a newer version", {"probe", 3, "the probe module"}, false, "it does not offer probe version 3"},
      {"another module's file", {"impostor", 2, "the impostor"}, false, "it does not offer impostor version 2"},
      {"no entry", {"entryless", 2, "the entryless module"}, false, "no entry point tonlark_module"},
      {"no file", {"absent", 2, "the absent module"}, false, "not found"},
      {"a failure injected", {"probe", 2, "the probe module"}, true, "fault injected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.fault) runtime::armFault("hostModule", 1);
    EXPECT_EQ(runtime::loadHostModule(c.abi), nullptr);
    EXPECT_EQ(takeLog(),
              std::string(R"({"event":"module-error","module":")") + c.abi.name + R"(","why":")" + c.why + "\"}\n");
  }
}

// The probe's interface as it was before its last change.
struct OldProbe {
  // Version 1 of the probe, which the probe module no longer offers.
  static constexpr HostModuleAbi kAbi{"probe", 1, "the probe module"};
};

TEST_F(HostModuleTest, AnInterfaceThatCannotBeHadSaysWhichModuleCannotBeLoaded) {
  std::string why;
  EXPECT_EQ(runtime::hostModule<OldProbe>(&why), nullptr);
  // The reason is built from the ABI's description, followed by "cannot be loaded".
  EXPECT_EQ(why, "the probe module cannot be loaded");
}

// The defined dynamic symbols of a shared object, as nm lists them.
std::vector<std::string> exportedSymbols(const std::string& file) {
  std::vector<std::string> symbols;
  FILE* pipe = popen(("nm -D --defined-only '" + file + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return symbols;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    text.erase(text.find_last_not_of("\n") + 1);
    symbols.push_back(text.substr(text.rfind(' ') + 1));
  }
  pclose(pipe);
  return symbols;
}

TEST_F(HostModuleTest, EachShippedModuleOffersItsInterfaceAtThisVersionOnlyAndExportsItsEntryAlone) {
  runtime::setHostModuleDirectory(TONLARK_MODULE_DIR);
  const HostModuleAbi shipped[] = {
      host::decode::DecoderModule::kAbi,          host::module::ModuleLibrary::kAbi, host::midi::SynthModule::kAbi,
      host::resample::RateConverterLibrary::kAbi, host::ffmpeg::FfmpegModule::kAbi,  host::bus::BusModule::kAbi,
  };
  for (const HostModuleAbi& abi : shipped) {
    SCOPED_TRACE(abi.name);
    // Each shipped ABI loads at its own version and is refused at the next one. Its file,
    // tonlark-<name>.so, must export the entry symbol and nothing else.
    EXPECT_NE(runtime::loadHostModule(abi), nullptr);
    HostModuleAbi next = abi;
    ++next.version;
    EXPECT_EQ(runtime::loadHostModule(next), nullptr);
    EXPECT_EQ(exportedSymbols(std::string(TONLARK_MODULE_DIR) + "/tonlark-" + abi.name + ".so"),
              std::vector<std::string>{runtime::kHostModuleEntry});
  }
}

}  // namespace
}  // namespace tl
