#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/process_control.h"
#include "app/reader_loop.h"
#include "base/byte_queue.h"
#include "base/clock.h"
#include "base/settings.h"
#include "base/log.h"
#include "base/unique_fd.h"
#include "intake/intake_source.h"
#include "intake/line_cutter.h"
#include "publish/publish.h"
#include "tracking/aircraft_tracker.h"
#include "support/loopback.h"
#include "support/pty.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{2000};

const std::string kLongLine = "*8D4840D6202CC371C32CE0576098;";  // 30 bytes

// The pass under test, fed from a pipe that stands in for the serial device.
class reader_pass_test : public testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    device_out.reset(ends[0]);
    device_in.reset(ends[1]);
    line_fd = device_out.get();
  }
  void TearDown() override {
    state.reset();  // the relay sender and the SBS-1 server close with it
  }

  // A serial source reading line_fd (through a descriptor of its own).
  std::unique_ptr<intake_source> serial_source() const {
    return make_serial_source(unique_fd(line_fd >= 0 ? ::dup(line_fd) : -1));
  }

  // Counts frames by kind, and unknown lines, instead of decoding them.
  struct counting_consumer final : frame_consumer {
    explicit counting_consumer(reader_pass_test& test) : test(test) {}
    bool take_frame(mode_s_frame& frame) override {
      ++(frame.is_long() ? test.long_lines : test.short_lines);
      return false;
    }
    void take_unknown_line(std::string_view) override { ++test.unknown_lines; }
    reader_pass_test& test;
  };

  // Sets up the pass with frames counted instead of decoded.
  void start() {
    ASSERT_TRUE(reader_setup(*state, settings, serial_source()));
    state->consumer = std::make_unique<counting_consumer>(*this);
  }
  void feed(const std::string& bytes) {
    ASSERT_EQ(::write(device_in.get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  unique_fd device_out, device_in;
  feeder_settings settings;  // relay and SBS-1 server off unless a test turns them on
  // What the reader works with, fresh for every test.
  aircraft_tracker tracker;
  byte_queue intake;
  publish_outputs outputs;
  std::unique_ptr<reader_state> state = std::make_unique<reader_state>(tracker, intake, outputs);
  int line_fd = -1;  // the serial device the reader reads
  int short_lines = 0, long_lines = 0, unknown_lines = 0;
};

TEST_F(reader_pass_test, relay_datagrams_hold_whole_lines_of_at_most_8191_bytes) {
  support::udp_receiver receiver;
  settings.relay_address = "127.0.0.1";
  settings.relay_port = static_cast<std::uint16_t>(receiver.port());
  start();
  // 10,000 bytes of lines of two lengths, so that no datagram size is a multiple of one.
  const std::string lines[] = {"AV@0123456789AB8D4840D6202CC371C32CE0576098;\n",
                               "AV*5D4840D6D2E2F3;\n"};
  std::string relay;
  for (std::size_t i = 0; relay.size() < 10'000; ++i) relay += lines[i % 3 == 2];
  byte_queue_append(outputs.relay, relay.data(), static_cast<std::uint32_t>(relay.size()));

  reader_pass(*state);
  std::string received;
  std::vector<std::size_t> sizes;
  while (const auto datagram = receiver.receive(milliseconds(200))) {
    EXPECT_LE(datagram->size(), 8191u);
    EXPECT_EQ(datagram->back(), '\n');
    sizes.push_back(datagram->size());
    received += *datagram;
  }
  EXPECT_EQ(sizes.size(), 2u);
  EXPECT_GT(sizes.front(), 8191u - lines[0].size());
  EXPECT_EQ(received, relay);
  EXPECT_EQ(outputs.relay.length, 0u);
}

TEST_F(reader_pass_test, without_relay_address_the_relay_queue_is_emptied) {
  start();
  byte_queue_append(outputs.relay, "AV*5D4840D6D2E2F3;\n", 19);
  reader_pass(*state);
  EXPECT_EQ(outputs.relay.length, 0u);
  EXPECT_FALSE(state->relay.has_value());
}

TEST_F(reader_pass_test, reads_everything_waiting_up_to_64_KiB_a_pass) {
  ASSERT_GT(::fcntl(device_in.get(), F_SETPIPE_SZ, 256 * 1024), 0);
  start();
  constexpr int kLines = 3000;  // 90,000 bytes
  std::string stream;
  for (int i = 0; i < kLines; ++i) stream += kLongLine;
  feed(stream);

  reader_pass(*state);
  // 65,536 bytes hold 2,184 whole lines and the start of the next.
  EXPECT_EQ(long_lines, 2184);
  reader_pass(*state);
  EXPECT_EQ(long_lines, kLines);
  EXPECT_EQ(short_lines + unknown_lines, 0);
}

TEST_F(reader_pass_test, a_pass_that_reached_its_limit_is_followed_by_the_next_at_once) {
  ASSERT_GT(::fcntl(device_in.get(), F_SETPIPE_SZ, 256 * 1024), 0);
  start();
  std::string stream;
  for (int i = 0; i < 3000; ++i) stream += kLongLine;  // 90,000 bytes
  feed(stream);
  reader_pass(*state);
  ASSERT_EQ(long_lines, 2184);

  const auto before = std::chrono::steady_clock::now();
  reader_pause(*state);
  EXPECT_LT(std::chrono::steady_clock::now() - before, kPassPause);
  reader_pass(*state);
  EXPECT_EQ(long_lines, 3000);
  // The pass that emptied the device stopped short of the limit: a pause follows.
  const auto second = std::chrono::steady_clock::now();
  reader_pause(*state);
  EXPECT_GE(std::chrono::steady_clock::now() - second, kPassPause);
}

TEST_F(reader_pass_test, the_pause_empties_the_device_and_the_next_pass_cuts_within_one_limit) {
  ASSERT_GT(::fcntl(device_in.get(), F_SETPIPE_SZ, 256 * 1024), 0);
  start();
  // A busy line: the pass before the pause read kSlicedPassBytes.
  feed(std::string(kSlicedPassBytes, '\n'));
  reader_pass(*state);
  std::string stream;
  for (int i = 0; i < 3000; ++i) stream += kLongLine;  // 90,000 bytes
  feed(stream);

  const auto before = std::chrono::steady_clock::now();
  reader_pause(*state);
  EXPECT_GE(std::chrono::steady_clock::now() - before,
            kPassPause);
  // The pause only moves bytes into the queue; nothing is cut or sent.
  EXPECT_EQ(intake.length, 65'536u);
  EXPECT_EQ(long_lines, 0);
  // The pass's own read shares the same 64 KiB budget.
  reader_pass(*state);
  EXPECT_EQ(long_lines, 2184);
  reader_pass(*state);
  EXPECT_EQ(long_lines, 3000);
}

TEST_F(reader_pass_test, after_an_idle_pass_the_pause_leaves_the_device_to_the_next_pass) {
  start();
  reader_pass(*state);  // nothing there yet
  feed(kLongLine);

  const auto before = std::chrono::steady_clock::now();
  reader_pause(*state);
  EXPECT_GE(std::chrono::steady_clock::now() - before, kPassPause);
  EXPECT_EQ(intake.length, 0u);
  reader_pass(*state);
  EXPECT_EQ(long_lines, 1);

  // After a quiet pass the pause is one sleep that leaves the device alone too;
  // a busy pass makes the next pause empty the device again.
  feed(kLongLine);
  reader_pause(*state);
  EXPECT_EQ(intake.length, 0u);
  std::string busy;
  while (busy.size() < kSlicedPassBytes) busy += kLongLine + "\n";
  feed(busy);
  reader_pass(*state);
  feed(kLongLine);
  reader_pause(*state);
  EXPECT_EQ(intake.length, kLongLine.size());
}

// On a terminal an idle pause is a wait that ends for whatever needs the reader.
TEST_F(reader_pass_test, an_idle_pause_on_a_terminal_ends_when_the_reader_is_needed) {
  support::pseudo_terminal terminal;
  const unique_fd line(::open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
  ASSERT_TRUE(line.valid());
  line_fd = line.get();
  settings.sbs_out = true;
  settings.sbs_port = static_cast<std::uint16_t>(support::free_tcp_port());
  start();
  struct waker {
    const char* what;
    std::function<void()> wake;
  };
  std::unique_ptr<support::tcp_client> client;
  // The client comes last: a wake that leaves nothing to read is followed by one
  // plain pause (below).
  const waker wakers[] = {
      {"bytes", [&] { terminal.write(kLongLine); }},
      {"a stop", [] { request_stop(); }},
      {"a log reopening", [] { request_log_reopen(); }},
      {"a client", [&] { client = std::make_unique<support::tcp_client>(settings.sbs_port); }},
  };
  constexpr milliseconds kWakeAfter{100};
  for (const waker& each : wakers) {
    reader_pass(*state);  // takes what the last waker brought
    reader_pass(*state);  // nothing there: the pause is an idle one
    ASSERT_TRUE(state->line_was_idle) << each.what;
    std::thread later([&] {
      std::this_thread::sleep_for(kWakeAfter);
      each.wake();
    });
    const auto before = std::chrono::steady_clock::now();
    reader_pause(*state);
    const auto paused = std::chrono::steady_clock::now() - before;
    later.join();
    EXPECT_GE(paused, kWakeAfter) << each.what;
    EXPECT_LT(paused, kIdleWait / 2) << each.what;
    process_control_reset();
  }
  EXPECT_EQ(long_lines, 1);

  // The pass after the client's wake read nothing: in case what woke the wait
  // stays ready without anything to take, the next pause is a plain one...
  reader_pass(*state);
  auto before = std::chrono::steady_clock::now();
  reader_pause(*state);
  EXPECT_LT(std::chrono::steady_clock::now() - before, kIdleWait / 2);
  // ...and with nothing to wake it, the wait after that lasts kIdleWait.
  reader_pass(*state);
  before = std::chrono::steady_clock::now();
  reader_pause(*state);
  EXPECT_GE(std::chrono::steady_clock::now() - before, kIdleWait);
}

TEST_F(reader_pass_test, an_empty_device_still_makes_a_full_pass) {
  support::udp_receiver receiver;
  settings.relay_address = "127.0.0.1";
  settings.relay_port = static_cast<std::uint16_t>(receiver.port());
  settings.sbs_out = true;
  settings.sbs_port = static_cast<std::uint16_t>(support::free_tcp_port());
  start();
  support::tcp_client client(settings.sbs_port);
  ASSERT_TRUE(client.connected());
  const std::string sbs = "MSG,1,111,11111,4840D6,111111,2026/12/06,08:08:11.000,"
                          "2026/12/06,08:08:11.000,KLM1023,,,,,,,,0,0,0,0\n";
  byte_queue_append(outputs.sbs, sbs.data(), static_cast<std::uint32_t>(sbs.size()));
  byte_queue_append(outputs.relay, "AV*5D4840D6D2E2F3;\n", 19);

  reader_pass(*state);
  EXPECT_EQ(receiver.receive(kWait).value_or(""), "AV*5D4840D6D2E2F3;\n");
  EXPECT_EQ(client.read_bytes(sbs.size(), kWait), sbs);
}

TEST_F(reader_pass_test, without_sbs_output_no_sbs_line_is_written_or_kept) {
  support::udp_receiver receiver;
  settings.relay_address = "127.0.0.1";
  settings.relay_port = static_cast<std::uint16_t>(receiver.port());
  ASSERT_TRUE(reader_setup(*state, settings, serial_source()));  // the real decoders, sbs_out = no
  // Identification squitters: each would be an SBS-1 "MSG,1" line.
  std::string stream;
  for (int i = 0; i < 100; ++i) stream += kLongLine + "\n";
  feed(stream);

  reader_pass(*state);
  EXPECT_EQ(outputs.sbs.length, 0u);
  EXPECT_EQ(outputs.sbs.data(), nullptr);  // never even allocated
  // The relay still carries every frame.
  EXPECT_EQ(receiver.receive(kWait).value_or("").rfind("AV*8D4840D6202CC371C32CE0576098;\n", 0),
            0u);
}

TEST_F(reader_pass_test, with_sbs_output_lines_are_made_only_while_a_client_is_connected) {
  settings.sbs_out = true;
  settings.sbs_port = static_cast<std::uint16_t>(support::free_tcp_port());
  ASSERT_TRUE(reader_setup(*state, settings, serial_source()));  // the real decoders
  feed(kLongLine + "\n");
  reader_pass(*state);
  EXPECT_EQ(outputs.sbs.data(), nullptr);  // nobody to read it: never even allocated

  // A client that connects before the next bytes arrive gets their lines at once.
  auto client = std::make_unique<support::tcp_client>(settings.sbs_port);
  ASSERT_TRUE(client->connected());
  feed(kLongLine + "\n");
  reader_pass(*state);
  const std::string line = client->read_until("\n", kWait);
  EXPECT_EQ(line.rfind("MSG,1,111,11111,4840D6,111111,", 0), 0u) << line;

  // Once the last client has gone, lines stop being made again.
  client.reset();
  reader_pass(*state);  // notices the client has gone
  feed(kLongLine + "\n");
  reader_pass(*state);
  EXPECT_EQ(state->sbs->client_count(), 0u);
  EXPECT_FALSE(outputs.sbs_lines_wanted);
}

TEST_F(reader_pass_test, with_sbs_output_a_client_gets_the_decoded_lines) {
  settings.sbs_out = true;
  settings.sbs_port = static_cast<std::uint16_t>(support::free_tcp_port());
  ASSERT_TRUE(reader_setup(*state, settings, serial_source()));
  support::tcp_client client(settings.sbs_port);
  ASSERT_TRUE(client.connected());
  reader_pass(*state);  // accepts the client
  feed(kLongLine + "\n");

  reader_pass(*state);
  const std::string line = client.read_until("\n", kWait);
  EXPECT_EQ(line.rfind("MSG,1,111,11111,4840D6,111111,", 0), 0u) << line;
}

TEST_F(reader_pass_test, lines_from_the_device_reach_the_handlers) {
  start();
  feed("\r\n*5D4840D6D2E2F3;\r\n" + kLongLine + "\r\n*AB;\r\n@0123456789AB5D4840D6D2E2F3;\r\n");
  reader_pass(*state);
  EXPECT_EQ(short_lines, 2);
  EXPECT_EQ(long_lines, 1);
  EXPECT_EQ(unknown_lines, 1);
}

TEST_F(reader_pass_test, setup_rejects_a_relay_address_that_is_not_dotted_ipv4) {
  settings.relay_address = "300.1.2.3x";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(reader_setup(*state, settings, serial_source()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "inet_aton() failed\n");
}

TEST_F(reader_pass_test, setup_fails_when_the_sbs_port_is_in_use) {
  support::tcp_port_holder holder;
  settings.sbs_out = true;
  settings.sbs_port = static_cast<std::uint16_t>(holder.port());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(reader_setup(*state, settings, serial_source()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Unable bind SBS socket\nERROR: SBS-1 port " + std::to_string(holder.port()) +
                ": Address already in use: set another sbs_port in beast.cfg\n");
  EXPECT_FALSE(state->sbs.has_value());
}

// Addresses still in the table, newest first.
std::vector<std::uint32_t> table_addresses(const aircraft_tracker& tracker) {
  std::vector<std::uint32_t> addresses;
  for (const aircraft_state& rec : tracker.table().records()) addresses.push_back(rec.icao);
  return addresses;
}

TEST_F(reader_pass_test, each_pass_expires_at_most_one_aircraft_silent_over_900_seconds) {
  constexpr std::time_t kHeard = 1'700'000'000;
  clock_pin(kHeard);
  tracker.table().touch(0x4840D6);
  tracker.table().touch(0x3C6586);
  clock_pin(kHeard + 10);
  tracker.table().touch(0xABCDEF);
  start();

  clock_pin(kHeard + 900);
  reader_pass(*state);
  EXPECT_EQ(table_addresses(tracker).size(), 3u);

  clock_pin(kHeard + 901);
  reader_pass(*state);
  EXPECT_EQ(table_addresses(tracker), (std::vector<std::uint32_t>{0xABCDEF, 0x4840D6}));
  reader_pass(*state);
  EXPECT_EQ(table_addresses(tracker), (std::vector<std::uint32_t>{0xABCDEF}));
  reader_pass(*state);
  EXPECT_EQ(table_addresses(tracker), (std::vector<std::uint32_t>{0xABCDEF}));

  clock_release();
}

using reader_pass_death = reader_pass_test;

TEST_F(reader_pass_death, a_failing_read_ends_the_process) {
  start();
  unique_fd directory(::open("/", O_RDONLY | O_DIRECTORY));
  line_fd = directory.get();
  state->source = serial_source();
  EXPECT_EXIT(reader_pass(*state), testing::ExitedWithCode(1), "^serial, read: Is a directory\n");
}

TEST_F(reader_pass_death, a_terminal_that_hangs_up_ends_the_process) {
  auto line = std::make_unique<support::pseudo_terminal>();
  unique_fd device(::open(line->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
  ASSERT_TRUE(device.valid());
  line_fd = device.get();
  start();
  ASSERT_TRUE(line->write("*5D4840D6D2E2F3;\n"));
  line.reset();  // the receiver is unplugged
  EXPECT_EXIT(reader_pass(*state), testing::ExitedWithCode(1),
              "^serial, read: Input/output error\n");
}

// What the device is was decided when it was opened: a line that hangs up before
// the reader first looks at it is still a line that has gone, not an empty file.
TEST_F(reader_pass_death, a_terminal_that_hangs_up_before_the_reader_starts_ends_the_process) {
  auto line = std::make_unique<support::pseudo_terminal>();
  unique_fd device(::open(line->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
  ASSERT_TRUE(device.valid());
  line_fd = device.get();
  line.reset();
  start();
  EXPECT_EXIT(reader_pass(*state), testing::ExitedWithCode(1),
              "^serial, read: Input/output error\n");
}

}  // namespace
