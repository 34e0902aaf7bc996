/*
 * Drives one sbs_server a pass at a time over loopback TCP. Each test connects clients, queues
 * SBS-1 text into a byte_queue, calls serve, and checks three things: what the clients read, the
 * server's client list, and the lines in the log file. The fixture points the log at a fresh file
 * at debug level before each test and resets it afterwards. The server gets its own dup of a
 * listening socket that the fixture holds, so clients connect to listener.port(). A pass never
 * waits for a connection, so a test connects first and then passes.
 */
#include "serve/sbs_server.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_queue.h"
#include "base/log.h"
#include "base/unique_fd.h"
#include "support/loopback.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using std::chrono::milliseconds;
// Bounds every blocking read by a client, so a server that sends too little fails the test instead
// of hanging it.
constexpr milliseconds kReadTimeout{2000};

// One complete SBS-1 line ending in a newline; larger payloads are built by repeating it, so sizes
// in the tests are multiples of its length.
const std::string kLine = "MSG,3,111,11111,4840D6,111111,2026/12/06,08:08:11.000,2026/12/06,"
                          "08:08:11.000,,38000,,,,,,,0,0,0,0\n";

class sbs_server_test : public testing::Test {
 protected:
  // The log is opened before any pass, so connection messages from the first pass already land in
  // the file that log() reads.
  void SetUp() override {
    ASSERT_TRUE(log_open(log_path.c_str()));
    log_set_level(log_level::debug);
  }
  void TearDown() override { log_reset(); }

  // One serve call, which is expected to empty the queue whether or not any client is connected.
  void pass() { server.serve(queue); }
  void queue_text(const std::string& text) {
    byte_queue_append(queue, text.data(), static_cast<std::uint32_t>(text.size()));
  }
  // The whole file is reread on every call, so a search sees every line logged up to that moment.
  std::string log() const { return support::read_whole_file(log_path); }

  byte_queue queue;  // the SBS-1 lines of the pass, fresh for every test
  support::temp_dir dir;
  // Depends on dir, which is declared above it and is therefore constructed first.
  std::string log_path = dir.file("beast.log");
  // Declared before server, whose initialiser dups this listener's descriptor; swapping the two
  // declarations would dup an unopened socket.
  support::tcp_port_holder listener;
  // A fresh server for every test, on its own copy of the listening socket.
  sbs_server server{unique_fd(::dup(listener.fd()))};
};

// All five connections are pending before the pass, and one pass must take all of them. The log
// loop restarts each search at at + 1, so it counts every occurrence of the message.
TEST_F(sbs_server_test, accepts_every_pending_connection_in_one_pass_and_logs_each_peer) {
  std::vector<std::unique_ptr<support::tcp_client>> clients;
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<support::tcp_client>(listener.port()));
    ASSERT_TRUE(clients.back()->connected());
  }
  pass();
  EXPECT_EQ(server.client_count(), 5u);
  const std::string text = log();
  std::size_t logged = 0;
  for (auto at = text.find(" 1 Incoming connection: 127.0.0.1\n"); at != std::string::npos;
       at = text.find(" 1 Incoming connection: 127.0.0.1\n", at + 1)) {
    ++logged;
  }
  EXPECT_EQ(logged, 5u) << text;
  EXPECT_STREQ(server.clients().front().address_text, "127.0.0.1");
  pass();  // nothing more pending: the pass does not wait for one
  EXPECT_EQ(server.client_count(), 5u);
}

// early connects before the first pass and late only after it. So early reads 2 * kLine.size() +
// 13 bytes, where 13 is the 6 of "first " plus the 7 of "second ". late reads kLine.size() + 7
// bytes.
TEST_F(sbs_server_test, clients_get_the_same_text_from_their_first_pass_on) {
  support::tcp_client early(listener.port());
  queue_text("first " + kLine);
  pass();
  support::tcp_client late(listener.port());
  queue_text("second " + kLine);
  pass();
  EXPECT_EQ(early.read_bytes(2 * kLine.size() + 13, kReadTimeout),
            "first " + kLine + "second " + kLine);
  EXPECT_EQ(late.read_bytes(kLine.size() + 7, kReadTimeout), "second " + kLine);
  EXPECT_EQ(queue.length, 0u);
}

