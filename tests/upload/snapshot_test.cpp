// The snapshot as the collection server receives it: the lines, which records
// appear in which cycle, and how a busy sky is cut into uploads.

#include "upload/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_queue.h"
#include "base/clock.h"
#include "base/log.h"
#include "tracking/aircraft_table.h"
#include "support/bzip2_text.h"
#include "support/http_server.h"
#include "support/log_file.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "upload/base64.h"
#include "upload/snapshot_compress.h"
#include "upload/snapshot_lines.h"
#include "upload/upload_client.h"

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------- line format

struct line_case {
  // Tests how aircraft records become snapshot text and uploads. format_snapshot_line turns one
  // record into a comma-separated line ending in "$\n". snapshot_cycle collects the records
  // updated since the previous cycle, newest first, and logs their text at debug level. When the
  // identity has credentials, it also compresses the text into bzip2 bodies within
  // kSnapshotBodyLimit and uploads each on its own thread to a local test server. The cycle
  // fixture logs to a file in a temporary directory and pins the clock. Its teardown waits for
  // upload threads before resetting the target and the log, because those threads read both.
  const char* name;
  std::uint32_t icao;
  const char* callsign;
  std::int32_t squawk;
  float lat, lon;
  std::int32_t altitude;
  double track, speed;
  const char* line;
};

// Lets test output name a failing case instead of printing its bytes.
void PrintTo(const line_case& c, std::ostream* out) { *out << c.name; }

// Squawks 1 through 9998 are printed; 0, 9999 and negative values leave the field empty. Floats
// print with six decimals (52.3f becomes 52.299999), and track and speed print with one decimal
// (271.26 becomes 271.3). A position with a zero longitude leaves the longitude field empty.
const line_case kLineCases[] = {
    {"CallsignAndAltitudeOnly", 0x4840D6, "KLM1023", 0, 0, 0, 35000, 0, 0,
     "4840D6,KLM1023,,,,35000,0.0,0.0,$\n"},
    {"Emergency", 0x4840D6, "", 7700, 0, 0, 0, 0, 0, "4840D6,,7700,,,0,0.0,0.0,$\n"},
    {"SquawkZeroIsEmpty", 0x4840D6, "", 0, 0, 0, 0, 0, 0, "4840D6,,,,,0,0.0,0.0,$\n"},
    {"Squawk9999IsEmpty", 0x4840D6, "", 9999, 0, 0, 0, 0, 0, "4840D6,,,,,0,0.0,0.0,$\n"},
    {"NegativeSquawkIsEmpty", 0x4840D6, "", -1200, 0, 0, 0, 0, 0, "4840D6,,,,,0,0.0,0.0,$\n"},
    {"LowestSquawk", 0x4840D6, "", 1, 0, 0, 0, 0, 0, "4840D6,,1,,,0,0.0,0.0,$\n"},
    {"HighestSquawk", 0x4840D6, "", 9998, 0, 0, 0, 0, 0, "4840D6,,9998,,,0,0.0,0.0,$\n"},
    {"LeadingZeros", 0x000ABC, "", 0, 0, 0, 0, 0, 0, "000ABC,,,,,0,0.0,0.0,$\n"},
    {"HighestAddress", 0xFFFFFF, "", 0, 0, 0, 0, 0, 0, "FFFFFF,,,,,0,0.0,0.0,$\n"},
    {"PositionFromSinglePrecision", 0x4840D6, "", 0, 52.3f, 4.9f, 0, 0, 0,
     "4840D6,,,52.299999,4.900000,0,0.0,0.0,$\n"},
    {"WesternSouthernPosition", 0x4840D6, "", 0, -33.5f, -70.25f, 0, 0, 0,
     "4840D6,,,-33.500000,-70.250000,0,0.0,0.0,$\n"},
    {"LatitudeWithoutLongitude", 0x4840D6, "", 0, 51.5f, 0, 0, 0, 0,
     "4840D6,,,51.500000,,0,0.0,0.0,$\n"},
    {"TrackAndSpeedOneDecimal", 0x3C6586, "DLH4AB", 1000, 0, 0, 2500, 271.26, 455.04,
     "3C6586,DLH4AB,1000,,,2500,271.3,455.0,$\n"},
    {"NegativeAltitude", 0x4840D6, "", 0, 0, 0, -1000, 0, 0, "4840D6,,,,,-1000,0.0,0.0,$\n"},
    {"EveryField", 0x40621D, "BAW12", 2200, 51.470001f, -0.454300f, 36000, 89.9, 480.0,
     "40621D,BAW12,2200,51.470001,-0.454300,36000,89.9,480.0,$\n"},
};

