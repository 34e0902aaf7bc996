// Bounded clients, end to end: a burst of idle SBS-1 clients past the client
// limit is turned away at once, told once, while the web page answers and the
// upload goes out.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "support/http_client.h"
#include "support/http_server.h"
#include "support/loopback.h"
#include "support/output_run.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "upload/upload_client.h"

namespace {

using namespace std::chrono_literals;

// The limit the configuration leaves at its default: the log must show exactly 64 accepted SBS-1
// connections, and the refusal message names 64.
constexpr std::size_t kLimit = 64;  // the default
// Far past the limit: with 64 held, the other 336 connections of the burst must be closed.
constexpr std::size_t kBurst = 400;
// The first upload cycle runs 9 s after start-up.
constexpr auto kFirstCycleBound = 16s;
constexpr auto kWait = 10s;

// Restarts the search one character past each match, so overlapping matches count: "aaa" holds
// "aa" twice.
std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

TEST(client_limit, idle_sbs_clients_past_the_limit_are_closed_while_the_page_and_uploads_work) {
  const upload_target target = built_in_upload_target();
  if (target.host != "localhost" && target.host != "127.0.0.1") {
    GTEST_SKIP() << "the binary uploads to " << target.host << ", not to this machine";
  }
  // The collection server's port is built into the binary: tests that stand in
  // for it take turns.
  std::unique_ptr<support::http_server> collector;
  // Retries the bind until the built-in port is free, for up to 26 s, since another test may still
  // hold it.
  support::wait_until(
      [&] {
        collector = std::make_unique<support::http_server>(
            support::reply_with("HTTP/1.1 200 OK", "OK"), target.port);
        return collector->listening();
      },
      kFirstCycleBound + 10s);
  ASSERT_TRUE(collector->listening()) << "port " << target.port << " is taken";

  support::temp_dir dir;
  const int sbs_port = support::free_tcp_port();
  const int http_port = support::free_tcp_port();
  // No client_limit line, so the SBS-1 server keeps its default of 64.
  dir.write_file("beast.cfg", "log_level = 3\nlog_name = beast.log\n"
                              "tarvo_name = TEST01\ntarvo_login = user\ntarvo_password = pass1\n"
                              "sbs_out = yes\nsbs_port = " + std::to_string(sbs_port) + "\n"
                              "http_port = " + std::to_string(http_port) + "\n"
                              "http_bind = 127.0.0.1\n"
                              "home_lat = 52.3000\nhome_lon = 4.7600\nbaudrate = 3000000\n");
  support::pseudo_terminal line;
  support::child_process program = support::start_beastfeed({line.slave_path()}, dir.path());
  const auto log = [&] { return dir.read_file("beast.log"); };
  // Exactly one start line: the run has started, and has not restarted.
  ASSERT_TRUE(support::wait_until([&] { return count_of(log(), "Process started.") == 1; }, kWait))
      << program.err();

  std::vector<std::unique_ptr<support::tcp_client>> clients;
  // Each of the 400 must connect, including those past the limit, because the server closes them
  // only after accepting them.
  for (std::size_t i = 0; i < kBurst; ++i) {
    clients.push_back(std::make_unique<support::tcp_client>(sbs_port, 1000ms));
    ASSERT_TRUE(clients.back()->connected()) << "client " << i;
  }
  EXPECT_TRUE(support::wait_until(
      [&] { return count_of(log(), "Incoming connection: 127.0.0.1") >= kLimit; }, kWait));
  // The clients past the limit are closed at once; the first ones stay.
  EXPECT_TRUE(clients.back()->wait_closed(kWait));
  // Index 336 lies well past the first 64, so this client must have been closed as well.
  EXPECT_TRUE(clients[kBurst - kLimit]->wait_closed(kWait));
  // The 500 ms shows the first client is held open rather than merely slow to close.
  EXPECT_FALSE(clients.front()->wait_closed(500ms));
  EXPECT_EQ(count_of(log(), "Incoming connection: 127.0.0.1"), kLimit);
  // Told once for the whole burst, though 336 connections were refused; the message itself says it
  // is told at most once a minute.
  EXPECT_EQ(count_of(log(), " 3 SBS-1 client limit of 64 reached: connection from 127.0.0.1 "
                            "closed (told once a minute)"),
            1u)
      << log();

  // The web page must still answer while 64 idle clients are held.
  const support::http_response page = support::http_get(http_port, "/");
  EXPECT_EQ(page.status, 200);
  ASSERT_TRUE(line.write("*8D4840D6202CC371C32CE0576098;\n"));
  // Exactly one upload within 16 s: the first cycle runs at 9 s, and a second cycle must not have
  // started by then.
  EXPECT_EQ(collector->wait_for_requests(1, kFirstCycleBound).size(), 1u) << log();
  EXPECT_TRUE(program.running());
  ::kill(program.pid(), SIGTERM);
  // SIGTERM must end the program normally with status 0 within 5 s.
  EXPECT_EQ(program.wait_for_exit(5s), std::optional<int>(0));
}

}  // namespace

