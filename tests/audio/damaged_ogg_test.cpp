// Ogg Vorbis files cut short at every stage: the decoder refuses them at the open or ends the
// stream early, and never crashes. Under the address sanitizer the library's own leak on a
// failed open is suppressed by tests/lsan.supp; a leak of ours still fails the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/decode/stream_decoder.h"

namespace {

namespace fs = std::filesystem;

class DamagedOgg : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tonlark-ogg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string make = "sox -n -r 44100 -c 2 '" + (dir / "whole.ogg").string() + "' synth 1 sine 440 2>/dev/null";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
    std::ifstream in(dir / "whole.ogg", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string cutAt(size_t bytes) {
    fs::path path = dir / ("cut" + std::to_string(bytes) + ".ogg");
    std::ofstream(path, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(bytes));
    return path.string();
  }

  fs::path dir;
  std::string whole;
};

TEST_F(DamagedOgg, ACutFileIsRefusedAtTheOpenOrEndsEarly) {
  ASSERT_GT(whole.size(), 4000u);
  // Inside the first page, inside the comment and setup headers, and in the audio.
  for (size_t bytes : {size_t(10), size_t(60), size_t(200), size_t(1500), size_t(3500), whole.size() / 2}) {
    SCOPED_TRACE(bytes);
    std::string why;
    auto decoder = tl::host::decode::StreamDecoder::open(cutAt(bytes), &why);
    if (!decoder) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    std::vector<float> stereo(2 * 4096);
    size_t frames = 0;
    while (size_t got = decoder->read(stereo.data(), 4096)) frames += got;
    EXPECT_LT(frames, 44100u) << "a cut file cannot give the whole second";
  }
}

}  // namespace