class SnapshotLine : public ::testing::TestWithParam<line_case> {};

TEST_P(SnapshotLine, Formats) {
  const line_case& c = GetParam();
  // The case's 0 stands for a value the aircraft has not told.
  aircraft_state record;
  record.icao = c.icao;
  // snprintf truncates a callsign to the record's array and always terminates it.
  std::snprintf(record.callsign.data(), record.callsign.size(), "%s", c.callsign);
  if (c.squawk != 0) record.squawk = c.squawk;
  // The position is set if either coordinate is nonzero, so a latitude with a zero longitude still
  // counts as a position.
  if (c.lat != 0 || c.lon != 0) record.position = timed_position{{c.lat, c.lon}, 1};
  if (c.altitude != 0) record.altitude = c.altitude;
  if (c.track != 0) record.track = c.track;
  if (c.speed != 0) record.speed = c.speed;
  char line[kSnapshotLineSize];

  // The return value is the length of the line without its terminator.
  EXPECT_EQ(format_snapshot_line(record, line), std::string(c.line).size());
  EXPECT_STREQ(line, c.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapshotLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the cycle

class SnapshotCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(log_open(log_path().c_str()));
    log_set_level(log_level::debug);
    // Pins the clock so every run sees the same time.
    clock_pin(1'700'000'000);
  }
  void TearDown() override {
    // Uploads still running would outlive the state they read.
    EXPECT_TRUE(support::wait_until([] { return upload_threads_active() == 0; }, 10s));
    upload_target_reset();
    clock_release();
    log_reset();
  }

  std::string log_path() const { return dir_.file("beast.log"); }

  // The station and credentials of the uploads; none of either without them.
  upload_identity identity_;
  byte_queue queue_;  // the cycle's lines, fresh for every test

  // Sets both the identity and the target. The credentials are the base64 of "user:pass".
  void with_credentials(std::uint16_t port) {
    const std::optional<std::string> credentials = make_auth_text("user", "pass");
    ASSERT_TRUE(credentials);
    identity_ = {"TEST01", *credentials};
    upload_target target;
    target.host = "127.0.0.1";
    target.port = port;
    upload_target_set_for_tests(target);
  }

  // An update with a callsign (none when it is empty) and an altitude.
  void update(std::uint32_t icao, const char* callsign, std::int32_t altitude) {
    // A record must be touched before it is updated.
    table.touch(icao);
    char text[9];
    std::snprintf(text, sizeof text, "%s", callsign);
    // An empty callsign is passed as nullptr, which leaves the stored callsign as it was; the
    // third cycle of RecordAppearsOncePerUpdate shows this.
    table.update(icao, {.callsign = text[0] != '\0' ? text : nullptr, .altitude = altitude});
  }

  // The snapshot texts logged so far (each cycle logs one, maybe empty), leaving
  // out the upload threads' own messages of the same level.
  std::vector<std::string> logged_snapshots() const {
    // These debug messages come from upload threads, not from cycles, so they are left out.
    const std::set<std::string> upload_messages = {"thread started", "thread finished",
                                                   "TARVO data accepted"};
    std::vector<std::string> texts;
    for (const support::log_entry& entry : support::log_entries(log_path())) {
      if (entry.level == log_level_number(log_level::debug) &&
          upload_messages.count(entry.text) == 0) {
        texts.push_back(entry.text);
      }
    }
    return texts;
  }

  // Waits for the uploads of the cycles so far and returns the decompressed bodies.
  std::vector<std::string> uploaded_texts(support::http_server& server) {
    // Every request the server has received so far is returned, including those of earlier cycles.
    EXPECT_TRUE(support::wait_until([] { return upload_threads_active() == 0; }, 10s));
    std::vector<std::string> texts;
    for (const auto& request : server.requests()) {
      // Each body must stay within the limit and match its Content-Length header.
      EXPECT_LE(request.body().size(), kSnapshotBodyLimit);
      EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body().size()));
      // A body that does not decompress becomes "<not bzip2>", so the comparison fails with a
      // readable value.
      texts.push_back(support::bunzip2(request.body()).value_or("<not bzip2>"));
    }
    return texts;
  }

  support::temp_dir dir_;
  aircraft_table table;
};

