// The waveform device through the wave mapper: what it accepts, what it plays into the wav:
// capture, and the messages it posts, on the virtual clock.
#include "host/audio/audio_output.h"
#include "mmsystem/mci.h"
#include "wave/wave_fixture.h"

#include "support/builders/wave.h"

namespace wavetest {
namespace {

using testdata::pcmFormat;
using testdata::operator+;

// Both flags together make a block repeat dwLoops times; submit uses them unless a test passes
// others.
constexpr DWORD kLoopFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;

// Appends a 16-bit count of the extra bytes and then the bytes themselves, so the record states
// how much follows its fixed part.
Bytes extended(Bytes record, const Bytes& extra) {
  testdata::putWord(record, static_cast<uint16_t>(extra.size()));
  return record + extra;
}

// Record with format tag 0x11 whose extra part is one word of samples per block. Average bytes per
// second is rate * blockAlign / samplesPerBlock in integer arithmetic: 22050 * 512 / 1017 =
// 11289600 / 1017, truncated to 11100.
Bytes imaFormat(uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t samplesPerBlock) {
  Bytes record;
  testdata::putWord(record, 0x11);
  testdata::putWord(record, channels);
  testdata::putDword(record, rate);
  testdata::putDword(record, rate * blockAlign / samplesPerBlock);
  testdata::putWord(record, blockAlign);
  testdata::putWord(record, 4);
  Bytes extra;
  testdata::putWord(extra, samplesPerBlock);
  return extended(record, extra);
}

// The extra part is the bits word, a zero dword, the sub-tag word and a fixed 14-byte tail, 22
// bytes in all, after the count that extended writes. Only the sub-tag varies between cases.
Bytes extensibleFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subTag) {
  Bytes extra;
  testdata::putWord(extra, bits);
  testdata::putDword(extra, 0);
  testdata::putWord(extra, subTag);
  const Bytes tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  return extended(pcmFormat(channels, rate, bits, 0xFFFE), extra + tail);
}

// Truncates a record to its first `bytes` bytes, so a stated length can run past the data.
Bytes cut(Bytes record, size_t bytes) {
  record.resize(bytes);
  return record;
}

// One format record and whether a query through the wave mapper should accept it.
struct QueryCase {
  const char* name;
  Bytes record;
  bool playable;
};

// Limits are probed on both sides, such as 8 and 9 channels, 999 and 1000 Hz, 384000 and 384001
// Hz, and 14, 15 and 16-byte records.
TEST_F(WaveFixture, QueryAnswersTruthfully) {
  const std::vector<QueryCase> cases = {
      {"Pcm8Mono11k", pcmFormat(1, 11025, 8), true},
      {"Pcm16Stereo44k", pcmFormat(2, 44100, 16), true},
      {"Pcm24", pcmFormat(2, 48000, 24), true},
      {"Pcm32", pcmFormat(1, 96000, 32), true},
      {"Pcm12Bits", pcmFormat(1, 8000, 12), false},
      {"Float32", pcmFormat(2, 44100, 32, 3), true},
      {"Float64", pcmFormat(1, 22050, 64, 3), true},
      {"Float16", pcmFormat(1, 22050, 16, 3), false},
      {"MuLaw", pcmFormat(1, 8000, 8, 7), true},
      {"ALaw", pcmFormat(1, 8000, 8, 6), true},
      {"ImaAdpcm", imaFormat(1, 22050, 512, 1017), true},
      {"ImaAdpcmWithoutExtension", cut(imaFormat(1, 22050, 512, 1017), 18), false},
      {"ImaAdpcmBadBlock", imaFormat(1, 22050, 3, 1), false},
      {"ExtensiblePcm", extensibleFormat(6, 48000, 16, 1), true},
      {"ExtensibleFloat", extensibleFormat(8, 44100, 32, 3), true},
      {"ExtensibleUnknown", extensibleFormat(2, 44100, 16, 0x55), false},
      {"ExtensibleCut", cut(extensibleFormat(2, 44100, 16, 1), 39), false},
      {"OneChannel", pcmFormat(1, 44100, 16), true},
      {"EightChannels", pcmFormat(8, 44100, 16), true},
      {"NineChannels", pcmFormat(9, 44100, 16), false},
      {"NoChannels", pcmFormat(0, 44100, 16), false},
      {"Rate1000", pcmFormat(1, 1000, 8), true},
      {"Rate999", pcmFormat(1, 999, 8), false},
      {"Rate384000", pcmFormat(2, 384000, 16), true},
      {"Rate384001", pcmFormat(2, 384001, 16), false},
      {"Mpeg", pcmFormat(2, 44100, 0, 0x55), false},
      {"PcmFifteenBytes", cut(pcmFormat(1, 11025, 8), 15), false},
      {"PcmFourteenBytes", cut(pcmFormat(1, 11025, 8), 14), false},
      {"TenBytes", cut(pcmFormat(1, 11025, 8), 10), false},
      {"PcmWithTrailingBytes", pcmFormat(1, 11025, 8) + Bytes{0, 0}, true},
  };
  // SCOPED_TRACE names the failing case, because a plain loop would report only the line.
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(query(c.record) == MMSYSERR_NOERROR, c.playable);
  }
  // A query must leave nothing behind: no device counted as open, no MM_WOM_OPEN posted and no
  // wave-open event logged.
  EXPECT_EQ(tl::mmsystem::openWaveDevices(), 0);
  EXPECT_TRUE(posted(MM_WOM_OPEN).empty());
  EXPECT_TRUE(events("wave-open").empty());
}

