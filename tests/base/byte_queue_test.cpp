/*
 * Exercises byte_queue, a growable buffer where byte_queue_append adds bytes at the back and
 * byte_queue_consume copies or discards them from the front, keeping a '\0' right after the held
 * bytes. A block grows only when length + count + 1 exceeds its capacity, and then to length +
 * count + kByteQueueSlack (2048). Near kByteQueueLimit it grows to the exact need instead, and an
 * append whose need passes the limit fails and leaves the queue untouched. A randomized run
 * against a std::string model checks that these rules and the byte order hold together.
 */
#include "base/byte_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds the string from length bytes rather than stopping at a '\0', so embedded zero bytes are
// compared too.
std::string contents(const byte_queue& q) { return std::string(q.data(), q.length); }

TEST(ByteQueue, FirstAppendLeavesSlackAndTerminator) {
  byte_queue q;
  EXPECT_TRUE(byte_queue_append(q, "0123456789", 10));
  // 10 bytes: the need of 10 + 0 + 1 = 11 exceeds the empty capacity 0, so the block is sized to
  // 10 + 2048 = 2058.
  EXPECT_EQ(q.capacity, 2058u);
  EXPECT_EQ(q.length, 10u);
  EXPECT_EQ(q.data()[10], '\0');
  EXPECT_STREQ(q.data(), "0123456789");
}

TEST(ByteQueue, EmptyAppendAllocatesTheSlackAndTerminates) {
  byte_queue q;
  // Even a zero-byte append allocates the block, so data() becomes non-null with only the
  // terminator: capacity 0 + 0 + 2048.
  EXPECT_TRUE(byte_queue_append(q, "", 0));
  ASSERT_NE(q.data(), nullptr);
  EXPECT_EQ(q.capacity, 2048u);
  EXPECT_EQ(q.length, 0u);
  EXPECT_EQ(q.data()[0], '\0');
}

TEST(ByteQueue, GrowsOnlyWhenTheTerminatorWouldNotFit) {
  byte_queue q;
  byte_queue_append(q, "0123456789", 10);
  const char* block = q.data();
  const std::vector<char> filler(2047, 'x');
  // need = 10 + 2047 + 1 = 2058 = capacity: no growth
  EXPECT_TRUE(byte_queue_append(q, filler.data(), 2047));
  EXPECT_EQ(q.capacity, 2058u);
  // The pointer is compared to show the block was neither reallocated nor moved.
  EXPECT_EQ(q.data(), block);
  EXPECT_EQ(q.data()[2057], '\0');
  // one byte more: length + count + 2048
  EXPECT_TRUE(byte_queue_append(q, "y", 1));
  // need = 2057 + 1 + 1 = 2059 exceeds 2058, so the block grows to 2058 + 2048 = 4106 and the
  // first bytes carry over.
  EXPECT_EQ(q.capacity, 2057u + 1u + 2048u);
  EXPECT_EQ(q.length, 2058u);
  EXPECT_EQ(contents(q).substr(0, 10), "0123456789");
  EXPECT_EQ(q.data()[2057], 'y');
  EXPECT_EQ(q.data()[2058], '\0');
}

TEST(ByteQueue, AppendsAndConsumesAnyByte) {
  byte_queue q;
  const unsigned char bytes[] = {0x00, 0xFF, 0x2A, 0x00, 0x80, ';'};
  EXPECT_TRUE(byte_queue_append(q, bytes, sizeof bytes));
  unsigned char out[sizeof bytes] = {};
  EXPECT_EQ(byte_queue_consume(q, out, sizeof bytes), sizeof bytes);
  EXPECT_EQ(std::memcmp(out, bytes, sizeof bytes), 0);
}

TEST(ByteQueue, NullSourceAppendsZeros) {
  byte_queue q;
  byte_queue_append(q, "abcdef", 6);
  byte_queue_consume(q, nullptr, 6);  // the old bytes stay in the block
  // A null source writes count zero bytes instead of copying, so the stale "abcdef" left in the
  // block must not show through.
  EXPECT_TRUE(byte_queue_append(q, nullptr, 4));
  EXPECT_EQ(q.length, 4u);
  EXPECT_EQ(contents(q), std::string(4, '\0'));
  EXPECT_EQ(q.data()[4], '\0');
}

TEST(ByteQueue, ConsumeCopiesTheFrontAndMovesTheRest) {
  byte_queue q;
  byte_queue_append(q, "AV8D4840D6;\nAV5D;\n", 18);
  char out[16] = {};
  // Only the first 12 bytes are taken; the 6 that remain still read as a terminated string from
  // data().
  EXPECT_EQ(byte_queue_consume(q, out, 12), 12u);
  EXPECT_EQ(std::string(out, 12), "AV8D4840D6;\n");
  EXPECT_EQ(q.length, 6u);
  EXPECT_STREQ(q.data(), "AV5D;\n");
}

