// A burst of SBS-1 clients connecting at once, end to end: the real binary reads a
// pseudo-terminal standing in for the receiver, and every client must be accepted
// and receive the decoded lines within a few passes.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

using std::chrono::milliseconds;
// At 128 connections a pass the burst below is accepted within half a second;
// one connection a pass would need 15 seconds.
constexpr milliseconds kWait{5000};
constexpr std::size_t kBurstClients = 300;

const std::string kIdentification = "*8D4840D6202CC371C32CE0576098;\n";
const std::string kIdentificationStart = "MSG,1,111,11111,4840D6,111111,";

class sbs_burst : public testing::Test {
 protected:
  bool start() {
    dir.write_file("beast.cfg",
                   "log_level = 3\nlog_name = beast.log\n"
                   "tarvo_name =\ntarvo_login =\ntarvo_password =\n"
                   "sbs_out = yes\nsbs_port = " + std::to_string(sbs_port) + "\n"
                   "client_limit = 1000\n"
                   "home_lat = 52.3000\nhome_lon = 4.7600\nbaudrate = 3000000\n");
    program.emplace(support::start_beastfeed({line.slave_path()}, dir.path()));
    return support::wait_until([&] { return started(); }, kWait);
  }
  bool started() const {
    return dir.read_file("beast.log").find("Process started.") != std::string::npos;
  }
  long accepted() const {
    const std::string log = dir.read_file("beast.log");
    const std::string text = "Incoming connection: 127.0.0.1";
    long count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  support::temp_dir dir;
  support::pseudo_terminal line;
  int sbs_port = support::free_tcp_port();
  std::optional<support::child_process> program;
};

TEST_F(sbs_burst, every_client_of_a_burst_is_accepted_and_served) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  std::vector<std::unique_ptr<support::tcp_client>> clients;
  for (std::size_t i = 0; i < kBurstClients; ++i) {
    clients.push_back(std::make_unique<support::tcp_client>(sbs_port, milliseconds(500)));
    ASSERT_TRUE(clients.back()->connected()) << "client " << i;
  }
  ASSERT_TRUE(support::wait_until(
      [&] { return accepted() == static_cast<long>(kBurstClients); }, kWait))
      << accepted() << " of " << kBurstClients << " accepted";

  ASSERT_TRUE(line.write(kIdentification));
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const std::string got = clients[i]->read_until("\n", kWait);
    ASSERT_EQ(got.rfind(kIdentificationStart, 0), 0u) << "client " << i << ": " << got;
  }
  EXPECT_TRUE(program->running());
}

// A client reading as fast as it can while the receiver sends a long burst at
// full speed: it may fall behind for a moment, but it is held, not closed.
TEST_F(sbs_burst, a_client_reading_at_full_speed_is_not_closed) {
  ASSERT_TRUE(start()) << dir.read_file("beast.log");
  support::tcp_client client(sbs_port, milliseconds(500));
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(support::wait_until([&] { return accepted() == 1; }, kWait));
  constexpr std::size_t kLines = 100'000;
  std::string burst;
  burst.reserve(kLines * kIdentification.size());
  for (std::size_t i = 0; i < kLines; ++i) burst += kIdentification;
  std::thread writer([&] { line.write(burst); });
  std::size_t lines = 0;
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (lines < kLines && std::chrono::steady_clock::now() < until) {
    const std::string piece = client.read_available(milliseconds(2000));
    if (piece.empty()) break;
    for (const char c : piece) lines += c == '\n';
  }
  writer.join();
  EXPECT_EQ(lines, kLines);
  EXPECT_EQ(dir.read_file("beast.log").find("Connection terminated"), std::string::npos)
      << dir.read_file("beast.log");
}

}  // namespace
