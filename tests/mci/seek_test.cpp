// Seeking the open device from outside the program (the desktop's controls): the play moves,
// its mode stays, and its one notification still comes at the end.
#include <cstdlib>

#include "mci_fixture.h"
#include "host/midi/synth.h"
#include "mmsystem/mci.h"
#include "runtime/media_timing.h"
#include "support/builders/module.h"

namespace tl::test {
namespace {

struct SeekElement {
  const char* name;
  const char* element;
  uint32_t lengthMs;
};

// A module read at the mixer's rate, an Ogg file at half of it, which the device resamples, and a
// MIDI file whose tempo halves midway, which FluidSynth's player moves through in ticks.
const SeekElement kElements[] = {
    {"Module", "C:\\TUNE.IT", 16 * testdata::kModuleRowMs},
    {"OggAtHalfRate", "C:\\TONE.OGG", 2000},
    {"MidiWithTempoChange", "C:\\TEMPO.MID", 8000},
};

void PrintTo(const SeekElement& e, std::ostream* out) { *out << e.name; }

class DeviceSeek : public MciFixture, public ::testing::WithParamInterface<SeekElement> {
 protected:
  void SetUp() override {
    MciFixture::SetUp();
    writeFile("tune.it", testdata::itFile(testdata::sawtoothTune()));
    const std::string sox = "sox -n -r 22050 -c 1 '" + path("tone.ogg").string() + "' synth 2 sine 440 2>/dev/null";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    writeFile("tempo.mid", testdata::tempoChangeSong().smf());
    if (std::string_view(GetParam().element).ends_with(".MID") && !host::midi::findSoundfont(""))
      GTEST_SKIP() << "no General MIDI soundfont is installed";
    ASSERT_EQ(open(GetParam().element, id_), 0u);
  }

  MCIERROR play() {
    MCI_PLAY_PARMS parms{};
    parms.dwCallback = 0x2A;
    return mciSendCommand(id_, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&parms));
  }

  // Milliseconds rendered until the play's notification, up to 10 s.
  uint32_t msUntilTheEnd() {
    uint32_t ms = 0;
    for (; ms < 10000 && mode(id_) == MCI_MODE_PLAY; ms += 10) render(10);
    return ms;
  }

  int64_t positionMs() { return runtime::currentMediaTiming().positionUs.value_or(-1000) / 1000; }

  MCIDEVICEID id_ = 0;
};

TEST_P(DeviceSeek, MovesThePlayAndKeepsItsModeAndNotification) {
  const SeekElement& e = GetParam();
  ASSERT_EQ(play(), 0u);
  render(300);
  EXPECT_NEAR(double(positionMs()), 300, 10);

  // Back while paused: the pause holds, the position is the new one.
  ASSERT_EQ(mciSendCommand(id_, MCI_PAUSE, 0, 0), 0u);
  ASSERT_TRUE(mmsystem::seekOpenDevice(100'000));
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_PAUSE));
  EXPECT_EQ(positionMs(), 100);
  ASSERT_EQ(play(), 0u);
  render(100);
  EXPECT_NEAR(double(positionMs()), 200, 10);

  // Forward while playing: the rest of the element plays, and ends as it would have.
  const uint32_t from = e.lengthMs - 600;
  ASSERT_TRUE(mmsystem::seekOpenDevice(int64_t(from) * 1000));
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_PLAY));
  EXPECT_NEAR(double(msUntilTheEnd()), 600, 150);
  EXPECT_EQ(notifications(id_), (std::vector<int>{MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}));

  // An ended play stays ended.
  EXPECT_FALSE(mmsystem::seekOpenDevice(0));
  EXPECT_EQ(mode(id_), DWORD(MCI_MODE_STOP));
}

INSTANTIATE_TEST_SUITE_P(Elements, DeviceSeek, ::testing::ValuesIn(kElements),
                         [](const ::testing::TestParamInfo<SeekElement>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace tl::test