TEST_F(SnapshotCycle, UpdatedRecordsAppearNewestFirst) {
  update(0x4840D6, "KLM1023", 35000);
  update(0x000ABC, "", 1200);
  // A record that is only touched and never updated does not appear in the snapshot.
  table.touch(0x3C6586);  // heard, never updated

  snapshot_cycle(table, queue_, identity_);

  EXPECT_EQ(logged_snapshots(), std::vector<std::string>{"000ABC,,,,,1200,0.0,0.0,$\n"
                                                         "4840D6,KLM1023,,,,35000,0.0,0.0,$\n"});
  // The cycle leaves the queue empty.
  EXPECT_EQ(queue_.length, 0u);
}

TEST_F(SnapshotCycle, RecordAppearsOncePerUpdate) {
  update(0x4840D6, "KLM1023", 35000);
  snapshot_cycle(table, queue_, identity_);
  // With no update in between, this cycle logs an empty text.
  snapshot_cycle(table, queue_, identity_);
  update(0x4840D6, "", 36000);
  snapshot_cycle(table, queue_, identity_);

  EXPECT_EQ(logged_snapshots(),
            (std::vector<std::string>{"4840D6,KLM1023,,,,35000,0.0,0.0,$\n", "",
                                      "4840D6,KLM1023,,,,36000,0.0,0.0,$\n"}));
}

// An empty identity means the text is logged but no thread starts and no request is made; the
// server is given 300 ms to show that nothing arrives.
TEST_F(SnapshotCycle, WithoutCredentialsNothingIsSent) {
  support::http_server server(support::reply_with("HTTP/1.1 200 OK", "OK"));
  upload_target target;
  target.host = "127.0.0.1";
  target.port = server.port();
  upload_target_set_for_tests(target);
  update(0x4840D6, "KLM1023", 35000);

  snapshot_cycle(table, queue_, identity_);

  EXPECT_EQ(logged_snapshots().size(), 1u);
  EXPECT_EQ(upload_threads_active(), 0);
  EXPECT_TRUE(server.wait_for_requests(1, 300ms).empty());
  EXPECT_EQ(queue_.length, 0u);
}

TEST_F(SnapshotCycle, SmallSnapshotIsOneUpload) {
  support::http_server server(support::reply_with("HTTP/1.1 200 OK", "OK"));
  with_credentials(server.port());
  update(0x4840D6, "KLM1023", 35000);
  update(0x3C6586, "DLH4AB", 2500);

  snapshot_cycle(table, queue_, identity_);

  const std::string text =
      "3C6586,DLH4AB,,,,2500,0.0,0.0,$\n4840D6,KLM1023,,,,35000,0.0,0.0,$\n";
  EXPECT_EQ(uploaded_texts(server), std::vector<std::string>{text});
  // Exactly the one-shot compression of the whole text.
  EXPECT_EQ(server.requests().at(0).body(),
            [&] {
              const auto body = compress_snapshot_text(text).value();
              return std::string(body.begin(), body.end());
            }());
}

TEST_F(SnapshotCycle, EmptySnapshotIsStillLoggedAndSent) {
  support::http_server server(support::reply_with("HTTP/1.1 200 OK", "OK"));
  with_credentials(server.port());

  snapshot_cycle(table, queue_, identity_);

  // Even an empty cycle is logged and uploaded.
  EXPECT_EQ(logged_snapshots(), std::vector<std::string>{""});
  EXPECT_EQ(uploaded_texts(server), std::vector<std::string>{""});
}