TEST(ByteQueue, ConsumeBeyondLengthTakesWhatIsThere) {
  byte_queue q;
  const std::string forty(40, 'k');
  byte_queue_append(q, forty.data(), 40);
  const std::uint32_t capacity = q.capacity;
  std::vector<char> out(100);
  // Asking for 100 when 40 are held returns 40; the capacity is kept so a later append can reuse
  // the block.
  EXPECT_EQ(byte_queue_consume(q, out.data(), 100), 40u);
  EXPECT_EQ(std::string(out.data(), 40), forty);
  EXPECT_EQ(q.length, 0u);
  ASSERT_NE(q.data(), nullptr);  // the block stays allocated
  EXPECT_EQ(q.data()[0], '\0');
  EXPECT_EQ(q.capacity, capacity);
}

TEST(ByteQueue, ConsumeWithNullDestinationDiscards) {
  byte_queue q;
  byte_queue_append(q, "discard-keep", 12);
  // A null destination drops the front bytes, and the count returned is still the number removed.
  EXPECT_EQ(byte_queue_consume(q, nullptr, 8), 8u);
  EXPECT_EQ(q.length, 4u);
  EXPECT_STREQ(q.data(), "keep");
}

TEST(ByteQueue, ConsumeNothingIsHarmless) {
  byte_queue never_used;
  char out[4] = {'x', 'x', 'x', 'x'};
  // On a queue that never allocated, consume returns 0, writes nothing to out, and data() stays
  // null.
  EXPECT_EQ(byte_queue_consume(never_used, out, 4), 0u);
  EXPECT_EQ(byte_queue_consume(never_used, nullptr, 4), 0u);
  EXPECT_EQ(never_used.data(), nullptr);
  EXPECT_EQ(out[0], 'x');

  byte_queue q;
  byte_queue_append(q, "abc", 3);
  EXPECT_EQ(byte_queue_consume(q, out, 0), 0u);
  EXPECT_STREQ(q.data(), "abc");
}

// Fills a cleared queue up to `length` bytes in a block of `capacity` bytes (the block
// is sized by a first append of capacity - 2048 bytes).
void fill_to(byte_queue& q, std::uint32_t length, std::uint32_t capacity) {
  // Precondition: length must not be below the first append, since rest is unsigned. Example:
  // 3,275,000 in 3,275,500 first appends 3,273,452 bytes, sizing the block to 3,275,500, then
  // 1,548 more, whose need of 3,275,001 causes no growth.
  ASSERT_GE(length, capacity - kByteQueueSlack);
  const std::vector<char> bytes(length, 'q');
  ASSERT_TRUE(byte_queue_append(q, bytes.data(), capacity - kByteQueueSlack));
  ASSERT_EQ(q.capacity, capacity);
  const std::uint32_t rest = length - (capacity - kByteQueueSlack);
  ASSERT_TRUE(byte_queue_append(q, bytes.data(), rest));
  ASSERT_EQ(q.length, length);
}

