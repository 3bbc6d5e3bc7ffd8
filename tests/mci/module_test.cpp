// The module device against libopenmpt's own render of modules written by the test builder.
#include "host/module/module_decoder.h"
#include "mci_fixture.h"
#include "mmsystem/mci_drivers.h"
#include "support/builders/module.h"
#include "support/module_reference.h"

namespace tl::test {
namespace {

using testdata::ModuleSong;

struct Format {
  const char* extension;
  testdata::Bytes (*write)(const ModuleSong&);
};
constexpr Format kFormats[] = {
    {"mod", testdata::modFile}, {"xm", testdata::xmFile}, {"s3m", testdata::s3mFile}, {"it", testdata::itFile}};

constexpr uint32_t kTuneMs = 16 * testdata::kModuleRowMs;

class Modules : public MciFixture {
 protected:
  std::string element(const std::string& name) const { return "C:\\" + name; }

  MCIERROR play(MCIDEVICEID id) {
    MCI_PLAY_PARMS parms{};
    parms.dwCallback = 0x2A;
    return mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, DWORD_PTR(&parms));
  }

  // Renders while the device plays, up to `limitMs`; the output up to the end notification.
  std::vector<float> renderWhilePlaying(MCIDEVICEID id, uint32_t limitMs = 10000) {
    std::vector<float> out;
    for (uint32_t ms = 0; ms < limitMs && mode(id) == MCI_MODE_PLAY; ms += 10) {
      auto more = render(10);
      out.insert(out.end(), more.begin(), more.end());
    }
    return out;
  }

  // Plays an element to its end and closes it; the output.
  std::vector<float> playThrough(const std::string& name) {
    MCIDEVICEID id = 0;
    EXPECT_EQ(open(element(name).c_str(), id), 0u) << name;
    EXPECT_EQ(play(id), 0u);
    auto out = renderWhilePlaying(id);
    EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP)) << name;
    EXPECT_EQ(notifications(id), std::vector<int>{MCI_NOTIFY_SUCCESSFUL}) << name;
    EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    return out;
  }
};

// Both renders come from the same library at the same settings (they agree sample for sample
// here), so a correlation below 0.9999 is the device losing, repeating or shifting samples.
TEST_F(Modules, EachFormatPlaysAsLibopenmptRendersItThenStops) {
  for (bool loopsBack : {false, true}) {
    ModuleSong song = testdata::sawtoothTune();
    song.loopsBack = loopsBack;
    for (const Format& format : kFormats) {
      [&] {
        std::string name = std::string(loopsBack ? "loop." : "tune.") + format.extension;
        SCOPED_TRACE(name);
        writeFile(name, format.write(song));
        auto reference = renderWithOpenmpt123(path(name));
        ASSERT_GT(reference.size(), size_t(kTuneMs) * 44 * 2) << "openmpt123 renders the whole tune";
        auto played = playThrough(name);
        // The end is noticed in the 10 ms step that renders the last frame: a song that jumps
        // back plays once, as the reference does, and stops there.
        ASSERT_GE(played.size(), reference.size());
        EXPECT_LT(played.size() - reference.size(), 441u * 2);
        EXPECT_GT(correlationAt(played, 0, reference, 1.0), 0.9999);
        EXPECT_TRUE(std::all_of(played.begin() + long(reference.size()), played.end(), [](float s) { return s == 0; }));
      }();
    }
  }
}

TEST_F(Modules, StatusGivesLengthAndPositionInMilliseconds) {
  writeFile("tune.it", testdata::itFile(testdata::sawtoothTune()));
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\TUNE.IT", id), 0u);
  EXPECT_EQ(statusItem(id, MCI_STATUS_LENGTH), kTuneMs);
  EXPECT_EQ(statusItem(id, MCI_STATUS_POSITION), 0u);
  EXPECT_EQ(statusItem(id, MCI_ANIM_STATUS_HWND), 0u) << "sound only: no display window";
  ASSERT_EQ(play(id), 0u);
  render(500);
  EXPECT_EQ(statusItem(id, MCI_STATUS_POSITION), 500u);
  MCI_STATUS_PARMS tracks{};
  tracks.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
  EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&tracks)), MCIERR_UNSUPPORTED_ITEM);
}

// A pause holds the song where it is: the output less the paused stretch is the whole song.
TEST_F(Modules, PauseAndResumeGoOnFromTheSameSample) {
  writeFile("tune.xm", testdata::xmFile(testdata::sawtoothTune()));
  auto reference = renderWithOpenmpt123(path("tune.xm"));
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\TUNE.XM", id), 0u);
  ASSERT_EQ(play(id), 0u);
  auto before = render(700);
  ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, 0, 0), 0u);
  EXPECT_EQ(mode(id), DWORD(MCI_MODE_PAUSE));
  auto paused = render(300);
  EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float s) { return s == 0; }));
  EXPECT_EQ(notifications(id), std::vector<int>{MCI_NOTIFY_ABORTED});
  ASSERT_EQ(play(id), 0u);
  auto after = renderWhilePlaying(id);
  EXPECT_EQ(notifications(id), (std::vector<int>{MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}));
  before.insert(before.end(), after.begin(), after.end());
  ASSERT_GE(before.size(), reference.size());
  EXPECT_GT(correlationAt(before, 0, reference, 1.0), 0.9999);
}

