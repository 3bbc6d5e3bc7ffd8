// mmio: buffered reads, seeks, handles, and the RIFF chunk walk over careless and broken files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <mmsystem.h>

#include "mmsystem/mci.h"
#include "runtime/fault_injection.h"
#include "runtime/task_resources.h"
#include "kernel/dos_path.h"
#include "support/builders/wave.h"

namespace {

namespace fs = std::filesystem;
using testdata::Bytes;
using testdata::chunk;
using testdata::form;
using testdata::operator+;

// Each test gets its own temporary directory, named with the process id so concurrent runs keep
// apart, and drive Z: as the current drive mapped to the host root, so the host path that write
// returns serves as a DOS name; TearDown fails the test if any mmio handle is still open.
class MmioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tl-mmio-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    tl::kernel::setDriveTable({{'Z', "/"}});
    tl::kernel::setCurrentDrive('Z');
  }
  void TearDown() override {
    // Faults are cleared first so a fault armed but never hit cannot fire in the next test.
    tl::runtime::clearFaults();
    EXPECT_EQ(tl::mmsystem::openMmioFiles(), 0);
    tl::kernel::resetDrives();
    fs::remove_all(dir_);
  }
  // Writes the file and returns its DOS name (drive Z: is the host's root).
  std::string write(const std::string& name, const Bytes& bytes) {
    testdata::writeFile(dir_ / name, bytes);
    return (dir_ / name).string();
  }
  // Read-only with MMIO_ALLOCBUF, so reads go through mmio's buffer; a failed open gives 0, which
  // the tests compare against.
  HMMIO open(const std::string& dosName) {
    return mmioOpen(const_cast<LPSTR>(dosName.c_str()), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  }

  fs::path dir_;
};

const DWORD kWave = mmioFOURCC('W', 'A', 'V', 'E');
const DWORD kFmt = mmioFOURCC('f', 'm', 't', ' ');
const DWORD kData = mmioFOURCC('d', 'a', 't', 'a');

// The WAVE reader's walk: RIFF WAVE, "fmt ", ascend, "data".
struct Walk {
  // A result of 0 means the step succeeded; starting at 1 makes any step the walk never reached
  // read as failed.
  MMRESULT riff = 1, format = 1, data = 1;
  MMCKINFO formatChunk{}, dataChunk{};
};

// The walk stops at its first failure, and after a full walk the file position is at the data
// chunk's body. The ascend moves past the format chunk and its pad byte, and the data search is
// bounded by the RIFF chunk and starts after "fmt ", so a data chunk placed earlier is not found.
Walk walkWave(HMMIO file) {
  Walk walk;
  MMCKINFO riffChunk{};
  riffChunk.fccType = kWave;
  walk.riff = mmioDescend(file, &riffChunk, nullptr, MMIO_FINDRIFF);
  if (walk.riff) return walk;
  walk.formatChunk.ckid = kFmt;
  walk.format = mmioDescend(file, &walk.formatChunk, &riffChunk, MMIO_FINDCHUNK);
  if (walk.format) return walk;
  mmioAscend(file, &walk.formatChunk, 0);
  walk.dataChunk.ckid = kData;
  walk.data = mmioDescend(file, &walk.dataChunk, &riffChunk, MMIO_FINDCHUNK);
  return walk;
}

// Sixteen bytes of mono 11025 Hz 8-bit PCM: 2+2+4+4+2+2 from pcmFormat.
const Bytes kFormat = testdata::pcmFormat(1, 11025, 8);
// The bytes run 1, 2, …, so a read that lands on the body's start sees 1 first.
const Bytes kSamples = testdata::filled(101);  // odd: the data chunk has a pad byte

struct WalkCase {
  const char* name;
  Bytes file;
  bool findsFormat;
  bool findsData;
  // The data chunk's bytes as a read of cksize bytes returns them (only when the data is found).
  long readableData;
};