// A varied line for aircraft number i, as a busy sky would give.
void update_varied(aircraft_table& table, int i) {
  // For i from 0 to 299, i * 7919 stays below 2.4 million, so every address is distinct and within
  // 24 bits.
  const std::uint32_t icao = 0x400000u + static_cast<std::uint32_t>(i) * 7919u;
  table.touch(icao);
  char callsign[9];
  // Three letters and four digits make seven characters, which fit the nine-byte buffer with its
  // terminator.
  std::snprintf(callsign, sizeof callsign, "%c%c%c%04d", 'A' + i % 26, 'A' + (i * 7) % 26,
                'A' + (i * 13) % 26, (i * 37) % 10000);
  table.update(icao, {.callsign = callsign, .lat = 45.0f + static_cast<float>(i % 97) * 0.0731f, .lon = 2.0f + static_cast<float>(i % 89) * 0.0913f, .squawk = 1000 + (i * 53) % 6777, .altitude = 1000 + (i * 211) % 40000, .track = 0.5 + (i * 17) % 360, .speed = 120.0 + (i * 29) % 400});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(SnapshotCycle, BusySkyIsSplitIntoUploadsHoldingEachLineOnce) {
  support::http_server server(support::reply_with("HTTP/1.1 200 OK", "OK"));
  with_credentials(server.port());
  constexpr int kAircraft = 300;
  for (int i = 0; i < kAircraft; ++i) update_varied(table, i);

  snapshot_cycle(table, queue_, identity_);
  const std::vector<std::string> texts = uploaded_texts(server);

  // 300 varied lines do not fit one body, so the cycle must split them.
  ASSERT_GT(texts.size(), 1u);
  std::vector<std::string> uploaded;
  for (const std::string& text : texts) {
    ASSERT_FALSE(text.empty());
    // Each part ends at a line end, so no line is split across two uploads.
    EXPECT_EQ(text.back(), '\n');  // parts are cut at line ends
    for (const std::string& line : lines_of(text)) uploaded.push_back(line);
  }
  std::vector<std::string> expected;
  for (const aircraft_state& r : table.records()) {
    char line[kSnapshotLineSize];
    format_snapshot_line(r, line);
    // strlen(line) - 1 drops the trailing newline, to match what lines_of returns.
    expected.push_back(std::string(line, std::strlen(line) - 1));
  }
  // Sorting both lists compares contents without depending on the order of parts or threads.
  std::sort(uploaded.begin(), uploaded.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(uploaded, expected);
  EXPECT_EQ(queue_.length, 0u);

  // Nothing is carried over: the next cycle sends only its own (empty) text.
  snapshot_cycle(table, queue_, identity_);
  // The server's list still holds the earlier requests, so exactly one more means the cycle sent a
  // single body.
  EXPECT_EQ(uploaded_texts(server).size(), texts.size() + 1);
  EXPECT_EQ(uploaded_texts(server).back(), "");
}

// ---------------------------------------------------------------- compression

TEST(SnapshotCompress, PartsFitAndRebuildTheText) {
  std::string text;
  // 2000 varied lines make enough text to need more than two parts.
  for (int i = 0; i < 2000; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "%06X,C%07d,%d,%1.6f,,%d,0.0,%1.1f,$\n", 0x100000 + i * 4099,
                  i * 7919 % 9999999, 1 + i * 31 % 9998, 40.0 + i * 0.00731, i * 977 % 45000,
                  100.0 + i * 0.7);
    text += line;
  }

  const auto parts = compress_snapshot_parts(text);

  ASSERT_GT(parts.size(), 2u);
  std::string rebuilt;
  for (const auto& part : parts) {
    EXPECT_LE(part.size(), kSnapshotBodyLimit);
    // Each part decompresses on its own, and the pieces concatenated in order rebuild the text.
    const auto piece = support::bunzip2(std::string(part.begin(), part.end()));
    ASSERT_TRUE(piece.has_value());
    ASSERT_FALSE(piece->empty());
    EXPECT_EQ(piece->back(), '\n');
    rebuilt += *piece;
  }
  EXPECT_EQ(rebuilt, text);
}

TEST(SnapshotCompress, TextThatFitsIsOneOneShotBody) {
  const std::string text = "4840D6,KLM1023,,,,35000,0.0,0.0,$\n";
  const auto parts = compress_snapshot_parts(text);
  ASSERT_EQ(parts.size(), 1u);
  // When the text fits, the parts are exactly the one-shot body.
  EXPECT_EQ(parts[0], compress_snapshot_text(text).value());
  EXPECT_EQ(support::bunzip2(std::string(parts[0].begin(), parts[0].end())), text);
}

TEST(SnapshotCompress, EmptyTextIsOneBody) {
  const auto parts = compress_snapshot_parts("");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(support::bunzip2(std::string(parts[0].begin(), parts[0].end())), "");
}

TEST(SnapshotCompress, OverflowIsReportedNotTruncated) {
  std::mt19937 noise(7);
  std::string noisy;
  // A fixed seed makes the noise the same on every run; random bytes barely compress.
  for (int i = 0; i < 4000; ++i) noisy += static_cast<char>(noise() & 0xFF);
  // The default limit refuses the body instead of cutting it short.
  EXPECT_FALSE(compress_snapshot_text(noisy).has_value());
  // With the second argument set to 8192, the same text fits.
  EXPECT_TRUE(compress_snapshot_text(noisy, 8192).has_value());
}

}  // namespace
