// A MIDI file's time: where its tempo changes, and the ticks <-> microseconds conversion that
// follows from them. Header-only, so that the synthesizer module (which links nothing of the
// platform) converts with the same code as the program side that builds the map.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace tl::host::midi {

class TempoMap {
 public:
  static constexpr uint32_t kDefaultUsPerQuarter = 500000;  // 120 beats a minute until a Set Tempo says otherwise

  struct Change {
    uint32_t tick;
    uint32_t usPerQuarter;
  };

  TempoMap() : TempoMap(96, {}) {}
  // `division`: ticks per quarter note. `changes` in any order; of changes on one tick the last
  // listed holds, as a player sending the tracks in order leaves it.
  TempoMap(uint32_t division, std::vector<Change> changes) : division_(std::max<uint32_t>(division, 1)) {
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.tick < b.tick; });
    segments_.push_back({0, 0, kDefaultUsPerQuarter});
    for (const Change& change : changes) {
      if (change.usPerQuarter == 0) continue;  // a tempo of zero stops time; players ignore it
      Segment& last = segments_.back();
      if (change.tick == last.tick) {
        last.usPerQuarter = change.usPerQuarter;
        continue;
      }
      segments_.push_back({change.tick, usAt(change.tick), change.usPerQuarter});
    }
  }

  // The time of `tick` from the file's start.
  uint64_t usAt(uint32_t tick) const {
    const Segment& s = segmentOfTick(tick);
    return s.us + uint64_t(tick - s.tick) * s.usPerQuarter / division_;
  }

  // The last tick at or before `us`; the largest tick there is for a time past it.
  uint32_t tickAt(uint64_t us) const {
    const Segment& s = segmentOfTime(us);
    const unsigned __int128 tick = s.tick + static_cast<unsigned __int128>(us - s.us) * division_ / s.usPerQuarter;
    return uint32_t(std::min<unsigned __int128>(tick, std::numeric_limits<uint32_t>::max()));
  }

 private:
  struct Segment {
    uint32_t tick;  // where this tempo starts
    uint64_t us;    // its time
    uint32_t usPerQuarter;
  };

  const Segment& segmentOfTick(uint32_t tick) const {
    auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                  [](uint32_t t, const Segment& s) { return t < s.tick; });
    return *(after - 1);
  }
  const Segment& segmentOfTime(uint64_t us) const {
    auto after =
        std::upper_bound(segments_.begin(), segments_.end(), us, [](uint64_t t, const Segment& s) { return t < s.us; });
    return *(after - 1);
  }

  uint32_t division_;
  std::vector<Segment> segments_;  // the first at tick 0; ticks rising
};

}  // namespace tl::host::midi