// RiffEndsBeforeData states 4+8+16 = 28 bytes, covering "WAVE" and the whole format chunk and
// ending just before "data". TruncatedData claims 1000 bytes but has only 10, and
// FormatSizePastRiff claims a format chunk far longer than the file. In both size cases, zero and
// beyond the file, the walk is still expected to succeed.
std::vector<WalkCase> walkCases() {
  const Bytes body = chunk("fmt ", kFormat) + chunk("data", kSamples);
  const Bytes listChunk = form("INFO", chunk("INAM", testdata::filled(5)), {}, "LIST");
  return {
      {"Plain", form("WAVE", body), true, true, 101},
      {"OtherChunksSkipped",
       form("WAVE", chunk("fmt ", kFormat) + listChunk + chunk("fact", testdata::filled(4)) + chunk("data", kSamples)),
       true, true, 101},
      {"OddChunkPadded",
       form("WAVE", chunk("fmt ", kFormat) + chunk("junk", testdata::filled(3)) + chunk("data", kSamples)), true, true,
       101},
      {"OddChunkWithoutPad",
       form("WAVE",
            chunk("fmt ", kFormat) + chunk("junk", testdata::filled(3, 'a'), {}, false) + chunk("data", kSamples)),
       true, true, 101},
      {"OddFormatChunkWithoutPad", form("WAVE", chunk("fmt ", kFormat + Bytes{7}, {}, false) + chunk("data", kSamples)),
       true, true, 101},
      {"OddDataWithoutPadAtEnd", form("WAVE", chunk("fmt ", kFormat) + chunk("data", kSamples, {}, false)), true, true,
       101},
      {"RiffSizeZero", form("WAVE", body, 0u), true, true, 101},
      {"RiffSizeBeyondFile", form("WAVE", body, 0x7FFFFFF0u), true, true, 101},
      {"RiffEndsBeforeData", form("WAVE", body, static_cast<uint32_t>(4 + 8 + kFormat.size())), true, false, 0},
      {"DataBeforeFormat", form("WAVE", chunk("data", kSamples) + chunk("fmt ", kFormat)), true, false, 0},
      {"NoFormat", form("WAVE", chunk("data", kSamples)), false, false, 0},
      {"TruncatedData", form("WAVE", chunk("fmt ", kFormat) + chunk("data", testdata::filled(10), 1000u)), true, true,
       10},
      {"DataHeaderCutShort", form("WAVE", chunk("fmt ", kFormat) + Bytes{'d', 'a', 't', 'a', 0x10}), true, false, 0},
      {"FormatSizePastRiff", form("WAVE", chunk("fmt ", kFormat, 0x100000u)), true, false, 0},
  };
}

TEST_F(MmioTest, ChunkWalkOverCraftedFiles) {
  for (const WalkCase& c : walkCases()) {
    SCOPED_TRACE(c.name);
    // Each case runs in a lambda so a failed ASSERT ends only that case, not the loop.
    [&] {
      HMMIO file = open(write(std::string(c.name) + ".wav", c.file));
      ASSERT_NE(file, 0);
      Walk walk = walkWave(file);
      // Every crafted file starts with a readable RIFF WAVE header, so the outer descend must
      // succeed in all cases.
      EXPECT_EQ(walk.riff, 0u);
      EXPECT_EQ(walk.format == 0, c.findsFormat);
      EXPECT_EQ(walk.data == 0, c.findsData);
      if (c.findsData) {
        Bytes data(walk.dataChunk.cksize);
        LONG got = mmioRead(file, reinterpret_cast<HPSTR>(data.data()), static_cast<LONG>(data.size()));
        EXPECT_EQ(got, c.readableData);
        // A read returns the full cksize only when all 101 bytes are in the file; the truncated
        // case gets 10 of the 1000 stated.
        EXPECT_EQ(got == static_cast<LONG>(walk.dataChunk.cksize), c.readableData == 101);
        if (got > 0) {
          EXPECT_EQ(data[0], 1);  // the first sample byte, wherever the chunk sits
        }
      }
      EXPECT_EQ(mmioClose(file, 0), 0u);
    }();
  }
}

TEST_F(MmioTest, FormatChunkReadsBackExactly) {
  HMMIO file = open(write("fmt.wav", form("WAVE", chunk("fmt ", kFormat) + chunk("data", kSamples))));
  Walk walk;
  MMCKINFO riffChunk{};
  riffChunk.fccType = kWave;
  ASSERT_EQ(mmioDescend(file, &riffChunk, nullptr, MMIO_FINDRIFF), 0u);
  EXPECT_EQ(riffChunk.ckid, FOURCC_RIFF);
  EXPECT_EQ(riffChunk.dwDataOffset, 8u);
  walk.formatChunk.ckid = kFmt;
  ASSERT_EQ(mmioDescend(file, &walk.formatChunk, &riffChunk, MMIO_FINDCHUNK), 0u);
  EXPECT_EQ(walk.formatChunk.cksize, kFormat.size());
  // 12 bytes of RIFF header and form type, plus the 8-byte chunk header, put the format body at
  // offset 20; the RIFF chunk's own data starts at 8, with its form type.
  EXPECT_EQ(walk.formatChunk.dwDataOffset, 20u);
  Bytes read(kFormat.size());
  EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(read.data()), static_cast<LONG>(read.size())), 16);
  EXPECT_EQ(read, kFormat);
  mmioClose(file, 0);
}

// Each file opens, since it exists, but the RIFF WAVE search must refuse it. The short header ends
// inside the form type, at 10 bytes.
TEST_F(MmioTest, RiffSearchRefusesOtherFiles) {
  const std::vector<std::pair<const char*, Bytes>> files = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
      {"avi", form("AVI ", chunk("data", kSamples))},
      {"empty", Bytes{}},
      {"shortheader", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    [&] {
      HMMIO file = open(write(name, bytes));
      ASSERT_NE(file, 0);
      EXPECT_NE(walkWave(file).riff, 0u);
      mmioClose(file, 0);
    }();
  }
}

