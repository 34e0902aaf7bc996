#pragma once
// The binary-record stream pushed to other hosts (beast_connect): one outgoing TCP
// connection per host, each with its own queue, so that a slow, hung or absent
// host never delays another host, the decoding or a stop.
//
// Each host is connected in the background (intake/connect_attempt) and, when it
// cannot be reached or goes away, connected again after the waits of
// reconnect_backoff. Connecting is told at level 1; a failure at level 2 the first
// time it happens, and at the debug level while it repeats. Whatever a host sends
// is read and dropped. A host that lets more than kPushQueueLimit bytes wait is
// dropped and connected again. A host to which nothing was sent for the heartbeat
// interval of the binary-record output (serve/output_server.h) gets a heartbeat
// record, so that a receiving end which closes idle connections keeps this one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_queue.h"
#include "base/stats.h"
#include "base/unique_fd.h"
#include "intake/connect_attempt.h"
#include "intake/reconnect_backoff.h"
#include "serve/client_backlog.h"
#include "serve/output_server.h"
#include "serve/push_hosts.h"

// Bytes that may wait for one host, as for a client of the outputs; a host behind
// by more is dropped.
inline constexpr std::uint32_t kPushQueueLimit = kClientBacklogBound;
// The connection to one host. Only the reader thread uses it.
class push_link {
 public:
  using clock = std::chrono::steady_clock;

  // Adds the host's entry to the statistics.
  push_link(push_host host, std::chrono::milliseconds heartbeat);
  push_link(const push_link&) = delete;
  push_link& operator=(const push_link&) = delete;

  // One pass: starts or finishes a connection attempt when one is due, drops what
  // the host sent, queues `records` (whole records) for a connected host, adds a
  // heartbeat after an idle interval and writes what the socket takes.
  void pass(const byte_queue& records, clock::time_point now);

  bool connected() const { return state_ == push_link_state::connected; }
  const std::string& name() const { return host_.name; }

 private:
  void start_attempt(clock::time_point now);
  void finish_attempt(clock::time_point now);
  void serve_connected(const byte_queue& records, clock::time_point now);
  bool drop_input(clock::time_point now);
  bool queue_records(const byte_queue& records, clock::time_point now);
  void queue_heartbeat(clock::time_point now);
  void write_pending(clock::time_point now);
  // Ends the connection (if any) and schedules the next attempt, telling why.
  void fail(clock::time_point now, const std::string& reason);
  // Moves to `next`, in the statistics as well.
  void enter(push_link_state next);

  push_host host_;
  std::chrono::milliseconds heartbeat_;
  std::size_t stats_slot_;
  push_link_state state_ = push_link_state::waiting;
  clock::time_point next_attempt_{};
  clock::time_point connected_at_{};
  clock::time_point last_sent_{};
  std::shared_ptr<connect_attempt> attempt_;
  unique_fd socket_;
  byte_queue pending_;          // records not yet taken by the socket
  reconnect_backoff backoff_;
  std::string last_failure_;    // the failure told at level 2 since the last connection
};

// Every configured host's link.
class push_links {
 public:
  explicit push_links(const std::vector<push_host>& hosts,
                      std::chrono::milliseconds heartbeat = heartbeat_interval());

  // One pass of every link with the pass's records (left in place for other outputs).
  void pass(const byte_queue& records, push_link::clock::time_point now);

  std::size_t connected_count() const;
  const std::vector<std::unique_ptr<push_link>>& links() const { return links_; }

 private:
  std::vector<std::unique_ptr<push_link>> links_;
};