namespace {

// The binary-record and AVR servers hold client_limit clients each too.
TEST(client_limit, the_output_servers_close_the_connection_beyond_the_limit) {
  support::output_run run("client_limit = 2\n");
  ASSERT_TRUE(run.start()) << run.log();
  // The same check on both output servers, each holding its own two clients.
  for (const int port : {run.beast_port, run.avr_port}) {
    std::vector<std::unique_ptr<support::tcp_client>> held;
    for (int i = 0; i < 2; ++i) {
      held.push_back(std::make_unique<support::tcp_client>(port, 1000ms));
      ASSERT_TRUE(held.back()->connected());
    }
    // The connection itself succeeds; only afterwards does the server close it.
    support::tcp_client beyond(port, 1000ms);
    ASSERT_TRUE(beyond.connected());
    EXPECT_TRUE(beyond.wait_closed(kWait)) << port;
    EXPECT_FALSE(held.front()->wait_closed(500ms)) << port;
  }
  EXPECT_TRUE(run.log_shows("3 binary-record client limit of 2 reached: connection from "
                            "127.0.0.1 closed (told once a minute)",
                            kWait));
  EXPECT_TRUE(run.log_shows("3 AVR client limit of 2 reached: connection from 127.0.0.1 "
                            "closed (told once a minute)",
                            kWait))
      << run.log();
}

}  // namespace

namespace {

// "Max open files  <soft>  <hard>  files" of /proc/PID/limits.
std::pair<std::string, std::string> open_files_limits(int pid) {
  std::istringstream lines(
      support::read_whole_file("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(lines, line);) {
    // A prefix test: rfind from position 0 matches only at the start of the line.
    if (line.rfind("Max open files", 0) != 0) continue;
    // With the label removed, the first two words are the soft and hard limits, e.g. "256" and
    // "1048576", or "unlimited".
    std::istringstream words(line.substr(std::string("Max open files").size()));
    std::string soft, hard;
    words >> soft >> hard;
    return {soft, hard};
  }
  // An empty pair when the line is absent, which the test reports through hard.empty().
  return {};
}

TEST(client_limit, start_up_raises_the_soft_open_files_limit_to_the_hard_one) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The test lowers the soft limit to 256, which must stay below the hard limit.
  if (limit.rlim_max < 512) GTEST_SKIP() << "hard open-files limit below 512";
  const rlimit saved = limit;
  // The binary inherits a low soft limit, as under a service manager's default.
  limit.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  support::output_run run;
  const bool started = run.start();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(started) << run.log();
  const auto [soft, hard] = open_files_limits(run.program->pid());
  EXPECT_FALSE(hard.empty());
  // Equal strings mean start-up raised the inherited soft limit of 256 all the way to the hard
  // limit.
  EXPECT_EQ(soft, hard);
}

}  // namespace
