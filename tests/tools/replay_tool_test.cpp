// The replay tool as a reader of its pseudo-terminal or a client of its TCP port
// sees it: the recording's bytes exactly, as text or binary records, at no more
// than the chosen pace, again and again when looping, and a clean end.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "beast_records.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{10'000};
constexpr double kStampHz = 12e6;

// Three frames half a second apart, with noise and a line that is no frame.
std::string stamped(double seconds, const std::string& frame) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%012llX", static_cast<unsigned long long>(0x10000000 + seconds * kStampHz));
  return "@" + std::string(stamp) + frame + ";\n";
}
const std::string kRecording = stamped(0.0, "8D4840D6202CC371C32CE0576098") + "\x81\x92*12;\n" +
                               stamped(0.5, "5D3981E46DC8E0") + stamped(1.0, "8D40621D58C382D690C8AC2863A7");
constexpr double kRecordedSeconds = 1.0;

class replay_tool : public testing::Test {
 protected:
  void SetUp() override { dir.write_file("rec.avr", kRecording); }

  // Starts the tool; the last word of its first output line says where it writes.
  std::string start(std::vector<std::string> args) {
    args.push_back(dir.file("rec.avr"));
    tool.emplace(BEASTFEED_REPLAY_BINARY, args, dir.path());
    std::string where;
    support::wait_until([&] { return tool->out().find('\n') != std::string::npos; }, kWait);
    const std::string first = tool->out().substr(0, tool->out().find('\n'));
    return first.substr(first.rfind(' ') + 1);
  }

  support::temp_dir dir;
  std::optional<support::child_process> tool;
};

// Reads from fd until `bytes` bytes arrived or the wait ends.
std::string read_from(int fd, std::size_t bytes) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (text.size() < bytes && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

int port_of(const std::string& address) { return std::stoi(address.substr(address.rfind(':') + 1)); }

TEST_F(replay_tool, writes_the_recording_into_its_terminal_and_ends_when_the_reader_leaves) {
  const std::string device = start({"--speed", "0"});
  ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << tool->out();
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_from(fd, kRecording.size()), kRecording);
  ::close(fd);
  EXPECT_EQ(tool->wait_for_exit(kWait), 0);
}

TEST_F(replay_tool, writes_binary_records_on_request) {
  const std::string device = start({"--speed", "0", "--binary"});
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string expected = records_from_avr_text(kRecording);
  EXPECT_EQ(read_from(fd, expected.size()), expected);
  ::close(fd);
}

TEST_F(replay_tool, gives_every_tcp_client_the_recording_from_its_start) {
  const std::string address = start({"--speed", "0", "--tcp", "127.0.0.1:0"});
  ASSERT_EQ(address.rfind("tcp:127.0.0.1:", 0), 0u) << tool->out();
  for (int client = 0; client < 2; ++client) {
    support::tcp_client feed(port_of(address), kWait);
    ASSERT_TRUE(feed.connected());
    EXPECT_EQ(feed.read_bytes(kRecording.size(), kWait), kRecording);
    EXPECT_TRUE(feed.wait_closed(kWait)) << "the feed ends with the recording";
  }
  ASSERT_EQ(::kill(tool->pid(), SIGTERM), 0);
  EXPECT_EQ(tool->wait_for_exit(kWait), 0);
}

TEST_F(replay_tool, loops_at_no_more_than_the_chosen_pace) {
  constexpr double kSpeed = 4.0;
  const std::string address = start({"--speed", "4", "--loop", "--tcp", "127.0.0.1:0"});
  support::tcp_client feed(port_of(address), kWait);
  ASSERT_TRUE(feed.connected());
  const auto begin = std::chrono::steady_clock::now();
  // Each lap follows the last at once; a read may run into the next one.
  const std::string laps = feed.read_bytes(2 * kRecording.size(), kWait);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
  EXPECT_EQ(laps.substr(0, 2 * kRecording.size()), kRecording + kRecording);
  EXPECT_GE(took.count(), 0.9 * 2 * kRecordedSeconds / kSpeed);
}

TEST_F(replay_tool, feeds_the_feeder_as_a_network_feed_of_binary_records) {
  const std::string address = start({"--speed", "0", "--binary", "--tcp", "127.0.0.1:0"});
  const int sbs_port = support::free_tcp_port();
  dir.write_file("beast.cfg", "log_level = 3\nlog_name = beast.log\ntarvo_name =\ntarvo_login =\ntarvo_password =\n"
                              "sbs_out = yes\nsbs_port = " + std::to_string(sbs_port) +
                                  "\nhome_lat = 52.3000\nhome_lon = 4.7600\nbaudrate = 115200\n");
  support::child_process feeder = support::start_beastfeed({address}, dir.path());
  support::tcp_client client(sbs_port, kWait);
  ASSERT_TRUE(client.connected());
  // The feed closes after each pass and the feeder connects again: the callsign comes
  // again with every pass, so the client sees it even if it connected late.
  EXPECT_NE(client.read_until("KLM1023", kWait).find(",4840D6,"), std::string::npos)
      << support::read_whole_file(dir.file("beast.log"));
}

TEST_F(replay_tool, refuses_an_unknown_option_with_its_usage) {
  const support::process_result result =
      support::run_process(BEASTFEED_REPLAY_BINARY, {"--fast", dir.file("rec.avr")}, dir.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("usage: beastfeed-replay", 0), 0u) << result.err;
}

}  // namespace