// The format record's length comes from the local block it lies in: the reader passes its
// format chunk exactly as read.
TEST_F(WaveFixture, WaveOutOpenTakesTheRecordLengthFromItsLocalBlock) {
  // Plain waveOutOpen gets no record length, so the record is copied into a movable local block of
  // exactly that size. The 15-byte block must be refused and the 16-byte block accepted.
  for (size_t bytes : {15u, 16u}) {
    SCOPED_TRACE(bytes);
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, static_cast<UINT>(bytes));
    ASSERT_NE(block, 0);
    void* record = LocalLock(block);
    ASSERT_NE(record, nullptr);
    std::memcpy(record, pcmFormat(1, 11025, 8).data(), bytes);
    HWAVEOUT handle = 0;
    MMRESULT result = waveOutOpen(&handle, WAVE_MAPPER, static_cast<const WAVEFORMAT*>(record), 0, 0,
                                  WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC);
    // The expectation mirrors the loop: only the 16-byte block may succeed.
    EXPECT_EQ(result == MMSYSERR_NOERROR, bytes == 16);
    LocalUnlock(block);
    LocalFree(block);
  }
}

// Opening logs one wave-open event and posts MM_WOM_OPEN with the handle in wParam; closing posts
// MM_WOM_CLOSE, logs wave-close and brings the open count back to zero.
TEST_F(WaveFixture, OpenPostsAndLogsAndCloseUndoes) {
  HWAVEOUT handle = 0;
  ASSERT_EQ(open(handle, pcmFormat(1, 10989, 8)), MMSYSERR_NOERROR);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(tl::mmsystem::openWaveDevices(), 1);
  ASSERT_EQ(events("wave-open").size(), 1u);
  // For 8-bit mono, align is 1 byte and avgbytes equals the rate, 10989.
  EXPECT_EQ(events("wave-open")[0].dump(),
            R"({"event":"wave-open","tag":1,"channels":1,"rate":10989,"avgbytes":10989,"align":1,"bits":8})");
  ASSERT_EQ(posted(MM_WOM_OPEN).size(), 1u);
  EXPECT_EQ(posted(MM_WOM_OPEN)[0].wParam, handle);
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(tl::mmsystem::openWaveDevices(), 0);
  EXPECT_EQ(posted(MM_WOM_CLOSE).size(), 1u);
  EXPECT_EQ(events("wave-close").size(), 1u);
}

