// The live intake driven end to end: the real binary reads a pseudo-terminal
// standing in for the receiver, and the test listens as an SBS-1 client and as
// the UDP relay destination on 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "support/feeder_run.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
constexpr milliseconds kWait{5000};
// How long a process that lost its receiver may take to end: far more than it needs,
// so that a sanitized build on a busy machine is never taken for one that runs on.
constexpr milliseconds kExitWait{20000};

// Identification of KLM1023, an all-call reply, and an airborne position pair
// (even then odd: the odd frame, the later one, gives the position).
const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;";
const std::string kAllCall = "@0000182135285D3981E46DC8E0;";
const std::string kPositionEven = "*8D40621D58C382D690C8AC2863A7;";
const std::string kPositionOdd = "*8D40621D58C386435CC412692AD6;";

const std::string kIdentificationSbs =
    "MSG,1,111,11111,4840D6,111111,<ts>,<ts>,KLM1023 ,,,,,,,,0,0,0,0\n";
const std::string kAllCallSbs = "MSG,3,111,11111,3981E4,111111,<ts>,<ts>,,,,,,,,,0,0,0,0\n";
const std::string kPositionSbs =
    "MSG,3,111,11111,40621D,111111,<ts>,<ts>,,38000,,,52.26578,3.93891,,,0,0,0,0\n";

// SBS-1 fields 7 to 10 (date and time, twice) follow the clock; each date and time
// pair becomes "<ts>" so that the rest of every line can be compared exactly.
std::string without_times(const std::string& sbs) {
  constexpr std::size_t kFirstTimeField = 6;
  constexpr std::size_t kTimeFields = 4;
  std::string result;
  std::istringstream lines(sbs);
  for (std::string text; std::getline(lines, text);) {
    std::vector<std::string> fields;
    std::istringstream split(text);
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    if (!text.empty() && text.back() == ',') fields.emplace_back();
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i == kFirstTimeField) line += "<ts>,<ts>,";
      if (i >= kFirstTimeField && i < kFirstTimeField + kTimeFields) continue;
      line += fields[i] + (i + 1 < fields.size() ? "," : "");
    }
    result += line + "\n";
  }
  return result;
}

// Bytes of an SBS-1 line on the wire: each "<ts>" stands for "YYYY/MM/DD,hh:mm:ss.000".
std::size_t sbs_line_bytes(const std::string& line_without_times) {
  constexpr std::size_t kTimeText = 23;
  constexpr std::size_t kPlaceholder = 4;
  return line_without_times.size() + 2 * (kTimeText - kPlaceholder);
}

class intake_end_to_end : public testing::Test {
 protected:
  void write_config(int sbs_port) {
    dir.write_file("beast.cfg",
                   "log_level = 3\n"
                   "log_name = beast.log\n"
                   "tarvo_name =\ntarvo_login =\ntarvo_password =\n"
                   "quv_udp_ip = 127.0.0.1\n"
                   "quv_udp_port = " + std::to_string(relay.port()) + "\n"
                   "sbs_out = yes\n"
                   "sbs_port = " + std::to_string(sbs_port) + "\n"
                   "home_lat = 52.3000\nhome_lon = 4.7600\n"
                   "baudrate = 3000000\n");
  }

  // Starts the binary on the terminal; true once it has started its reader.
  bool start() {
    write_config(sbs_port);
    program.emplace(support::start_beastfeed({line.slave_path()}, dir.path()));
    return log_shows("Process started.");
  }

  // A client that the server has accepted (it receives text from then on).
  std::unique_ptr<support::tcp_client> connect_client() {
    const std::size_t accepted = count_in_log("Incoming connection: 127.0.0.1");
    auto client = std::make_unique<support::tcp_client>(sbs_port, kWait);
    EXPECT_TRUE(client->connected());
    EXPECT_TRUE(support::wait_until(
        [&] { return count_in_log("Incoming connection: 127.0.0.1") > accepted; }, kWait));
    return client;
  }

  std::size_t count_in_log(const std::string& text) const {
    const std::string log = dir.read_file("beast.log");
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  bool log_shows(const std::string& text) const {
    return support::wait_until([&] { return count_in_log(text) > 0; }, kWait);
  }

  support::temp_dir dir;
  support::pseudo_terminal line;
  support::udp_receiver relay;
  int sbs_port = support::free_tcp_port();
  std::optional<support::child_process> program;
};

TEST_F(intake_end_to_end, frames_from_the_receiver_reach_the_clients_and_the_relay) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  auto first = connect_client();
  auto second = connect_client();