TEST_F(MmioTest, FindListAndPlainDescend) {
  HMMIO file = open(write(
      "list.wav", form("WAVE", chunk("fmt ", kFormat) + form("INFO", chunk("INAM", testdata::filled(4)), {}, "LIST"))));
  MMCKINFO riffChunk{};
  riffChunk.fccType = kWave;
  ASSERT_EQ(mmioDescend(file, &riffChunk, nullptr, MMIO_FINDRIFF), 0u);
  MMCKINFO list{};
  list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
  // MMIO_FINDLIST matches a LIST chunk by its form type, here INFO.
  ASSERT_EQ(mmioDescend(file, &list, &riffChunk, MMIO_FINDLIST), 0u);
  MMCKINFO inner{};
  ASSERT_EQ(mmioDescend(file, &inner, &list, 0), 0u);  // the chunk at the current position
  EXPECT_EQ(inner.ckid, mmioFOURCC('I', 'N', 'A', 'M'));
  EXPECT_EQ(inner.cksize, 4u);
  // Ascending out of the list's only chunk leaves the position at the list's end, so the next
  // plain descend within the list fails.
  mmioAscend(file, &inner, 0);
  EXPECT_NE(mmioDescend(file, &inner, &list, 0), 0u);  // nothing more inside the list
  mmioClose(file, 0);
}

TEST_F(MmioTest, ReadsSeeksAndLargeReads) {
  const Bytes content = testdata::filled(100000);
  HMMIO file = open(write("plain.bin", content));
  Bytes part(3);
  EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(part.data()), 3), 3);
  EXPECT_EQ(part, Bytes(content.begin(), content.begin() + 3));
  EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 3);
  Bytes rest(content.size());
  EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(rest.data()), static_cast<LONG>(rest.size())), 99997);
  EXPECT_TRUE(std::equal(content.begin() + 3, content.end(), rest.begin()));
  // A read at the end of the file gives 0, not the -1 of an error.
  EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(rest.data()), 10), 0);  // at the end
  EXPECT_EQ(mmioSeek(file, -10, SEEK_END), 99990);
  EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(part.data()), 3), 3);
  EXPECT_EQ(part, Bytes(content.end() - 10, content.end() - 7));
  EXPECT_EQ(mmioSeek(file, 50000, SEEK_SET), 50000);
  EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(rest.data()), 20000), 20000);
  EXPECT_TRUE(std::equal(content.begin() + 50000, content.begin() + 70000, rest.begin()));
  // A negative absolute position, an unknown origin and a negative count are each refused with -1.
  EXPECT_EQ(mmioSeek(file, -1, SEEK_SET), -1);
  EXPECT_EQ(mmioSeek(file, 0, 7), -1);
  EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(rest.data()), -1), -1);
  mmioClose(file, 0);
}

TEST_F(MmioTest, OpenResolvesDosNamesAndRefusesWhatIsNoFile) {
  // The file on disk is "Mixed.WAV" and it is opened as "MIXED.wav", so the name is matched
  // without regard to case.
  write("Mixed.WAV", kSamples);
  std::string upper = (dir_ / "MIXED.wav").string();
  HMMIO file = open(upper);
  EXPECT_NE(file, 0);
  EXPECT_EQ(tl::mmsystem::openMmioFiles(), 1);
  mmioClose(file, 0);
  // None of these opens returns a handle, so there is nothing to close, and TearDown's count of
  // open files stays at 0.
  EXPECT_EQ(open((dir_ / "missing.wav").string()), 0);
  EXPECT_EQ(open(dir_.string()), 0);  // a directory
  EXPECT_EQ(mmioOpen(nullptr, nullptr, MMIO_READ), 0);
  EXPECT_EQ(mmioOpen(const_cast<LPSTR>(upper.c_str()), nullptr, MMIO_WRITE), 0);
}

// After a close, every call on the old handle is refused with MMSYSERR_INVALHANDLE or -1.
TEST_F(MmioTest, StaleHandlesAreRefused) {
  HMMIO file = open(write("a.bin", kSamples));
  ASSERT_EQ(mmioClose(file, 0), 0u);
  char byte;
  MMCKINFO info{};
  EXPECT_EQ(mmioClose(file, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  EXPECT_EQ(mmioRead(file, &byte, 1), -1);
  EXPECT_EQ(mmioSeek(file, 0, SEEK_SET), -1);
  EXPECT_EQ(mmioDescend(file, &info, nullptr, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  EXPECT_EQ(mmioAscend(file, &info, 0), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
  HMMIO next = open(write("b.bin", kSamples));
  // A new handle differs from the one just closed, so a stale copy cannot reach the new file.
  EXPECT_NE(next, file);  // a closed handle is not handed out again at once
  mmioClose(next, 0);
}

TEST_F(MmioTest, InjectedFaults) {
  const std::string name = write("f.bin", kSamples);
  // The count picks which later call fails, and only that one: here the first open and the second
  // read.
  tl::runtime::armFault("mmioOpen", 1);
  EXPECT_EQ(open(name), 0);
  HMMIO file = open(name);
  ASSERT_NE(file, 0);
  tl::runtime::armFault("mmioRead", 2);
  char bytes[4];
  EXPECT_EQ(mmioRead(file, bytes, 4), 4);
  EXPECT_EQ(mmioRead(file, bytes, 4), -1);
  EXPECT_EQ(mmioRead(file, bytes, 4), 4);
  mmioClose(file, 0);
}

}  // namespace
