#include "base/byte_queue.h"

#include <gtest/gtest.h>

TEST(ByteQueue, FirstAppendLeavesSlackAndTerminator) {
  byte_queue q;
  EXPECT_EQ(byte_queue_append(q, "0123456789", 10), 10u);
  EXPECT_EQ(q.capacity, 2058u);
  EXPECT_EQ(q.length, 10u);
  EXPECT_EQ(q.data()[10], '\0');
}
