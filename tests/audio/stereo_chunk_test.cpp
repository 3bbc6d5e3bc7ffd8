// The chunk a decoder reads out across its callers' reads: every frame once and in order, whatever
// the sizes of the reads and of the chunks, and a refill only when the chunk is drained.
#include "audio/stereo_chunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ChunkCase {
  const char* name;
  std::vector<size_t> chunkFrames;  // what each refill writes, then the end
  std::vector<size_t> readFrames;   // the sizes of the reads, in turn
  std::vector<size_t> expectedRead;
};

const ChunkCase kCases[] = {
    {"ReadsWithinOneChunk", {8}, {3, 3, 2, 4}, {3, 3, 2, 0}},
    {"OneReadSpansChunks", {4, 4, 2}, {16}, {10}},
    {"ReadsEndOnChunkEdges", {4, 4}, {4, 4, 4}, {4, 4, 0}},
    {"ReadsCrossChunkEdges", {5, 3, 6}, {4, 4, 4, 4}, {4, 4, 4, 2}},
    {"ShortChunksFromAFullCapacity", {1, 8, 1}, {2, 2, 9}, {2, 2, 6}},
    {"NoChunkAtAll", {}, {4}, {0}},
};

TEST(StereoChunk, HandsOutEveryFrameOnceInOrderAndRefillsOnlyWhenDrained) {
  for (const ChunkCase& c : kCases) {
    SCOPED_TRACE(c.name);
    tl::audio::StereoChunk chunk(8);
    size_t refills = 0;
    float next = 0.0f;  // the value of the next sample a refill writes
    auto refill = [&] {
      EXPECT_TRUE(chunk.drained()) << "refill " << refills;
      if (refills == c.chunkFrames.size()) return false;
      const size_t frames = c.chunkFrames[refills++];
      for (size_t i = 0; i < frames * 2; ++i) chunk.data()[i] = next++;
      chunk.filled(frames);
      return true;
    };
    float expected = 0.0f;
    for (size_t r = 0; r < c.readFrames.size(); ++r) {
      std::vector<float> out(c.readFrames[r] * 2, -1.0f), want(out.size(), -1.0f);
      for (size_t i = 0; i < c.expectedRead[r] * 2; ++i) want[i] = expected++;
      EXPECT_EQ(chunk.read(out.data(), c.readFrames[r], refill), c.expectedRead[r]) << "read " << r;
      EXPECT_EQ(out, want) << "read " << r;
    }
    EXPECT_EQ(refills, c.chunkFrames.size());
    EXPECT_TRUE(chunk.drained());
  }
}

}  // namespace
