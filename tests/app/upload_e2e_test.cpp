// The real binary with upload credentials and a pseudo-terminal receiver posts
// the aircraft it heard to the collection server within its first cycle.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/bzip2_text.h"
#include "support/http_client.h"
#include "support/http_server.h"
#include "support/json.h"
#include "support/log_file.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/pty.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "upload/upload_client.h"

namespace {

using namespace std::chrono_literals;

// Identification squitter of KLM1023 (address 4840D6).
constexpr const char* kIdentification = "*8D4840D6202CC371C32CE0576098;\n";
constexpr const char* kIdentificationLine = "4840D6,KLM1023,,,,0,0.0,0.0,$\n";

// The first cycle runs 9 s after start-up; this leaves room for a slow start
// under the sanitizers without reaching the second cycle (19 s).
constexpr auto kFirstCycleBound = 16s;

bool is_loopback(const std::string& host) { return host == "localhost" || host == "127.0.0.1"; }

std::string config_text() {
  return "log_level = 5\n"
         "log_name = beast.log\n"
         "tarvo_name = TEST01\n"
         "tarvo_login = user\n"
         "tarvo_password = pass1\n"
         "home_lat = 52.3000\n"
         "home_lon = 4.7600\n"
         "baudrate = 115200\n";
}

bool logged(const support::temp_dir& dir, const std::string& text) {
  const auto messages = support::log_messages(dir.file("beast.log"));
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

// The collection server's port is the one built into the binary, so two tests
// that stand in for the server take turns: this waits, bounded, for the port.
std::unique_ptr<support::http_server> server_on(const support::http_reply& reply,
                                                std::uint16_t port) {
  std::unique_ptr<support::http_server> server;
  support::wait_until(
      [&] {
        server = std::make_unique<support::http_server>(reply, port);
        return server->listening();
      },
      kFirstCycleBound + 10s);
  return server;
}

TEST(UploadEndToEnd, FirstCyclePostsTheAircraftHeard) {
  const upload_target target = built_in_upload_target();
  if (!is_loopback(target.host)) {
    GTEST_SKIP() << "the binary uploads to " << target.host << ", not to this machine";
  }
  ASSERT_EQ(target.port, BEASTFEED_TEST_UPLOAD_PORT);
  const auto held = server_on(support::reply_with("HTTP/1.1 200 OK", "OK"), target.port);
  support::http_server& server = *held;
  ASSERT_TRUE(server.listening()) << "port " << target.port << " is taken";
  support::temp_dir dir;
  dir.write_file("beast.cfg", config_text());
  support::pseudo_terminal receiver;

  const auto start = std::chrono::steady_clock::now();
  support::child_process beastfeed = support::start_beastfeed({receiver.slave_path()}, dir.path());
  // The binary discards what the line held before it opened it.
  ASSERT_TRUE(support::wait_until([&] { return logged(dir, "Process started."); }, 10s))
      << beastfeed.err();
  ASSERT_TRUE(receiver.write(kIdentification));

  const auto requests = server.wait_for_requests(1, kFirstCycleBound);
  const auto took = std::chrono::steady_clock::now() - start;
  const bool accepted = support::wait_until([&] { return logged(dir, "TARVO data accepted"); }, 3s);
  // A clean stop writes the statistics one last time, the upload counted.
  ::kill(beastfeed.pid(), SIGTERM);
  EXPECT_EQ(beastfeed.wait_for_exit(5s), std::optional<int>(0));
  EXPECT_TRUE(logged(dir, " uploads_accepted=1 uploads_failed=0 "))
      << support::read_whole_file(dir.file("beast.log"));

  ASSERT_EQ(requests.size(), 1u) << support::read_whole_file(dir.file("beast.log"));
  EXPECT_LT(took, kFirstCycleBound);
  const support::http_request& request = requests[0];
  EXPECT_EQ(request.head().rfind("POST /push.php?station=TEST01&format=bz2&now=", 0), 0u)
      << request.head();
  EXPECT_NE(request.head().find("&v=4l2:xo5 HTTP/1.1\r\n"), std::string::npos);
  EXPECT_EQ(request.header("Host"), target.host);
  EXPECT_EQ(request.header("Authorization"), "Basic dXNlcjpwYXNzMQ==");
  EXPECT_EQ(request.header("Connection"), "Close:");
  EXPECT_EQ(request.trailer(), "\r\n");
  EXPECT_EQ(support::bunzip2(request.body()), std::optional<std::string>(kIdentificationLine));
  EXPECT_TRUE(accepted);
}

// A server that answers with a body that never ends costs the binary no more
// than the body's limit: the upload fails at once, is counted as failed, and the
// health check tells when and why.
TEST(UploadEndToEnd, EndlessAnswerFailsTheUpload) {
  const upload_target target = built_in_upload_target();
  if (!is_loopback(target.host)) {
    GTEST_SKIP() << "the binary uploads to " << target.host << ", not to this machine";
  }
  support::http_reply endless;
  endless.pieces = {"HTTP/1.1 200 OK\r\n\r\n"};
  endless.endless = std::string(4096, 'y');
  const auto server = server_on(endless, target.port);
  ASSERT_TRUE(server->listening()) << "port " << target.port << " is taken";
  support::temp_dir dir;
  const int http_port = support::free_tcp_port();
  dir.write_file("beast.cfg", config_text() + "http_port = " + std::to_string(http_port) +
                                  "\nhttp_bind = 127.0.0.1\n");
  support::pseudo_terminal receiver;

  support::child_process beastfeed = support::start_beastfeed({receiver.slave_path()}, dir.path());
  ASSERT_TRUE(support::wait_until([&] { return logged(dir, "Process started."); }, 10s))
      << beastfeed.err();
  ASSERT_TRUE(receiver.write(kIdentification));

  const auto requests = server->wait_for_requests(1, kFirstCycleBound);
  ASSERT_EQ(requests.size(), 1u) << support::read_whole_file(dir.file("beast.log"));
  // Far within the receive timeout and the exchange's deadline.
  EXPECT_TRUE(support::wait_until(
      [&] { return logged(dir, "3 TARVO upload failed: answer body too long"); }, 5s))
      << support::read_whole_file(dir.file("beast.log"));
  std::optional<support::json_value> health;
  support::wait_until(
      [&] {
        health = support::parse_json(support::http_get(http_port, "/health", "GET", 5s).body);
        return health && (*health)["uploads"].has("last_failure");
      },
      5s);
  ASSERT_TRUE(health);
  const support::json_value& uploads = (*health)["uploads"];
  EXPECT_TRUE(uploads["configured"].flag);
  EXPECT_EQ(uploads["failed"].number, 1);
  EXPECT_EQ(uploads["last_failure"].text, "answer too long");
  EXPECT_LT(uploads["seconds_since_failed"].number, 10);
  EXPECT_FALSE(uploads.has("seconds_since_accepted"));
  ::kill(beastfeed.pid(), SIGTERM);
  EXPECT_EQ(beastfeed.wait_for_exit(5s), std::optional<int>(0));
  EXPECT_TRUE(logged(dir, " uploads_accepted=0 uploads_failed=1 "))
      << support::read_whole_file(dir.file("beast.log"));
  EXPECT_FALSE(logged(dir, "TARVO data accepted"));
}

}  // namespace