// Two-channel 16-bit at 44,100 Hz is passed through unchanged, so the capture must equal the input
// sample for sample.
TEST_F(WaveFixture, PassthroughIsBitExactAndLoopsRepeatTheBlock) {
  HWAVEOUT handle = 0;
  ASSERT_EQ(open(handle, pcmFormat(2, 44100, 16)), MMSYSERR_NOERROR);
  const std::vector<int16_t> samples = stereoRamp(1000);
  const Bytes data = pcm16(samples);
  WAVEHDR header;
  ASSERT_EQ(submit(handle, header, data, kLoopFlags, 3), MMSYSERR_NOERROR);
  // 1000 stereo 16-bit frames make 4000 bytes, and flags 12 is WHDR_BEGINLOOP | WHDR_ENDLOOP.
  EXPECT_EQ(events("wave-write")[0].dump(), R"({"event":"wave-write","bytes":4000,"flags":12,"loops":3})");
  advance(100);
  std::vector<int16_t> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), samples.begin(), samples.end());
  // 100 ms at 44.1 frames per ms is 4410 frames. Three passes of 1000 frames fill 3000 of them,
  // and the remaining 1410 frames are zero.
  expected.resize(4410 * 2, 0);  // then silence up to the 100 ms rendered
  EXPECT_EQ(captured(), expected);
  auto done = posted(MM_WOM_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].wParam, handle);
  EXPECT_EQ(done[0].lParam, reinterpret_cast<LPARAM>(&header));
  // Frame 3000 falls at 3000 / 44.1, about 68.03 ms.
  EXPECT_EQ(done[0].atMs, 70u);  // the 3,000th frame is rendered in the step that ends at 70 ms
  EXPECT_TRUE(header.dwFlags & WHDR_DONE);
  EXPECT_FALSE(header.dwFlags & WHDR_INQUEUE);
  // The header must be unprepared before the close; a prepared header would keep the device in
  // use.
  EXPECT_EQ(waveOutUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
}

// dwLoops is 5 each time, yet neither flags 0 nor WHDR_BEGINLOOP alone may repeat the block.
TEST_F(WaveFixture, BlocksWithoutBothLoopFlagsPlayOnce) {
  HWAVEOUT handle = 0;
  ASSERT_EQ(open(handle, pcmFormat(2, 44100, 16)), MMSYSERR_NOERROR);
  const Bytes data = pcm16(stereoRamp(441));
  for (DWORD flags : {DWORD{0}, DWORD{WHDR_BEGINLOOP}}) {
    WAVEHDR header;
    ASSERT_EQ(submit(handle, header, data, flags, 5), MMSYSERR_NOERROR);
    advance(30);
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    waveOutUnprepareHeader(handle, &header, sizeof header);
  }
  std::vector<int16_t> capture = captured();
  // Left samples run 1..441 and right samples are negative, so the value 1 appears once for each
  // time a block is played.
  EXPECT_EQ(std::count(capture.begin(), capture.end(), 1), 2);  // the first left sample, once per block
  EXPECT_EQ(posted(MM_WOM_DONE).size(), 2u);
  waveOutClose(handle);
}

// The clip is 4410 frames, 100 ms, so it outlasts the pause and ends inside the last advance.
TEST_F(WaveFixture, PauseLeavesSilenceAndRestartGoesOnFromTheSameSample) {
  HWAVEOUT handle = 0;
  ASSERT_EQ(open(handle, pcmFormat(2, 44100, 16)), MMSYSERR_NOERROR);
  const std::vector<int16_t> samples = stereoRamp(4410);
  const Bytes data = pcm16(samples);
  WAVEHDR header;
  ASSERT_EQ(submit(handle, header, data), MMSYSERR_NOERROR);
  advance(20);
  EXPECT_EQ(waveOutPause(handle), MMSYSERR_NOERROR);
  advance(30);
  EXPECT_EQ(waveOutRestart(handle), MMSYSERR_NOERROR);
  advance(100);
  // 20 ms before the pause renders 20 * 44.1 = 882 frames of the ramp.
  std::vector<int16_t> expected(samples.begin(), samples.begin() + 2 * 882);
  // 30 ms paused yields 1323 frames of silence.
  expected.resize(expected.size() + 2 * 1323, 0);
  // Restart resumes at frame 882 with no skip or repeat, and the remaining 3528 frames follow.
  expected.insert(expected.end(), samples.begin() + 2 * 882, samples.end());
  // 150 ms in all is 6615 frames. 882 + 1323 + 3528 = 5733, so the last 882 frames are silence.
  expected.resize(150 * 441 / 10 * 2, 0);
  EXPECT_EQ(captured(), expected);
  EXPECT_EQ(posted(MM_WOM_DONE).size(), 1u);
  EXPECT_EQ(events("wave-pause").size(), 1u);
  EXPECT_EQ(events("wave-restart").size(), 1u);
  waveOutUnprepareHeader(handle, &header, sizeof header);
  waveOutClose(handle);
}