TEST_F(Modules, AStoppedSongPlaysOnFromWhereItStopped) {
  writeFile("tune.s3m", testdata::s3mFile(testdata::sawtoothTune()));
  MCIDEVICEID id = 0;
  ASSERT_EQ(open("C:\\TUNE.S3M", id), 0u);
  ASSERT_EQ(play(id), 0u);
  render(400);
  ASSERT_EQ(mciSendCommand(id, MCI_STOP, 0, 0), 0u);
  EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP));
  EXPECT_EQ(notifications(id), std::vector<int>{MCI_NOTIFY_ABORTED});
  EXPECT_EQ(statusItem(id, MCI_STATUS_POSITION), 400u);
  ASSERT_EQ(play(id), 0u);
  auto rest = renderWhilePlaying(id);
  EXPECT_NEAR(double(rest.size() / 2), (kTuneMs - 400) * 44.1, 0.25 * 44100) << "the rest and the fade-out";
}

TEST_F(Modules, EveryExtensionLibopenmptReadsIsClaimedUnlessWinIniSaysOtherwise) {
  const auto& extensions = host::module::moduleExtensions();
  for (const char* wanted : {"mod", "xm", "s3m", "it", "mptm", "669", "mtm", "stm", "umx"})
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), wanted), extensions.end()) << wanted;
  for (const auto& extension : extensions) EXPECT_EQ(mmsystem::mciTypeForExtension(extension), "module") << extension;
  EXPECT_EQ(mmsystem::mciTypeForExtension("XM"), "module") << "any case";

  writeText("win.ini", "[mci extensions]\nmod=\nxm=digitalaudio\ntrk=module\n");
  EXPECT_EQ(mmsystem::mciTypeForExtension("mod"), "") << "an empty value unclaims";
  EXPECT_EQ(mmsystem::mciTypeForExtension("xm"), "digitalaudio");
  EXPECT_EQ(mmsystem::mciTypeForExtension("it"), "module");
  EXPECT_EQ(mmsystem::mciTypeForExtension("trk"), "module");

  writeFile("song.trk", testdata::modFile(testdata::sawtoothTune()));
  auto played = playThrough("song.trk");
  EXPECT_GT(played.size() / 2, size_t(kTuneMs) * 44) << "a claimed extension plays whatever its name";
  EXPECT_EQ(events("mci-open").back()["device"], "module");
}

testdata::Bytes cut(const testdata::Bytes& bytes, size_t size) {
  return testdata::Bytes(bytes.begin(), bytes.begin() + long(size));
}

// A file that libopenmpt cannot load is refused at the open, with the reason logged and
// nothing held; one whose sample data is cut short plays, silent where the data is missing.
TEST_F(Modules, DamagedFilesAreRefusedOrPlayWhatTheyHold) {
  testdata::Bytes tune = testdata::itFile(testdata::sawtoothTune());
  struct Case {
    const char* name;
    testdata::Bytes bytes;
    MCIERROR openResult;
  } cases[] = {
      {"empty.it", {}, MCIERR_INVALID_FILE},
      {"text.mod", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'}, MCIERR_INVALID_FILE},
      {"header.mod", cut(testdata::modFile(testdata::sawtoothTune()), 100), MCIERR_INVALID_FILE},
      {"nosample.it", cut(tune, tune.size() - 20), 0},
      {"nopattern.xm", cut(testdata::xmFile(testdata::sawtoothTune()), 400), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    [&] {
      writeFile(c.name, c.bytes);
      MCIDEVICEID id = 0;
      size_t decodeErrors = events("mci-decode-error").size();
      ASSERT_EQ(open(element(c.name).c_str(), id), c.openResult);
      if (c.openResult) {
        EXPECT_EQ(events("mci-decode-error").size(), decodeErrors + 1);
      } else {
        ASSERT_EQ(play(id), 0u);
        renderWhilePlaying(id);
        EXPECT_EQ(mode(id), DWORD(MCI_MODE_STOP)) << "the play ends";
        EXPECT_EQ(notifications(id), std::vector<int>{MCI_NOTIFY_SUCCESSFUL});
        EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
      }
      EXPECT_EQ(mmsystem::openMciDevices(), 0);
    }();
  }
}

}  // namespace
}  // namespace tl::test