TEST(ByteQueue, GrowsToTheExactNeedNearTheLimit) {
  byte_queue q;
  fill_to(q, 3'275'000, 3'275'500);
  const std::vector<char> more(1'000, 'm');
  // need = 3,275,000 + 1,000 + 1 = 3,276,001; with the usual slack the block would be 3,278,048,
  // but here it grows to the need alone.
  EXPECT_TRUE(byte_queue_append(q, more.data(), 1'000));
  EXPECT_EQ(q.capacity, 3'276'001u);
  EXPECT_EQ(q.length, 3'276'000u);
  EXPECT_EQ(q.data()[3'275'999], 'm');
  EXPECT_EQ(q.data()[3'276'000], '\0');
}

TEST(ByteQueue, AppendBeyondTheLimitFailsAndChangesNothing) {
  byte_queue q;
  fill_to(q, 3'275'000, 3'275'500);
  const char* block = q.data();
  const std::vector<char> more(1'800, 'm');
  // need = 3,275,000 + 1,800 + 1 = 3,276,801 is refused; capacity, length, pointer and terminator
  // all stay as they were.
  EXPECT_FALSE(byte_queue_append(q, more.data(), 1'800));
  EXPECT_EQ(q.capacity, 3'275'500u);
  EXPECT_EQ(q.length, 3'275'000u);
  EXPECT_EQ(q.data(), block);
  EXPECT_EQ(q.data()[3'274'999], 'q');
  EXPECT_EQ(q.data()[3'275'000], '\0');

  // Once the consumer has made room the same append is taken.
  byte_queue_consume(q, nullptr, 1'000'000);
  // After discarding 1,000,000 bytes the length is 2,275,000, so the need of 2,276,801 is
  // accepted.
  EXPECT_TRUE(byte_queue_append(q, more.data(), 1'800));
  EXPECT_EQ(q.length, 2'276'800u);
}

TEST(ByteQueue, HoldsAtMostOneByteLessThanTheLimit) {
  byte_queue q;
  const std::vector<char> bytes(kByteQueueLimit, 'z');
  // need = kByteQueueLimit + 1, so not even the first block is allocated.
  EXPECT_FALSE(byte_queue_append(q, bytes.data(), kByteQueueLimit));
  EXPECT_EQ(q.data(), nullptr);
  // The need equals the limit exactly, so the block is sized to kByteQueueLimit with no slack.
  EXPECT_TRUE(byte_queue_append(q, bytes.data(), kByteQueueLimit - 1));
  EXPECT_EQ(q.capacity, kByteQueueLimit);
  EXPECT_FALSE(byte_queue_append(q, "z", 1));
  EXPECT_TRUE(byte_queue_append(q, "", 0));  // fits: need equals the capacity
  EXPECT_EQ(q.length, kByteQueueLimit - 1);
}

TEST(ByteQueue, ClearFreesAndEmpties) {
  byte_queue q;
  byte_queue_append(q, "abc", 3);
  byte_queue_clear(q);
  EXPECT_EQ(q.data(), nullptr);
  EXPECT_EQ(q.capacity, 0u);
  EXPECT_EQ(q.length, 0u);
  byte_queue_clear(q);  // clearing an empty queue is harmless
  EXPECT_TRUE(byte_queue_append(q, "de", 2));
  EXPECT_EQ(q.capacity, 2050u);
}

TEST(ByteQueue, TakingFromTheFrontLeavesTheRestInPlace) {
  byte_queue q;
  const std::vector<char> bytes(100'000, 'r');
  byte_queue_append(q, bytes.data(), 100'000);
  // The rest is expected to start 8,191 bytes into the same block after the take.
  const char* const rest = q.data() + 8'191;
  char piece[8'191];
  EXPECT_EQ(byte_queue_consume(q, piece, sizeof piece), sizeof piece);
  EXPECT_EQ(q.data(), rest);  // nothing was moved
  EXPECT_EQ(q.length, 100'000u - 8'191u);
}

// Long runs of appends and partial takes against a plain string as the model:
// the contents, the terminator and the growth rule (a block grows only when
// length + count + 1 exceeds it, to that need plus the slack) must always hold.
TEST(ByteQueue, LongRunsOfAppendsAndPartialTakesKeepEveryByteInOrder) {
  // A fixed seed makes the sequence of appends and takes, and so any failure, repeat on every run.
  std::mt19937 random(20261212);
  byte_queue q;
  std::string model;
  std::uint32_t next_byte = 0;
  for (int step = 0; step < 10'000; ++step) {
    if (random() % 2 == 0) {
      // About one append in sixteen draws up to 19,999 bytes and the others under 300, so both
      // large growth and small steps occur.
      const std::uint32_t count = random() % (random() % 16 == 0 ? 20'000 : 300);
      std::string bytes(count, '\0');
      // Each byte is a running counter times 7 truncated to char, so misordered or duplicated
      // bytes show up as a mismatch with the model.
      for (char& byte : bytes) byte = static_cast<char>(next_byte++ * 7);
      const std::uint32_t capacity = q.capacity;
      const std::uint64_t need = std::uint64_t{q.length} + count + 1;
      ASSERT_TRUE(byte_queue_append(q, bytes.data(), count));
      // A need above the old capacity must grow the block to length + count + kByteQueueSlack;
      // otherwise the capacity must not change.
      ASSERT_EQ(q.capacity, need > capacity ? need - 1 + kByteQueueSlack : capacity);
      model += bytes;
    } else {
      const std::uint32_t count = random() % (random() % 8 == 0 ? 30'000 : 500);
      std::string taken(count, '\0');
      // A take larger than what is held returns only the held count.
      const std::uint32_t expected = std::min<std::uint32_t>(count, model.size());
      ASSERT_EQ(byte_queue_consume(q, taken.data(), count), expected);
      ASSERT_EQ(taken.substr(0, expected), model.substr(0, expected));
      model.erase(0, expected);
    }
    ASSERT_EQ(q.length, model.size());
    if (q.data() != nullptr) {
      ASSERT_EQ(q.data()[q.length], '\0');
      // The terminator must lie inside the allocated block even when data() points past the
      // block's start.
      ASSERT_LE(q.data() + q.length + 1, q.block.get() + q.capacity);
    }
  }
  EXPECT_EQ(contents(q), model);
  EXPECT_LT(q.capacity, 200'000u);  // drained as it goes: the block stays small
}

TEST(ByteQueue, AQueueAtItsLimitStillAcceptsWhatATakeMadeRoomFor) {
  byte_queue q;
  const std::vector<char> bytes(kByteQueueLimit - 1, 'z');
  ASSERT_TRUE(byte_queue_append(q, bytes.data(), kByteQueueLimit - 1));
  for (int round = 0; round < 20; ++round) {
    // At length kByteQueueLimit - 1 a single extra byte makes the need pass the limit.
    ASSERT_FALSE(byte_queue_append(q, "a", 1));
    ASSERT_EQ(byte_queue_consume(q, nullptr, 100), 100u);
    // Once 100 bytes are discarded, 100 new ones fit again without the capacity passing the limit.
    ASSERT_TRUE(byte_queue_append(q, bytes.data(), 100));
    ASSERT_EQ(q.capacity, kByteQueueLimit);
    ASSERT_EQ(q.length, kByteQueueLimit - 1);
    ASSERT_EQ(q.data()[q.length], '\0');
  }
}

}  // namespace
