/*
 * Runs a TCP server that gives one byte stream to every connected client without ever waiting.
 * Each serve pass accepts waiting connections through the gate, polls every client socket with a
 * zero timeout, reads and drops client input (closing clients that ended), then offers the stream
 * to each client's backlog and adds a heartbeat when the stream has been idle. Clients live in a
 * list, newest first, and the connected-clients gauge rises on each accept and falls on each close
 * and on destruction, so it matches the list size.
 */
#include "serve/output_server.h"

#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "base/log.h"
#include "base/test_hook.h"

namespace {

// Largest read of what a client sent (it is discarded).
constexpr std::size_t kClientReadBytes = 8192;

// Logs the failed step with the system error's text and returns an invalid descriptor, which
// callers test to see that the listener could not be opened.
unique_fd fail_listener(const char* server_name, const char* step, int error) {
  log_exit_printf("Unable to %s the %s socket: %s", step, server_name, std::strerror(error));
  return unique_fd();
}

}  // namespace

std::chrono::milliseconds heartbeat_interval() {
  // A value from the test hook replaces the built-in interval as it stands.
  if (const std::optional<long> milliseconds = test_hook_number(kHeartbeatIntervalVariable)) {
    return std::chrono::milliseconds(*milliseconds);
  }
  return kHeartbeatInterval;
}

unique_fd open_output_listener(const char* server_name, const std::string& address,
                               std::uint16_t port) {
  unique_fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener) return fail_listener(server_name, "create", errno);
  const int reuse = 1;
  if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) < 0) {
    return fail_listener(server_name, "set options of", errno);
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  // An address that is not dotted IPv4 is reported as a bind failure with the text of EINVAL.
  if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
    return fail_listener(server_name, "bind", EINVAL);
  }
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
    return fail_listener(server_name, "bind", errno);
  }
  if (::listen(listener.get(), kOutputListenBacklog) < 0) {
    return fail_listener(server_name, "listen on", errno);
  }
  return listener;
}

output_server::output_server(const char* server_name, output_stats stats, unique_fd listener,
                             std::size_t client_limit, std::optional<std::string_view> heartbeat,
                             std::chrono::milliseconds heartbeat_every)
    : server_name_(server_name),
      stats_(stats),
      listener_(std::move(listener)),
      gate_(server_name, client_limit),
      heartbeat_every_(heartbeat_every),
      last_sent_(std::chrono::steady_clock::now()) {
  if (heartbeat) heartbeat_.emplace(*heartbeat);
}

output_server::~output_server() {
  // Takes the clients still in the list off the gauge, since close_at is not called for them.
  stats_gauge_add(stats_.clients, -static_cast<std::int64_t>(clients_.size()));
}

int output_server::listener_fd() const {
  // Returns -1 while the gate reports itself closed, so the caller's wait does not wake for the
  // listener.
  return gate_.open(std::chrono::steady_clock::now()) ? listener_.get() : -1;
}

void output_server::accept_waiting() {
  for (std::size_t accepted = 0; accepted < kAcceptsPerPass; ++accepted) {
    bool stop = false;
    // The gate sets stop when nothing more should be accepted this pass; an empty result without
    // stop is skipped and the loop tries the next connection, still bounded by kAcceptsPerPass.
    std::optional<accepted_connection> connection =
        gate_.take(listener_.get(), clients_.size(), stop);
    if (stop) return;
    if (!connection) continue;
    try {
      clients_.emplace_front();
    } catch (const std::bad_alloc&) {
      log_printf(log_level::error, "Out of memory: %s connection from %s closed", server_name_,
                 connection->address_text);
      continue;
    }
    output_client& client = clients_.front();
    client.socket = std::move(connection->socket);
    std::memcpy(client.address_text, connection->address_text, sizeof client.address_text);
    log_printf(log_level::info, "Incoming %s connection: %s", server_name_, client.address_text);
    stats_gauge_add(stats_.clients, 1);
  }
}