// 20'000 bytes cut in the middle of a line: the pass must write all of it, with no regard to line
// ends, and leave the queue empty.
TEST_F(sbs_server_test, whole_queue_leaves_in_one_pass) {
  support::tcp_client client(listener.port());
  pass();
  std::string text;
  while (text.size() < 20'000) text += kLine;
  text.resize(20'000);
  queue_text(text);
  pass();
  EXPECT_EQ(queue.length, 0u);
  EXPECT_EQ(client.read_bytes(text.size(), kReadTimeout), text);
}

// Bytes queued while nobody is connected are dropped, not kept back for a client that comes later,
// so the later client reads nothing within 100 ms.
TEST_F(sbs_server_test, without_clients_the_queue_is_emptied_and_nothing_kept) {
  queue_text(std::string(20'000, 'x'));
  pass();
  EXPECT_EQ(queue.length, 0u);
  support::tcp_client client(listener.port());
  pass();
  EXPECT_EQ(client.read_available(milliseconds(100)), "");
}

// The pass after the client's send must consume the incoming text without dropping the client, and
// the client must still receive the next line.
TEST_F(sbs_server_test, text_from_a_client_is_read_and_ignored) {
  support::tcp_client client(listener.port());
  pass();
  ASSERT_TRUE(client.send("hello server\r\n"));
  pass();
  queue_text(kLine);
  pass();
  EXPECT_EQ(server.client_count(), 1u);
  EXPECT_EQ(client.read_bytes(kLine.size(), kReadTimeout), kLine);
}

// The pass after leaving.close() sees the peer's end of stream, drops that client, and logs it.
// staying must be unaffected.
TEST_F(sbs_server_test, client_that_closes_is_dropped_within_a_pass) {
  support::tcp_client leaving(listener.port());
  pass();
  support::tcp_client staying(listener.port());
  pass();
  leaving.close();
  pass();
  EXPECT_EQ(server.client_count(), 1u);
  EXPECT_NE(log().find(" 1 Connection terminated: 127.0.0.1\n"), std::string::npos) << log();
  queue_text(kLine);
  pass();
  EXPECT_EQ(staying.read_bytes(kLine.size(), kReadTimeout), kLine);
}

// An out-of-band byte must end the client within one pass, and the client sees its connection
// closed.
TEST_F(sbs_server_test, urgent_data_is_an_exceptional_condition_that_ends_the_client) {
  support::tcp_client client(listener.port());
  pass();
  ASSERT_TRUE(client.send_urgent('!'));
  pass();
  EXPECT_EQ(server.client_count(), 0u);
  EXPECT_TRUE(client.wait_closed(kReadTimeout));
}

TEST_F(sbs_server_test, client_that_stops_reading_is_dropped_and_the_other_keeps_receiving) {
  constexpr int kSmallBuffer = 4096;
  support::tcp_client stalled(listener.port(), milliseconds(5000), kSmallBuffer);
  pass();
  support::tcp_client reading(listener.port());
  pass();
  ASSERT_EQ(server.client_count(), 2u);

  std::string chunk;
  while (chunk.size() < 16'000) chunk += kLine;
  std::string received;
  constexpr int kMaxPasses = 1000;
  for (int i = 0; i < kMaxPasses && server.client_count() == 2; ++i) {
    queue_text(chunk);
    pass();
    received += reading.read_bytes(chunk.size(), kReadTimeout);
    ASSERT_EQ(received.size(), chunk.size() * static_cast<std::size_t>(i + 1));
  }
  ASSERT_EQ(server.client_count(), 1u);
  const std::string text = log();
  const auto failed = text.find(" 5 Write to descriptor failed\n");
  ASSERT_NE(failed, std::string::npos) << text;
  // The search for the termination message starts at the write failure, so the drop must be logged
  // after the failure.
  EXPECT_NE(text.find(" 1 Connection terminated: 127.0.0.1\n", failed), std::string::npos);

  queue_text(kLine);
  pass();
  EXPECT_EQ(reading.read_bytes(kLine.size(), kReadTimeout), kLine);
}

// Raises the soft limit to at least 1100 and holds dups of stdin until one lands at 1030 or above.
// The next free number is then at least 1024, so the accepted socket must be served there. The
// test is skipped when the hard limit is below 1100, and the saved limit is restored after the
// scope has closed the filler.
TEST_F(sbs_server_test, descriptors_above_1023_are_served) {
  constexpr rlim_t kWanted = 1100;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < kWanted) GTEST_SKIP() << "descriptor limit too low";
  const rlimit saved = limit;
  limit.rlim_cur = std::max(limit.rlim_cur, kWanted);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  {
    std::vector<unique_fd> filler;
    for (;;) {
      unique_fd fd(::dup(0));
      ASSERT_TRUE(fd.valid());
      // Read before the move, because fd is moved-from once it is pushed into filler.
      const bool enough = fd.get() >= 1030;
      filler.push_back(std::move(fd));
      if (enough) break;
    }
    support::tcp_client client(listener.port());
    pass();
    ASSERT_EQ(server.client_count(), 1u);
    EXPECT_GE(server.clients().front().socket.get(), 1024);
    queue_text(kLine);
    pass();
    EXPECT_EQ(client.read_bytes(kLine.size(), kReadTimeout), kLine);
    client.close();
    pass();
    EXPECT_EQ(server.client_count(), 0u);
  }
  setrlimit(RLIMIT_NOFILE, &saved);
}

// Two clients are left pending while no descriptor can be opened, and 20 passes follow. The accept
// failure must be logged once, not once per pass, and the listener must report -1 while it rests.
// Once descriptors are back, both clients must be taken within 5 s.
TEST_F(sbs_server_test, without_descriptors_an_accept_failure_is_told_once_and_the_listener_rests) {
  support::tcp_client first(listener.port());
  support::tcp_client second(listener.port());
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  // While no descriptor is left, only the server and its queue are touched: the
  // sanitizers' check of a call on the test object opens a pipe, which would fail.
  sbs_server& resting_server = server;
  byte_queue& lines = queue;
  // No descriptor left for the connection.
  std::vector<unique_fd> filler;
  for (;;) {
    unique_fd fd(::dup(0));
    if (!fd.valid()) break;
    const int highest = fd.get();
    filler.push_back(std::move(fd));
    // Caps the soft limit just above the highest descriptor held, so that no descriptor can be
    // opened. The loop also ends as soon as dup itself fails.
    limit.rlim_cur = static_cast<rlim_t>(highest) + 1;
    if (filler.size() > 1 && ::setrlimit(RLIMIT_NOFILE, &limit) == 0) break;
  }
  // Read before and after the 20 passes: the listener is expected valid before and -1 after.
  const int listening = resting_server.listener_fd();
  for (int i = 0; i < 20; ++i) resting_server.serve(lines);
  const int resting = resting_server.listener_fd();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  filler.clear();
  EXPECT_GE(listening, 0);
  // Left out of the reader's wait for a moment, so a readable listener cannot
  // keep it busy.
  EXPECT_EQ(resting, -1);
  EXPECT_EQ(server.client_count(), 0u);
  const std::string text = log();
  std::size_t told = 0;
  for (auto at = text.find(" 2 Unable to accept a SBS-1 client: Too many open files\n");
       at != std::string::npos;
       at = text.find(" 2 Unable to accept a SBS-1 client: Too many open files\n", at + 1)) {
    ++told;
  }
  EXPECT_EQ(told, 1u) << text;
  // With descriptors back, the waiting connections are taken after the rest.
  EXPECT_TRUE(support::wait_until(
      [&] {
        pass();
        return server.client_count() == 2;
      },
      std::chrono::milliseconds(5000)));
}

// stray was never accepted by the server. close_client must still close its socket and log both
// the missing entry and the usual termination line with its address.
TEST_F(sbs_server_test, closing_a_client_missing_from_the_list_is_reported) {
  sbs_client stray;
  stray.socket.reset(::socket(AF_INET, SOCK_STREAM, 0));
  std::snprintf(stray.address_text, sizeof stray.address_text, "10.0.0.1");
  server.close_client(stray);
  EXPECT_FALSE(stray.socket.valid());
  const std::string text = log();
  EXPECT_NE(text.find(" 2 Close_socket: dclose not found.\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 1 Connection terminated: 10.0.0.1\n"), std::string::npos) << text;
}

}  // namespace
