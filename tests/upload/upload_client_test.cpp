// The upload exchange as the collection server sees it: the request bytes, and
// what each kind of answer leaves in the log and in the result.

#include "upload/upload_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/log.h"
#include "base/stats.h"
#include "support/bzip2_text.h"
#include "support/http_server.h"
#include "support/log_file.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "upload/base64.h"
#include "upload/snapshot_compress.h"

// Failures name the result rather than showing its bytes. Outside the unnamed
// namespace, so that the test framework finds it beside upload_result.
static void PrintTo(upload_result result, std::ostream* out) {
  // Tests the upload exchange against a local test server, byte for byte and answer by answer.
  // post_snapshot_to opens a connection to a target, sends one POST with Basic authorization and
  // the given body, reads the answer and maps it to an upload_result, logging at levels shown as
  // the leading digit of each logged line. upload_thread wraps that exchange with thread start and
  // finish messages and the uploads counters, and start_upload runs it on its own thread. Each
  // target carries its own connect timeout, receive timeout and exchange deadline, which tests
  // shorten to keep runs brief. The fixture logs to a temporary file and pins the clock at the
  // second that appears in kPath.
  constexpr const char* kNames[] = {"accepted",       "auth_failed", "no_socket",
                                    "connect_failed", "bad_status",  "host_unknown",
                                    "body_too_long"};
  *out << kNames[static_cast<int>(result)];
}

