// The feeder as start-up builds it: its own distinct queues, empty until used;
// the tracker at the configured home; SBS-1 lines wanted and no credentials until
// the reader and start-up say otherwise.

#include "app/feeder.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/byte_queue.h"
#include "base/settings.h"

namespace {

// Both EXPECT_EQ checks compare these floats exactly, so the home must keep the values it was
// given.
constexpr float kHomeLat = 52.3f;
constexpr float kHomeLon = 4.76f;

// Each queue is checked empty only after the queues before it have each received 5 bytes. If two
// queues were the same object, the later one's length would read 5, not 0. Clearing must then free
// the storage, leaving data null and capacity 0, not just length 0.
TEST(Feeder, QueuesAreDistinctStartEmptyAndClearOneByOne) {
  const auto parts = std::make_unique<feeder>(feeder_settings{});
  byte_queue* queues[] = {&parts->intake, &parts->outputs.relay, &parts->outputs.sbs,
                          &parts->snapshot};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(queues[i]->data(), nullptr);
    EXPECT_EQ(queues[i]->length, 0u);
    for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(queues[i], queues[j]);
    byte_queue_append(*queues[i], "line\n", 5);
  }
  for (byte_queue* q : queues) {
    EXPECT_EQ(q->length, 5u);
    byte_queue_clear(*q);
    EXPECT_EQ(q->data(), nullptr);
    EXPECT_EQ(q->capacity, 0u);
    EXPECT_EQ(q->length, 0u);
  }
}

// With only the home set, SBS-1 lines are wanted, no credentials are held, no source is attached,
// and the table has no records.
TEST(Feeder, StartsAtTheConfiguredHomeWithLinesWantedAndNoCredentials) {
  feeder_settings settings;
  settings.home = {kHomeLat, kHomeLon};
  const auto parts = std::make_unique<feeder>(settings);
  ASSERT_TRUE(parts->tracker.home().has_value());
  EXPECT_EQ(parts->tracker.home()->where().lat, kHomeLat);
  EXPECT_TRUE(parts->tracker.table().records().empty());
  EXPECT_TRUE(parts->outputs.sbs_lines_wanted);
  EXPECT_TRUE(parts->identity.credentials.empty());
  EXPECT_FALSE(parts->source);
}

// Touching an address in one feeder's table must leave another feeder's table without it.
TEST(Feeder, EveryFeederHasItsOwnTable) {
  const auto first = std::make_unique<feeder>(feeder_settings{});
  const auto second = std::make_unique<feeder>(feeder_settings{});
  first->tracker.table().touch(0x4840D6);
  EXPECT_TRUE(first->tracker.table().find(0x4840D6));
  EXPECT_FALSE(second->tracker.table().find(0x4840D6));
}

}  // namespace
