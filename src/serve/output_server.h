#pragma once
// A TCP server that hands the same byte stream to every client: the binary-record
// output (the receiver's frames as binary records, with a heartbeat record when
// the stream is idle) and the AVR text output. One pass per reader pass, never
// waiting: a client that cannot take its bytes keeps them in its backlog, and
// one that falls more than kClientBacklogBound behind is dropped (level 2)
// without slowing the others. What clients send is read and ignored.

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_queue.h"
#include "base/stats.h"
#include "base/unique_fd.h"
#include "serve/accept_gate.h"
#include "serve/client_backlog.h"

// Pending connections a listening socket queues until a pass accepts them.
inline constexpr int kOutputListenBacklog = 1024;
// An idle binary-record stream gets a heartbeat this often: clients that end
// connections silent for 120 s stay connected.
inline constexpr std::chrono::seconds kHeartbeatInterval{60};
// Environment variable that shortens the heartbeat interval, in milliseconds (for
// tests; not a setting).
inline constexpr char kHeartbeatIntervalVariable[] = "BEASTFEED_TEST_HEARTBEAT_MS";

// The heartbeat interval: kHeartbeatInterval unless the test variable names a
// positive number of milliseconds.
std::chrono::milliseconds heartbeat_interval();

// Opens a non-blocking listening socket on the dotted IPv4 `address` and `port`.
// Invalid after the failure's message (console and log), which names `server_name`.
unique_fd open_output_listener(const char* server_name, const std::string& address,
                               std::uint16_t port);

struct output_client {
  unique_fd socket;
  char address_text[kPeerTextSize] = {};
  client_backlog backlog;
  short polled_events = 0;  // what this pass's poll reported for the socket
};

// Where a server counts in the statistics.
struct output_stats {
  stat_gauge clients;        // connected clients
  stat_counter heartbeats;   // heartbeats sent, one per client
  stat_counter dropped;      // clients dropped for falling behind
};

class output_server {
 public:
  // `server_name` names it in messages ("binary-record", "AVR"). A heartbeat, when
  // given, is sent to every client when nothing was sent for `heartbeat_every`.
  output_server(const char* server_name, output_stats stats, unique_fd listener,
                std::size_t client_limit,
                std::optional<std::string_view> heartbeat = std::nullopt,
                std::chrono::milliseconds heartbeat_every = kHeartbeatInterval);
  ~output_server();
  output_server(const output_server&) = delete;
  output_server& operator=(const output_server&) = delete;

  // The listening socket, for a wait that a connecting client should end; -1
  // while it is left alone after an accept failure.
  int listener_fd() const;
  // Accepts the waiting connections (up to the bound per pass).
  void accept_waiting();
  bool has_clients() const { return !clients_.empty(); }
  std::size_t client_count() const { return clients_.size(); }

  // One pass: accepts waiting connections, hands all of `stream` to every client
  // (without clients it goes nowhere; emptying it is the caller's), sends the
  // heartbeat when it is due, catches up the backlogs, reads and ignores what
  // clients sent.
  void serve(const byte_queue& stream);

 private:
  using client_iterator = std::list<output_client>::iterator;

  void close_at(client_iterator at, bool dropped);
  void poll_clients();
  void close_exceptional_clients();
  void send_to_clients(const char* bytes, std::size_t count);
  void send_heartbeat_if_due(bool stream_sent);
  void accept_pending();
  void drain_client_input();

  const char* server_name_;
  output_stats stats_;
  unique_fd listener_;
  accept_gate gate_;
  std::optional<std::string> heartbeat_;
  std::chrono::milliseconds heartbeat_every_;
  std::chrono::steady_clock::time_point last_sent_;
  std::list<output_client> clients_;  // newest first
  std::vector<pollfd> poll_set_;      // kept between passes: a pass allocates nothing
};