void output_server::close_at(client_iterator at, bool dropped) {
  char address[kPeerTextSize];
  // The address is copied out first because erase destroys the client and its text with it.
  std::memcpy(address, at->address_text, sizeof address);
  stats_gauge_add(stats_.clients, -1);
  clients_.erase(at);  // closes the socket
  if (dropped) {
    stats_count(stats_.dropped);
    log_printf(log_level::error, "%s client %s dropped: more than %u bytes behind", server_name_,
               address, static_cast<unsigned>(kClientBacklogBound));
  } else {
    log_printf(log_level::info, "%s connection terminated: %s", server_name_, address);
  }
}

void output_server::poll_clients() {
  poll_set_.clear();
  for (const output_client& client : clients_) {
    poll_set_.push_back({client.socket.get(), POLLIN | POLLPRI, 0});
  }
  if (poll_set_.empty()) return;
  // A zero timeout makes this a check, not a wait. On failure every client's events are cleared,
  // so drain_client_input closes nobody this pass.
  if (::poll(poll_set_.data(), poll_set_.size(), 0) < 0) {
    for (output_client& client : clients_) client.polled_events = 0;
    return;
  }
  std::size_t index = 0;
  // poll_set_ was filled in list order, so the nth entry belongs to the nth client.
  for (output_client& client : clients_) client.polled_events = poll_set_[index++].revents;
}

void output_server::send_to_clients(const char* bytes, std::size_t count) {
  for (auto at = clients_.begin(); at != clients_.end();) {
    // The successor is taken before the call because close_at erases the current node.
    const auto next = std::next(at);
    switch (at->backlog.send(at->socket.get(), bytes, count)) {
      case client_send::done:
        break;
      case client_send::over_bound:
        close_at(at, true);
        break;
      case client_send::failed:
        close_at(at, false);
        break;
    }
    at = next;
  }
}

void output_server::send_heartbeat_if_due(bool stream_sent) {
  const auto now = std::chrono::steady_clock::now();
  // Any stream sent, or having no clients, restarts the idle clock, so a heartbeat goes out only
  // after heartbeat_every_ with clients and no stream: with 60 s and a stream that stops at t = 0,
  // the first heartbeat leaves on the first pass at or after t = 60 s.
  if (stream_sent || clients_.empty()) {
    last_sent_ = now;
    return;
  }
  if (!heartbeat_ || now - last_sent_ < heartbeat_every_) return;
  last_sent_ = now;
  stats_count(stats_.heartbeats, clients_.size());
  send_to_clients(heartbeat_->data(), heartbeat_->size());
}

// Clients only listen; what they send is read and dropped. A read of 0 bytes
// means the client has closed its end; urgent data or an error ends it too.
void output_server::drain_client_input() {
  for (auto at = clients_.begin(); at != clients_.end();) {
    const auto next = std::next(at);
    const short events = at->polled_events;
    bool ended = (events & (POLLPRI | POLLERR | POLLNVAL)) != 0;
    if (!ended && (events & (POLLIN | POLLHUP)) != 0) {
      char discard[kClientReadBytes];
      const ssize_t got = ::read(at->socket.get(), discard, sizeof discard);
      // A read of 0 bytes means the client closed its end; EAGAIN, EWOULDBLOCK and EINTR keep it
      // connected.
      ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    if (ended) close_at(at, false);
    at = next;
  }
}

void output_server::serve(const byte_queue& stream) {
  // Accepting first lets new clients receive this pass's stream, and draining before sending keeps
  // closed clients from being written to.
  accept_waiting();
  poll_clients();
  drain_client_input();
  // Decided before sending, since sending may drop clients; with an empty stream the send still
  // offers each client what its backlog holds.
  const bool stream_sent = stream.length > 0 && !clients_.empty();
  // Every client is offered the stream, or with nothing new what it still holds.
  send_to_clients(stream.data(), stream.length);
  send_heartbeat_if_due(stream_sent);
}