  // Line noise and line ends around the frames, as a receiver may deliver them.
  ASSERT_TRUE(line.write("\r\n" + kIdentification + "\r\n*12*" + kAllCall + "\r\n" +
                         kPositionEven + "\r\n" + kPositionOdd + "\r\n"));
  const std::string expected_sbs = kIdentificationSbs + kAllCallSbs + kPositionSbs;
  for (auto* client : {first.get(), second.get()}) {
    const std::string got = client->read_until("3.93891,", kWait);
    EXPECT_EQ(without_times(got), expected_sbs);
  }
  // The first position of the pair has no partner yet and is not relayed.
  const std::string expected_relay = "AV" + kIdentification + "\nAV" + kAllCall + "\nAV" +
                                     kPositionOdd + "\n";
  EXPECT_EQ(relay.receive_bytes(expected_relay.size(), kWait), expected_relay);
  EXPECT_TRUE(program->running());
}

TEST_F(intake_end_to_end, a_client_that_closes_is_dropped_and_the_other_keeps_receiving) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  auto leaving = connect_client();
  auto staying = connect_client();
  leaving->close();
  ASSERT_TRUE(log_shows("Connection terminated: 127.0.0.1"));

  ASSERT_TRUE(line.write(kIdentification + "\n" + kIdentification + "\n"));
  EXPECT_EQ(without_times(staying->read_bytes(2 * kIdentificationSbs.size() - 6, kWait)),
            kIdentificationSbs + kIdentificationSbs);
}

TEST_F(intake_end_to_end, a_client_that_stops_reading_is_dropped_and_the_other_keeps_receiving) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  constexpr int kSmallBuffer = 4096;
  auto stalled = std::make_unique<support::tcp_client>(sbs_port, kWait, kSmallBuffer);
  ASSERT_TRUE(support::wait_until(
      [&] { return count_in_log("Incoming connection: 127.0.0.1") == 1; }, kWait));
  auto reading = connect_client();

  // Bursts of all-call replies until the stalled client's buffers are full.
  constexpr int kBurstLines = 1000;
  constexpr int kMaxBursts = 100;
  std::string burst;
  for (int i = 0; i < kBurstLines; ++i) burst += kAllCall + "\n";
  std::string received;
  int bursts = 0;
  while (bursts < kMaxBursts && count_in_log("Connection terminated") == 0) {
    ASSERT_TRUE(line.write(burst));
    ++bursts;
    received += reading->read_bytes(kBurstLines * sbs_line_bytes(kAllCallSbs), kWait);
  }
  ASSERT_EQ(count_in_log("Connection terminated: 127.0.0.1"), 1u);

  ASSERT_TRUE(line.write(kIdentification + "\n"));
  received += reading->read_until("KLM1023", kWait);
  std::string expected;
  for (int i = 0; i < bursts * kBurstLines; ++i) expected += kAllCallSbs;
  expected += kIdentificationSbs;
  EXPECT_TRUE(without_times(received) == expected) << "the reading client missed lines";
}

TEST_F(intake_end_to_end, a_busy_receiver_loses_no_line) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  // 2,000 all-call replies (56 KB) at once: more than one old-style pass could take.
  constexpr int kLines = 2000;
  std::string burst;
  for (int i = 0; i < kLines; ++i) burst += kAllCall + "\n";
  ASSERT_TRUE(line.write(burst));
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += "AV" + kAllCall + "\n";
  EXPECT_EQ(relay.receive_bytes(expected.size(), kWait), expected);
}

TEST_F(intake_end_to_end, the_receiver_vanishing_ends_the_process) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  line.close_master();
  const auto status = program->wait_for_exit(kExitWait);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(program->err(), "serial, read: Input/output error\n");
}

TEST_F(intake_end_to_end, an_sbs_port_in_use_ends_the_process) {
  support::tcp_port_holder holder;
  sbs_port = holder.port();
  write_config(sbs_port);
  const auto result = support::run_beastfeed({line.slave_path()}, dir.path());
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1);
  // The port, the reason and the key to change follow the message scripts know.
  const std::string reason = "SBS-1 port " + std::to_string(sbs_port) +
                             ": Address already in use: set another sbs_port in beast.cfg";
  const std::string log = dir.read_file("beast.log");
  EXPECT_NE(log.find(" 2 Unable bind SBS socket\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" 2 " + reason + "\n"), std::string::npos) << log;
  EXPECT_EQ(result.err, "ERROR: Unable bind SBS socket\nERROR: " + reason + "\n");
}

// However early the receiver goes, before or after the binary opened it, the
// process ends with status 1 instead of running on without input.
TEST(intake_vanishing, a_receiver_gone_at_any_moment_of_start_up_ends_the_process) {
  for (const milliseconds delay : {0ms, 2ms, 10ms, 30ms, 100ms, 300ms}) {
    support::feeder_run run;
    support::pseudo_terminal line;
    run.program.emplace(support::start_beastfeed({line.slave_path()}, run.dir.path()));
    std::this_thread::sleep_for(delay);
    line.close_master();
    const auto status = run.program->wait_for_exit(kExitWait);
    ASSERT_TRUE(status.has_value())
        << "still running after the receiver went at " << delay.count() << " ms";
    EXPECT_EQ(*status, 1) << delay.count() << " ms";
  }
}

}  // namespace