// Each pass opens a new device; closing at the end of the pass keeps the open count at zero for
// the check after the loop.
TEST_F(WaveFixture, ResetHandsTheBlockBackWhilePlayingAndWhilePaused) {
  for (bool pausedFirst : {false, true}) {
    SCOPED_TRACE(pausedFirst ? "paused" : "playing");
    HWAVEOUT handle = 0;
    ASSERT_EQ(open(handle, pcmFormat(2, 44100, 16)), MMSYSERR_NOERROR);
    const Bytes data = pcm16(stereoRamp(44100));
    WAVEHDR header;
    // 0xFFFFFFFF loops keep the block queued for the whole test, so only a reset can finish it.
    ASSERT_EQ(submit(handle, header, data, kLoopFlags, 0xFFFFFFFF), MMSYSERR_NOERROR);
    advance(20);
    if (pausedFirst) waveOutPause(handle);
    const size_t before = posted(MM_WOM_DONE).size();
    // Close is refused while a block is queued, and it must leave the device open for the reset
    // that follows.
    EXPECT_EQ(waveOutClose(handle), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    EXPECT_EQ(waveOutReset(handle), MMSYSERR_NOERROR);
    // No advance runs before this read, so the reset itself must post MM_WOM_DONE.
    auto done = posted(MM_WOM_DONE);  // posted by the reset itself, before any more time passes
    ASSERT_EQ(done.size(), before + 1);
    EXPECT_EQ(done.back().lParam, reinterpret_cast<LPARAM>(&header));
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    const size_t capturedBefore = captured().size();
    advance(20);
    std::vector<int16_t> after = captured();
    // Once the block is handed back, the device renders only silence.
    EXPECT_TRUE(std::all_of(after.begin() + capturedBefore, after.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(posted(MM_WOM_DONE).size(), before + 1);  // nothing more for that block
    EXPECT_EQ(waveOutUnprepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(tl::mmsystem::openWaveDevices(), 0);
}

// The three handles are one just closed, a null handle and a value never handed out.
TEST_F(WaveFixture, StaleHandlesYieldAnErrorAndNothingElse) {
  HWAVEOUT handle = 0;
  ASSERT_EQ(open(handle, pcmFormat(1, 11025, 8)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
  const std::string logBefore = logText();
  // The counts are read after the close, so its own MM_WOM_CLOSE is already included.
  const size_t postedBefore = posted(MM_WOM_DONE).size() + posted(MM_WOM_CLOSE).size();
  WAVEHDR header{};
  const Bytes data(100, 0x80);
  header.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(data.data()));
  header.dwBufferLength = 100;
  // SCOPED_TRACE prints the handle value that failed.
  for (HWAVEOUT stale : {handle, HWAVEOUT{0}, HWAVEOUT{0x7777}}) {
    SCOPED_TRACE(stale);
    EXPECT_EQ(waveOutPause(stale), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutRestart(stale), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutReset(stale), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutPrepareHeader(stale, &header, sizeof header), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutWrite(stale, &header, sizeof header), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutUnprepareHeader(stale, &header, sizeof header), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
    EXPECT_EQ(waveOutClose(stale), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  }
  advance(20);
  // A rejected call must leave the event log unchanged.
  EXPECT_EQ(logText(), logBefore);
  EXPECT_EQ(posted(MM_WOM_DONE).size() + posted(MM_WOM_CLOSE).size(), postedBefore);
  // A rejected prepare must not mark the header as prepared.
  EXPECT_EQ(header.dwFlags, 0u);
  HWAVEOUT next = 0;
  ASSERT_EQ(open(next, pcmFormat(1, 11025, 8)), MMSYSERR_NOERROR);
  EXPECT_NE(next, handle);  // a closed handle is not handed out again at once
  waveOutClose(next);
}

// 1100 bytes of 8-bit mono at 11,025 Hz last about 100 ms, so advance(200) completes the block.
TEST_F(WaveFixture, HeaderRulesAndInjectedFaults) {
  HWAVEOUT handle = 0;
  ASSERT_EQ(open(handle, pcmFormat(1, 11025, 8)), MMSYSERR_NOERROR);
  const Bytes data(1100, 0x80);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(data.data()));
  header.dwBufferLength = static_cast<DWORD>(data.size());
  // A header that was never prepared cannot be written.
  EXPECT_EQ(waveOutWrite(handle, &header, sizeof header), static_cast<MMRESULT>(WAVERR_UNPREPARED));
  // 32 is not the header size the API expects, so the prepare is refused as a bad parameter.
  EXPECT_EQ(waveOutPrepareHeader(handle, &header, 32), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  // The armed fault makes the next prepare fail; the prepare after it must succeed, which the
  // assertions below check.
  tl::runtime::armFault("waveOutPrepareHeader", 1);
  EXPECT_NE(waveOutPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  EXPECT_FALSE(header.dwFlags & WHDR_PREPARED);
  ASSERT_EQ(waveOutPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  tl::runtime::armFault("waveOutWrite", 1);
  EXPECT_NE(waveOutWrite(handle, &header, sizeof header), MMSYSERR_NOERROR);
  // A close that succeeds shows the failed write queued nothing.
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR) << "a failed write leaves nothing queued";
  tl::runtime::armFault("waveOutOpen", 1);
  // A failed open must not leave a device counted as open.
  EXPECT_NE(open(handle, pcmFormat(1, 11025, 8)), MMSYSERR_NOERROR);
  EXPECT_EQ(tl::mmsystem::openWaveDevices(), 0);
  ASSERT_EQ(open(handle, pcmFormat(1, 11025, 8)), MMSYSERR_NOERROR);
  ASSERT_EQ(submit(handle, header, data), MMSYSERR_NOERROR);
  // While a block is queued, both unprepare and a second write of it are refused.
  EXPECT_EQ(waveOutUnprepareHeader(handle, &header, sizeof header), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
  EXPECT_EQ(waveOutWrite(handle, &header, sizeof header), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
  advance(200);
  EXPECT_EQ(posted(MM_WOM_DONE).size(), 1u);
  EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
}

// The audio driver is stopped before any open, so only the format check is possible.
TEST_F(WaveFixture, WithoutAnAudioDriverOpenFailsButQueryAnswers) {
  tl::host::stopAudio();
  HWAVEOUT handle = 0;
  // A query still succeeds, because checking a format needs no driver.
  EXPECT_EQ(query(pcmFormat(1, 11025, 8)), MMSYSERR_NOERROR);
  EXPECT_NE(open(handle, pcmFormat(1, 11025, 8)), MMSYSERR_NOERROR);
  EXPECT_EQ(tl::mmsystem::openWaveDevices(), 0);
}

TEST_F(WaveFixture, CompletionArrivesAtTheStepThatRendersTheLastSample) {
  HWAVEOUT handle = 0;
  ASSERT_EQ(open(handle, pcmFormat(1, 22050, 16)), MMSYSERR_NOERROR);
  // 661 frames at 22,050 Hz end at 29.98 ms: the step that ends at 30 ms renders the last of them.
  const Bytes data = pcm16(std::vector<int16_t>(661, 1000));
  WAVEHDR header;
  // One mono 16-bit block at 22,050 Hz, rendered in 10 ms steps.
  ASSERT_EQ(submit(handle, header, data), MMSYSERR_NOERROR);
  advance(20);
  // After 20 ms only about 441 of the 661 frames are rendered, so no completion may be posted yet.
  EXPECT_TRUE(posted(MM_WOM_DONE).empty());
  advance(20);
  auto done = posted(MM_WOM_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].atMs, 30u);
  waveOutUnprepareHeader(handle, &header, sizeof header);
  waveOutClose(handle);
}

// Record with format tag 0x02. Average bytes per second is rate * blockAlign / 500 in integer
// arithmetic.
Bytes msAdpcmFormat(uint16_t channels, uint32_t rate, uint16_t blockAlign) {
  Bytes record;
  testdata::putWord(record, 0x02);
  testdata::putWord(record, channels);
  testdata::putDword(record, rate);
  testdata::putDword(record, rate * blockAlign / 500);
  testdata::putWord(record, blockAlign);
  testdata::putWord(record, 4);
  Bytes extra;
  // Samples per block is (blockAlign - 7 * channels) * 2 / channels + 2. Stereo at 64 gives (64 -
  // 14) * 2 / 2 + 2 = 52, and mono at 32 gives (32 - 7) * 2 + 2 = 52.
  testdata::putWord(extra, static_cast<uint16_t>((blockAlign - 7 * channels) * 2 / channels + 2));
  // A count of 7, followed by 7 coefficient pairs.
  testdata::putWord(extra, 7);
  for (auto [first, second] : {std::pair{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}) {
    // Negative coefficients are cast to uint16_t, so they are written as their two's-complement
    // words.
    testdata::putWord(extra, static_cast<uint16_t>(first));
    testdata::putWord(extra, static_cast<uint16_t>(second));
  }
  return extended(record, extra);
}

// Random bytes of every length around the block and frame sizes, each in a buffer of exactly
// that size (the sanitizer build sees any read past it); each block comes back once.
TEST_F(WaveFixture, NeverReadsPastTheBlockWhateverItsLength) {
  // Each format has its own block or frame size, and the lengths below fall on both sides of those
  // sizes.
  const std::vector<std::pair<const char*, Bytes>> formats = {
      {"Pcm24Stereo", pcmFormat(2, 48000, 24)},        {"Float64SixChannels", pcmFormat(6, 44100, 64, 3)},
      {"ImaAdpcmStereo", imaFormat(2, 22050, 64, 57)}, {"MsAdpcmStereo", msAdpcmFormat(2, 22050, 64)},
      {"MsAdpcmMono", msAdpcmFormat(1, 8000, 32)},
  };
  // The seed carries over across formats and lengths, so no two buffers get the same bytes.
  uint32_t seed = 1;
  for (const auto& [name, format] : formats) {
    SCOPED_TRACE(name);
    // The lambda confines a failed ASSERT to the current format, so the loop goes on to the next
    // one.
    [&] {
      HWAVEOUT handle = 0;
      ASSERT_EQ(open(handle, format), MMSYSERR_NOERROR);
      for (size_t length : {1, 5, 13, 14, 15, 31, 63, 64, 65, 100, 129, 200}) {
        SCOPED_TRACE(length);
        Bytes data(length);
        // A linear congruential step; each byte takes bits 16 to 23 of the new state.
        for (uint8_t& byte : data) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        WAVEHDR header;
        const size_t before = posted(MM_WOM_DONE).size();
        // kLoopFlags with 2 loops makes every block be read twice over its exact length.
        ASSERT_EQ(submit(handle, header, data, kLoopFlags, 2), MMSYSERR_NOERROR);
        advance(100);  // the longest, 416 frames at 8,000 Hz, lasts 52 ms
        // Exactly one completion per block, whatever its length, even one shorter than a single
        // frame.
        ASSERT_EQ(posted(MM_WOM_DONE).size(), before + 1);
        waveOutUnprepareHeader(handle, &header, sizeof header);
      }
      // A close that succeeds means nothing from these blocks is still queued.
      EXPECT_EQ(waveOutClose(handle), MMSYSERR_NOERROR);
    }();
  }
}

}  // namespace
}  // namespace wavetest
