#include "serve/sbs_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "base/byte_queue.h"
#include "base/log.h"
#include "base/process_exit.h"
#include "base/stats.h"

namespace {

constexpr char kSbsServerName[] = "SBS-1";

// Largest read of what a client sent (it is discarded).
constexpr std::size_t kClientReadBytes = 8190;

// Logs why the listening socket could not be set up; the socket is closed by
// its owner going away.
unique_fd fail_listener(const char* message) {
  log_exit_message(message);
  return unique_fd();
}


}  // namespace

unique_fd open_sbs_listener(std::uint16_t port) {
  unique_fd listener(::socket(AF_INET, SOCK_STREAM, 0));
  if (!listener) return fail_listener("Unable to create SBS socket");
  const int reuse = 1;
  if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) < 0) {
    return fail_listener("Unable to set SBS socket options");
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
    return fail_listener("Unable bind SBS socket");
  }
  if (::listen(listener.get(), kSbsListenBacklog) < 0) {
    return fail_listener("Unable listen SBS socket");
  }
  return listener;
}

sbs_server::sbs_server(unique_fd listener, std::size_t client_limit)
    : listener_(std::move(listener)), gate_(kSbsServerName, client_limit) {}

sbs_server::~sbs_server() {
  stats_gauge_add(stat_gauge::sbs_clients, -static_cast<std::int64_t>(clients_.size()));
}

template <typename Serve>
void sbs_server::walk_clients(Serve serve) {
  for (auto at = clients_.begin(); at != clients_.end();) {
    const auto next = std::next(at);
    if (serve(*at)) close_at(at);
    at = next;
  }
}

void sbs_server::close_at(client_iterator at) {
  char address[sizeof at->address_text];
  std::memcpy(address, at->address_text, sizeof address);
  stats_gauge_add(stat_gauge::sbs_clients, -1);
  clients_.erase(at);  // closes the socket
  log_printf(log_level::info, "Connection terminated: %s", address);
}

void sbs_server::close_client(sbs_client& client) {
  const auto at = std::find_if(clients_.begin(), clients_.end(),
                               [&client](const sbs_client& each) { return &each == &client; });
  if (at != clients_.end()) {
    close_at(at);
    return;
  }
  log_write(log_level::error, "Close_socket: dclose not found.");
  client.socket.reset();
  log_printf(log_level::info, "Connection terminated: %s", client.address_text);
}

// Polls the listening socket and every client at once, without waiting, and
// leaves each client's result in its record. True when a connection is pending.
bool sbs_server::poll_sockets() {
  poll_set_.clear();
  // Left out while the gate is closed after an accept failure.
  poll_set_.push_back({listener_fd(), POLLIN, 0});
  for (const sbs_client& client : clients_) {
    poll_set_.push_back({client.socket.get(), POLLIN | POLLOUT | POLLPRI, 0});
  }
  if (::poll(poll_set_.data(), poll_set_.size(), 0) < 0) {
    std::perror("select: poll");
    end_process(1);
  }
  std::size_t index = 1;
  for (sbs_client& client : clients_) client.polled_events = poll_set_[index++].revents;
  return (poll_set_[0].revents & POLLIN) != 0;
}

// True when a connection is waiting on the listening socket (which may be in
// blocking mode, so it is never accepted from without asking first).
bool sbs_server::connection_pending() const {
  pollfd listener{listener_.get(), POLLIN, 0};
  return ::poll(&listener, 1, 0) > 0 && (listener.revents & POLLIN) != 0;
}

// Accepts the pending connections, up to the bound per pass.
void sbs_server::accept_pending() {
  std::size_t accepted = 0;
  do {
    if (!accept_one()) return;
  } while (++accepted < kSbsAcceptsPerPass && connection_pending());
}

int sbs_server::listener_fd() const {
  return gate_.open(std::chrono::steady_clock::now()) ? listener_.get() : -1;
}

// Urgent (out-of-band) data is the exceptional condition that ends a client.
void sbs_server::close_exceptional_clients() {
  walk_clients([](const sbs_client& client) { return (client.polled_events & POLLPRI) != 0; });
}

// Hands all of `queue` to every client, straight from the queue, after what it
// still holds; without clients the text is dropped. A client whose socket fails,
// or that falls more than kClientBacklogBound behind, is closed.
void sbs_server::send_queue_to_clients(byte_queue& queue) {
  const char* text = queue.data();
  const std::size_t count = queue.length;
  walk_clients([text, count](sbs_client& client) {
    if (count == 0 && client.backlog.held() == 0) return false;
    const client_send sent = client.backlog.send(client.socket.get(), text, count);
    if (sent == client_send::done) return false;
    if (sent == client_send::over_bound) stats_count(stat_counter::sbs_clients_dropped);
    log_write(log_level::debug, "Write to descriptor failed");
    return true;
  });
  byte_queue_consume(queue, nullptr, queue.length);
}

// Clients only listen; what they send is read and dropped. A read of 0 bytes
// means the client has closed its end. Only the clients that the poll found with
// something to read are read from.
void sbs_server::drain_client_input() {
  walk_clients([](const sbs_client& client) {
    if ((client.polled_events & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
    char discard[kClientReadBytes];
    return ::read(client.socket.get(), discard, sizeof discard) == 0;
  });
}

void sbs_server::accept_waiting() {
  if (listener_fd() >= 0 && connection_pending()) accept_pending();
}

void sbs_server::serve(byte_queue& queue) {
  if (poll_sockets()) accept_pending();
  close_exceptional_clients();
  send_queue_to_clients(queue);
  drain_client_input();
}

// Takes one waiting connection through the gate. False when no more should be
// tried in this pass (nothing waits, or accepting failed).
bool sbs_server::accept_one() {
  bool stop = false;
  std::optional<accepted_connection> connection =
      gate_.take(listener_.get(), clients_.size(), stop);
  if (stop) return false;
  if (!connection) return true;  // beyond the client limit: closed
  try {
    clients_.emplace_front();
  } catch (const std::bad_alloc&) {
    // A connection that cannot be recorded cannot be served.
    log_write(log_level::error, "New_descriptor: out of memory, connection closed");
    return true;
  }
  sbs_client& client = clients_.front();
  client.socket = std::move(connection->socket);
  std::memcpy(client.address_text, connection->address_text, sizeof client.address_text);
  log_printf(log_level::info, "Incoming connection: %s", client.address_text);
  stats_gauge_add(stat_gauge::sbs_clients, 1);
  return true;
}
