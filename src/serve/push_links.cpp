#include "serve/push_links.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "base/log.h"
#include "base/stats.h"

namespace {

// A Mode A/C record of zeros: the escape, type '1', a zero stamp (6 bytes), a zero
// signal byte and a zero code (2 bytes). It carries no reply; receiving ends take it
// as a sign of life.
constexpr char kHeartbeatRecord[] = {0x1A, '1', 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Largest single write to a host: a busy pass's records leave in a few calls.
constexpr std::size_t kPushWriteBytes = 64 * 1024;
// Largest read of what a host sent (it is dropped).
constexpr std::size_t kPushReadBytes = 4096;

std::string error_text(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

push_link::push_link(push_host host, std::chrono::milliseconds heartbeat)
    : host_(std::move(host)), heartbeat_(heartbeat), stats_slot_(stats_push_host_add(host_.name)) {}

void push_link::enter(push_link_state next) {
  state_ = next;
  stats_push_host_state(stats_slot_, next);
}

void push_link::pass(const byte_queue& records, clock::time_point now) {
  if (state_ == push_link_state::waiting && now >= next_attempt_) start_attempt(now);
  if (state_ == push_link_state::connecting) finish_attempt(now);
  if (state_ == push_link_state::connected) serve_connected(records, now);
}

void push_link::start_attempt(clock::time_point now) {
  attempt_ = connect_attempt::start(host_.address);
  if (attempt_) {
    enter(push_link_state::connecting);
  } else {
    fail(now, "cannot connect: no thread for the attempt");
  }
}

void push_link::finish_attempt(clock::time_point now) {
  std::optional<feed_connection> result = attempt_->take_result();
  if (!result) return;
  attempt_.reset();
  if (!result->socket) {
    fail(now, result->failure);
    return;
  }
  socket_ = std::move(result->socket);
  connected_at_ = now;
  last_sent_ = now;
  last_failure_.clear();
  enter(push_link_state::connected);
  log_printf(log_level::info, "Connected to push host %s", host_.name.c_str());
}

void push_link::serve_connected(const byte_queue& records, clock::time_point now) {
  if (!drop_input(now)) return;
  if (!queue_records(records, now)) return;
  queue_heartbeat(now);
  write_pending(now);
}

// Reads and drops what the host sent. False when the connection ended.
bool push_link::drop_input(clock::time_point now) {
  char discard[kPushReadBytes];
  for (;;) {
    const ssize_t got = ::recv(socket_.get(), discard, sizeof discard, MSG_DONTWAIT);
    if (got > 0) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got < 0 && errno == EINTR) continue;
    fail(now, got == 0 ? std::string("the host closed the connection")
                       : error_text("read failed", errno));
    return false;
  }
}

// Queues the pass's records behind what still waits. False when the host has
// fallen too far behind and was dropped.
bool push_link::queue_records(const byte_queue& records, clock::time_point now) {
  if (records.length == 0) return true;
  if (pending_.length + records.length > kPushQueueLimit ||
      !byte_queue_append(pending_, records.data(), records.length)) {
    stats_push_host_dropped(stats_slot_);
    fail(now, "cannot keep up, more than " + std::to_string(kPushQueueLimit / (1024 * 1024)) +
                  " MB waiting");
    return false;
  }
  return true;
}

void push_link::queue_heartbeat(clock::time_point now) {
  if (pending_.length > 0 || now - last_sent_ < heartbeat_) return;
  if (byte_queue_append(pending_, kHeartbeatRecord, sizeof kHeartbeatRecord)) {
    stats_push_host_heartbeat(stats_slot_);
  }
}

// Writes what the socket takes without waiting; the rest waits for the next pass.
void push_link::write_pending(clock::time_point now) {
  std::uint64_t written = 0;
  while (pending_.length > 0) {
    const std::size_t piece = std::min<std::size_t>(pending_.length, kPushWriteBytes);
    // MSG_NOSIGNAL: a host that has gone away is an error here, not a signal.
    const ssize_t sent =
        ::send(socket_.get(), pending_.data(), piece, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (sent <= 0) {
      fail(now, error_text("write failed", errno));
      break;
    }
    byte_queue_consume(pending_, nullptr, static_cast<std::uint32_t>(sent));
    written += static_cast<std::uint64_t>(sent);
  }
  if (written > 0) {
    last_sent_ = now;
    stats_push_host_sent(stats_slot_, written);
  }
}

void push_link::fail(clock::time_point now, const std::string& reason) {
  if (socket_) backoff_.connection_ended(now - connected_at_);
  socket_.reset();
  byte_queue_clear(pending_);
  const std::chrono::seconds delay = backoff_.next_delay();
  next_attempt_ = now + delay;
  enter(push_link_state::waiting);
  // The same failure again and again is told once, until a connection is made.
  const log_level level = reason == last_failure_ ? log_level::debug : log_level::error;
  last_failure_ = reason;
  log_printf(level, "Push host %s: %s; next attempt in %lld s", host_.name.c_str(), reason.c_str(),
             static_cast<long long>(delay.count()));
}

push_links::push_links(const std::vector<push_host>& hosts, std::chrono::milliseconds heartbeat) {
  links_.reserve(hosts.size());
  for (const push_host& host : hosts) links_.push_back(std::make_unique<push_link>(host, heartbeat));
}

void push_links::pass(const byte_queue& records, push_link::clock::time_point now) {
  for (const std::unique_ptr<push_link>& link : links_) link->pass(records, now);
}

std::size_t push_links::connected_count() const {
  return static_cast<std::size_t>(std::count_if(
      links_.begin(), links_.end(),
      [](const std::unique_ptr<push_link>& link) { return link->connected(); }));
}