namespace {

// The station name uploads are made under.
const std::optional<std::string> kStation = "TEST01";

using namespace std::chrono_literals;
using support::http_reply;
using support::http_server;
using support::reply_with;

// The exact path upload_path builds for station TEST01 at the pinned second;
// PathCarriesStationAndTime checks it.
constexpr const char* kPath = "/push.php?station=TEST01&format=bz2&now=1700000000&v=4l2:xo5";
constexpr const char* kLine = "4840D6,KLM1023,,,,35000,0.0,0.0,$\n";
// Bound for exchanges that should end at once.
constexpr auto kQuick = 5s;

// value() throws if the text does not fit a body, which aborts the test at once.
std::vector<std::uint8_t> compressed(const std::string& text) {
  return compress_snapshot_text(text).value();
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class UploadClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(log_open(dir_.file("beast.log").c_str()));
    log_set_level(log_level::debug);
    const std::optional<std::string> credentials = make_auth_text("user", "pass");
    ASSERT_TRUE(credentials);
    identity_ = {kStation, *credentials};
    clock_pin(1'700'000'000);
  }
  void TearDown() override {
    upload_target_reset();
    clock_release();
    log_reset();
  }

  static upload_target loopback(std::uint16_t port) {
    upload_target target;
    target.host = "127.0.0.1";
    target.port = port;
    return target;
  }

  // What the upload logged, without the log's own opening line.
  std::vector<std::string> logged() const {
    std::vector<std::string> messages = support::log_messages(dir_.file("beast.log"));
    // The opening line is written by the log itself, not by the upload, so it is removed.
    std::erase(messages, "1 LOG OPENED.");
    return messages;
  }

  upload_identity identity_;  // station TEST01, login "user", password "pass"
  support::temp_dir dir_;
};

TEST_F(UploadClient, SendsTheRequestByteForByte) {
  http_server server(reply_with("HTTP/1.1 200 OK", "OK"));
  ASSERT_TRUE(server.listening());
  upload_target_set_for_tests(loopback(server.port()));
  const std::vector<std::uint8_t> body = compressed(kLine);

  // upload_thread runs the exchange in the calling thread, so the request is complete by the time
  // it returns.
  upload_thread(body, identity_);

  const auto requests = server.wait_for_requests(1, kQuick);
  ASSERT_EQ(requests.size(), 1u);
  const std::string expected_head = std::string("POST ") + kPath +
                                    " HTTP/1.1\r\n"
                                    "Host: 127.0.0.1\r\n"
                                    "Authorization: Basic dXNlcjpwYXNz\r\n"
                                    "Content-Type: application/octet-stream\r\n"
                                    "Content-Length: " +
                                    std::to_string(body.size()) +
                                    "\r\n"
                                    "Connection: Close:\r\n"
                                    "\r\n";
  // The body is followed by a closing CRLF.
  EXPECT_EQ(requests[0].bytes, expected_head + as_text(body) + "\r\n");
  EXPECT_EQ(support::bunzip2(requests[0].body()), std::optional<std::string>(kLine));
  EXPECT_EQ(logged(), (std::vector<std::string>{"5 thread started", "5 TARVO data accepted",
                                                "5 thread finished"}));
}

TEST_F(UploadClient, HostHeaderNamesTheHostThatWasLookedUp) {
  http_server server(reply_with("HTTP/1.1 200 OK", "OK"));
  upload_target target = loopback(server.port());
  target.host = "localhost";

  // A null body with size 0 is allowed and is sent with Content-Length 0.
  EXPECT_EQ(post_snapshot_to(target, kPath, identity_.credentials, nullptr, 0),
            upload_result::accepted);

  const auto requests = server.wait_for_requests(1, kQuick);
  ASSERT_EQ(requests.size(), 1u);
  // The Host header carries the name as given in the target, not the address it resolved to.
  EXPECT_EQ(requests[0].header("Host"), "localhost");
  EXPECT_EQ(requests[0].header("Content-Length"), "0");
  EXPECT_EQ(requests[0].trailer(), "\r\n");
}

struct answer_case {
  const char* name;
  http_reply reply;
  upload_result result;
  std::vector<std::string> messages;
};

void PrintTo(const answer_case& c, std::ostream* out) { *out << c.name; }

// Sends the pieces 30 ms apart, so the client must put the answer together from several reads.
http_reply in_pieces(std::vector<std::string> pieces) {
  http_reply reply;
  reply.pieces = std::move(pieces);
  reply.pause = 30ms;
  return reply;
}

std::vector<answer_case> answer_cases() {
  // 6000 characters, longer than the client's read buffer but within kUploadHeadLimit.
  const std::string long_header(6000, 'x');
  // "data accepted" is logged only when a 200 body starts with "OK". Other 200 bodies still count
  // as accepted, silently. 401 means auth_failed only under HTTP/1.1, and any HTTP/1.0 status is
  // bad_status. "OK" plus kUploadBodyLimit - 2 chars is exactly the limit and passes, while one
  // more character is body_too_long. A close inside the headers keeps the status already read.
  return {
      {"Accepted",
       reply_with("HTTP/1.1 200 OK", "OK"),
       upload_result::accepted,
       {"5 TARVO data accepted"}},
      {"AcceptedWithMoreText",
       reply_with("HTTP/1.1 200 OK", "OK 12 lines\n"),
       upload_result::accepted,
       {"5 TARVO data accepted"}},
      {"OtherBody",
       reply_with("HTTP/1.1 200 OK", "ERROR station unknown"),
       upload_result::accepted,
       {}},
      {"EmptyBody", reply_with("HTTP/1.1 200 OK", ""), upload_result::accepted, {}},
      {"BodyInPieces",
       in_pieces({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", "\r\n", "O", "K\r\n"}),
       upload_result::accepted,
       {"5 TARVO data accepted"}},
      {"BareLineFeeds",
       in_pieces({"HTTP/1.1 200 OK\nServer: t\n\nOK"}),
       upload_result::accepted,
       {"5 TARVO data accepted"}},
      {"BodyLongerThanTheBuffer",
       reply_with("HTTP/1.1 200 OK", "OK" + std::string(9000, 'y')),
       upload_result::accepted,
       {"5 TARVO data accepted"}},
      {"BodyAtItsLimit",
       reply_with("HTTP/1.1 200 OK", "OK" + std::string(kUploadBodyLimit - 2, 'y')),
       upload_result::accepted,
       {"5 TARVO data accepted"}},
      {"BodyBeyondItsLimit",
       reply_with("HTTP/1.1 200 OK", "OK" + std::string(kUploadBodyLimit - 1, 'y')),
       upload_result::body_too_long,
       {"3 TARVO upload failed: answer body too long"}},
      {"HeaderLongerThanTheBuffer",
       in_pieces({"HTTP/1.1 200 OK\r\nX-Padding: " + long_header + "\r\n\r\nOK"}),
       upload_result::accepted,
       {"5 TARVO data accepted"}},
      {"Unauthorized",
       reply_with("HTTP/1.1 401 Unauthorized", "no"),
       upload_result::auth_failed,
       {"2 TARVO auth failed"}},
      {"ServerError",
       reply_with("HTTP/1.1 500 Internal Server Error", "OK"),
       upload_result::bad_status,
       {}},
      {"Forbidden", reply_with("HTTP/1.1 403 Forbidden", "OK"), upload_result::bad_status, {}},
      {"OlderProtocol", reply_with("HTTP/1.0 200 OK", "OK"), upload_result::bad_status, {}},
      {"OlderProtocolUnauthorized",
       reply_with("HTTP/1.0 401 Unauthorized", ""),
       upload_result::bad_status,
       {}},
      {"ClosesInTheStatusLine",
       in_pieces({"HTTP/1.1 200 O"}),
       upload_result::bad_status,
       {"3 TARVO upload failed: answer without a status line"}},
      {"AnswersWithoutAStatusLine",
       in_pieces({"OK\r\n\r\n"}),
       upload_result::bad_status,
       {"3 TARVO upload failed: answer without a status line"}},
      {"HeadBeyondItsLimit",
       in_pieces(
           {"HTTP/1.1 200 OK\r\nX-Padding: " + std::string(kUploadHeadLimit, 'x') + "\r\n\r\nOK"}),
       upload_result::bad_status,
       {"3 TARVO upload failed: answer headers too long"}},
      {"ClosesInTheHeadersAfterAnError",
       in_pieces({"HTTP/1.1 503 Busy\r\nContent-Ty"}),
       upload_result::bad_status,
       {}},
      {"ClosesInTheHeadersAfterSuccess",
       in_pieces({"HTTP/1.1 200 OK\r\nContent-Ty"}),
       upload_result::accepted,
       {}},
      {"ClosesWithoutAnswer",
       in_pieces({}),
       upload_result::bad_status,
       {"3 TARVO upload failed: connection closed without an answer"}},
  };
}

class UploadAnswer : public UploadClient, public ::testing::WithParamInterface<answer_case> {};

TEST_P(UploadAnswer, GivesTheResultAndMessage) {
  const answer_case& c = GetParam();
  http_server server(c.reply);
  ASSERT_TRUE(server.listening());
  const std::vector<std::uint8_t> body = compressed(kLine);

  // Each case checks both the result and the whole log, so an extra message fails it too.
  EXPECT_EQ(post_snapshot_to(loopback(server.port()), kPath, identity_.credentials, body.data(),
                             body.size()),
            c.result);
  EXPECT_EQ(logged(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Answers, UploadAnswer, ::testing::ValuesIn(answer_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadClient, UnauthorizedStopsAtTheStatusLine) {
  // The headers would only come much later: the client must not wait for them.
  http_reply reply;
  // The 2-second pause sits between the status line and the headers.
  reply.pieces = {"HTTP/1.1 401 Unauthorized\r\n", "WWW-Authenticate: Basic\r\n\r\n"};
  reply.pause = 2s;
  http_server server(reply);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(post_snapshot_to(loopback(server.port()), kPath, identity_.credentials, nullptr, 0),
            upload_result::auth_failed);
  // Under 1500 ms shows the client returned after the status line, before the 2-second pause
  // ended.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(logged(), std::vector<std::string>{"2 TARVO auth failed"});
}

TEST_F(UploadClient, SilentServerEndsTheExchangeWithAMessage) {
  http_reply silent;
  silent.silent = true;
  http_server server(silent);
  upload_target target = loopback(server.port());
  // A 300 ms receive timeout with a silent server; the 250 ms lower bound shows the client really
  // waited.
  target.receive_timeout = 300ms;

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(post_snapshot_to(target, kPath, identity_.credentials, nullptr, 0),
            upload_result::bad_status);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 3s);
  // The request still reached the server; only the answer is missing.
  EXPECT_EQ(server.wait_for_requests(1, kQuick).size(), 1u);
  EXPECT_EQ(logged(), std::vector<std::string>{"3 TARVO upload failed: no answer in time"});
}

// A server that trickles its answer a byte at a time, each well within the
// receive timeout: the exchange's deadline ends it all the same.
struct trickle_case {
  const char* name;
  std::vector<std::string> pieces;
  upload_result result;
  std::vector<std::string> messages;
};

void PrintTo(const trickle_case& c, std::ostream* out) { *out << c.name; }

class TricklingServer : public UploadClient, public ::testing::WithParamInterface<trickle_case> {};

TEST_P(TricklingServer, IsLeftAtTheDeadline) {
  http_reply trickle;
  trickle.pieces = GetParam().pieces;
  trickle.pause = 100ms;
  http_server server(trickle);
  upload_target target = loopback(server.port());
  target.exchange_deadline = 400ms;

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(post_snapshot_to(target, kPath, identity_.credentials, nullptr, 0), GetParam().result);
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows the exchange ran until the deadline instead of giving up early.
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_EQ(logged(), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Trickles, TricklingServer,
    ::testing::Values(trickle_case{"InTheStatusLine",
                                   {"H", "T", "T", "P", "/", "1", ".", "1", " ", "2"},
                                   upload_result::bad_status,
                                   {"3 TARVO upload stopped at its deadline"}},
                      trickle_case{
                          "InTheBody",
                          {"HTTP/1.1 200 OK\r\n\r\n", "O", "K", ".", ".", ".", ".", ".", "."},
                          upload_result::accepted,
                          {"3 TARVO upload stopped at its deadline", "5 TARVO data accepted"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadClient, ServerSilentAfterStatusEndsTheBodyInTime) {
  // Status and headers arrive, the body never does and the connection stays open.
  http_reply reply;
  // The empty piece keeps the connection open for 2 seconds with no body bytes.
  reply.pieces = {"HTTP/1.1 200 OK\r\n\r\n", ""};
  reply.pause = 2s;
  http_server server(reply);
  upload_target target = loopback(server.port());
  target.receive_timeout = 300ms;

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(post_snapshot_to(target, kPath, identity_.credentials, nullptr, 0),
            upload_result::accepted);
  // The 300 ms receive timeout ends the body read well before the 2-second pause.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  // A 200 with an empty body counts as accepted but logs nothing.
  EXPECT_EQ(logged(), std::vector<std::string>{});
}

// A server that streams its body for ever is left once the body passes its limit,
// long before the receive timeout or the deadline, and the upload counts as failed.
TEST_F(UploadClient, EndlessBodyEndsTheExchangeAsAFailure) {
  http_reply endless;
  endless.pieces = {"HTTP/1.1 200 OK\r\n\r\nOK"};
  // After the first piece the server repeats this 4096-byte block without end.
  endless.endless = std::string(4096, 'y');
  http_server server(endless);
  upload_target_set_for_tests(loopback(server.port()));
  // The counters start at zero, so the counts below come from this upload alone.
  stats_reset();

  const auto start = std::chrono::steady_clock::now();
  upload_thread(compressed(kLine), identity_);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kQuick);
  EXPECT_EQ(logged(), (std::vector<std::string>{"5 thread started",
                                                "3 TARVO upload failed: answer body too long",
                                                "5 thread finished"}));
  // The endless body is counted as a failed upload and never as an accepted one.
  EXPECT_EQ(stats_read()[stat_counter::uploads_failed], 1u);
  EXPECT_EQ(stats_read()[stat_counter::uploads_accepted], 0u);
}

// A loopback port on which nothing listens.
std::uint16_t closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Binding to port 0 makes the system choose a free loopback port; after close, nothing listens
  // on it.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

TEST_F(UploadClient, RefusedConnectionFails) {
  EXPECT_EQ(post_snapshot_to(loopback(closed_port()), kPath, identity_.credentials, nullptr, 0),
            upload_result::connect_failed);
  EXPECT_EQ(logged(), std::vector<std::string>{"2 TARVO connect failed"});
}

TEST_F(UploadClient, ConnectionThatNeverCompletesFailsInTime) {
  // A listener with a full accept queue drops further connection attempts, so
  // they hang until the client gives up.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A backlog of 0 lets the queue fill after a single pending connection.
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int queued = socket(AF_INET, SOCK_STREAM, 0);
  // This connection fills the queue, so the client's attempt is not answered.
  ASSERT_EQ(connect(queued, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  upload_target target = loopback(ntohs(address.sin_port));
  target.connect_timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(post_snapshot_to(target, kPath, identity_.credentials, nullptr, 0),
            upload_result::connect_failed);
  // Bounded by the 300 ms connect timeout instead of the system's own connect timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(logged(), std::vector<std::string>{"2 TARVO connect failed"});
  close(queued);
  close(listener);
}

TEST_F(UploadClient, UnknownHostFails) {
  upload_target target = loopback(closed_port());
  // An empty host is refused by the resolver, so no network is needed.
  target.host = "";  // refused by the resolver without asking any name server

  EXPECT_EQ(post_snapshot_to(target, kPath, identity_.credentials, nullptr, 0),
            upload_result::host_unknown);
  EXPECT_EQ(logged(), std::vector<std::string>{"2 Unable to locate TARVO host"});
}

TEST_F(UploadClient, NoSocketFailsWithAMessage) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  // With the current limit at 0, socket() cannot get a descriptor.
  none.rlim_cur = 0;  // no new descriptor can be made
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);

  const upload_result result =
      post_snapshot_to(loopback(9), kPath, identity_.credentials, nullptr, 0);
  // Restored before the expectations, so a failure cannot leave the process without descriptors.
  setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(result, upload_result::no_socket);
  EXPECT_EQ(logged(), std::vector<std::string>{"3 TARVO upload failed: no socket"});
}

TEST_F(UploadClient, PathCarriesStationAndTime) {
  EXPECT_EQ(upload_path("TEST01", 1'700'000'000), kPath);
  // The time goes in unchanged, so 0 gives now=0.
  EXPECT_EQ(upload_path("ABCD", 0), "/push.php?station=ABCD&format=bz2&now=0&v=4l2:xo5");
}

TEST_F(UploadClient, EachUploadSendsItsOwnBytes) {
  // A slow server keeps the first uploads busy while the later ones start.
  http_reply slow = reply_with("HTTP/1.1 200 OK", "OK");
  // An empty first piece delays the answer by 100 ms, so all four uploads overlap.
  slow.pieces.insert(slow.pieces.begin(), "");
  slow.pause = 100ms;
  http_server server(slow);
  upload_target_set_for_tests(loopback(server.port()));

  std::vector<std::string> sent;
  for (int i = 0; i < 4; ++i) {
    // Each line differs in its address and altitude, so a mix-up between uploads would show.
    sent.push_back("AAAA0" + std::to_string(i) + ",,,,,100" + std::to_string(i) + ",0.0,0.0,$\n");
    ASSERT_TRUE(start_upload(compressed(sent.back()), identity_));
  }

  const auto requests = server.wait_for_requests(sent.size(), 10s);
  ASSERT_TRUE(support::wait_until([] { return upload_threads_active() == 0; }, 10s));
  std::vector<std::string> received;
  for (const auto& request : requests) received.push_back(support::bunzip2(request.body()).value_or("?"));
  // Threads finish in any order; sent is already sorted, since i runs 0 to 3.
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received, sent);
}

}  // namespace
