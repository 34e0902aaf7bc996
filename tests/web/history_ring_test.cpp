// The history ring as the files show it: every copy still in the ring renders
// exactly as aircraft.json rendered at its time (aircraft in address order),
// through a busy sky that changes, aircraft that come and go, and the ring
// wrapping around several times.

#include "web/history_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "support/json.h"

namespace {

constexpr std::time_t kStart = 1'800'000'000;

// The sky at copy `n`: aircraft join and leave, move, climb, change callsign and
// squawk; a few values are unknown for some.
table_view sky_at(int n) {
  table_view view;
  view.now = kStart + n * 30;
  view.messages = 1000u + static_cast<std::uint64_t>(n) * 977u;
  for (int i = 0; i < 40; ++i) {
    if ((i + n) % 7 == 0) continue;  // absent from this copy
    aircraft_state plane;
    plane.icao = 0x3C0000u + static_cast<std::uint32_t>(i) * 0x1F3u;
    std::snprintf(plane.callsign.data(), plane.callsign.size(), "AB%03d%s", i, n % 50 < 25 ? "" : "X");
    if (i % 3 != 0) plane.squawk = (i * 37 + n / 10) & 0x1FFF;
    if (i % 5 != 0) plane.altitude = 2000 + i * 500 + n * 25 * (i % 4 - 2);
    plane.speed = 150.0 + i + n * 0.1;
    if (i % 4 != 0) plane.track = std::fmod(10.0 * i + n * 1.3, 360.0);
    if (i % 6 == 1) plane.baro_rate = (n % 9 - 4) * 64;
    plane.category = i % 2 == 0 ? 0xA3 : 0;
    plane.adsb = i % 8 != 0;
    if (i % 3 == 1) plane.note_signal(static_cast<std::uint8_t>(30 + (i * n) % 200));
    if (i % 4 != 3) {
      plane.position = timed_position{{50.0f + i * 0.1f + n * 0.004f, 355.0f + n * 0.007f},
                                      view.now - (i % 5)};
    }
    plane.last_seen = view.now - (i % 9);
    plane.messages = static_cast<std::uint32_t>(10 + i * n);
    view.aircraft.push_back(plane);
  }
  return view;
}

// aircraft.json of the view as the ring keeps it: each aircraft through its
// record, in address order.
std::string expected_json(const table_view& view) {
  table_view sorted = view;
  std::sort(sorted.aircraft.begin(), sorted.aircraft.end(),
            [](const aircraft_state& a, const aircraft_state& b) { return a.icao < b.icao; });
  for (aircraft_state& plane : sorted.aircraft) {
    plane = state_of(history_entry_of(plane, view.now), view.now);
  }
  return render_aircraft_json(sorted);
}

TEST(history_ring, every_copy_in_the_ring_renders_as_aircraft_json_did_through_wraps) {
  history_ring ring;
  EXPECT_EQ(ring.count(), 0u);
  EXPECT_FALSE(ring.render(0));
  std::map<std::size_t, int> copy_in_slot;
  constexpr int kCopies = 3 * static_cast<int>(kHistorySlots) + 17;
  for (int n = 0; n < kCopies; ++n) {
    const std::size_t slot = ring.add(sky_at(n));
    EXPECT_EQ(slot, static_cast<std::size_t>(n) % kHistorySlots);
    copy_in_slot[slot] = n;
    EXPECT_EQ(ring.count(), std::min<std::size_t>(n + 1, kHistorySlots));
    // Check the ring whole now and then, and always right after it wrapped.
    if (n % 61 == 0 || n % static_cast<int>(kHistorySlots) == 0 || n == kCopies - 1) {
      for (const auto& [each, copy] : copy_in_slot) {
        const std::optional<std::string> text = ring.render(each);
        ASSERT_TRUE(text) << each;
        ASSERT_EQ(*text, expected_json(sky_at(copy))) << "slot " << each << " copy " << copy;
      }
    }
  }
  EXPECT_FALSE(ring.render(kHistorySlots));
}

// The record keeps what aircraft.json shows: a state through its record renders
// as the state itself did, for known and unknown values alike.
TEST(history_ring, a_record_renders_as_its_aircraft_did) {
  const table_view view = sky_at(3);
  table_view through;
  through.now = view.now;
  through.messages = view.messages;
  for (const aircraft_state& plane : view.aircraft) {
    through.aircraft.push_back(state_of(history_entry_of(plane, view.now), view.now));
  }
  EXPECT_EQ(render_aircraft_json(through), render_aircraft_json(view));
  EXPECT_TRUE(support::parse_json(render_aircraft_json(through)));
}

}  // namespace
