#include "serve/sbs_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "base/byte_queue.h"
#include "base/log.h"
#include "base/process_exit.h"
#include "base/stats.h"

namespace {

// Largest single write to a client socket: a busy pass's text (some tens of
// kilobytes) leaves in one or two system calls per client.
constexpr std::size_t kClientWriteBytes = 64 * 1024;
// Largest read of what a client sent (it is discarded).
constexpr std::size_t kClientReadBytes = 8190;

// Logs why the listening socket could not be set up; the socket is closed by
// its owner going away.
unique_fd fail_listener(const char* message) {
  log_exit_message(message);
  return unique_fd();
}

// Writes the whole block in writes of at most kClientWriteBytes. False when a
// write fails (the client has gone or its socket is full).
bool write_to_client(const sbs_client& client, const char* bytes, std::size_t count) {
  std::size_t written = 0;
  while (written < count) {
    const std::size_t piece = std::min(count - written, kClientWriteBytes);
    // MSG_NOSIGNAL: a client that has gone away is an error here, not a signal.
    const ssize_t result = ::send(client.socket.get(), bytes + written, piece, MSG_NOSIGNAL);
    if (result <= 0) return false;
    written += static_cast<std::size_t>(result);
  }
  return true;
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
    const int error = errno;
    fail_listener("Unable bind SBS socket");
    // The port and the reason; a port in use is most often another decoder's.
    log_exit_printf("SBS-1 port %d: %s%s", static_cast<int>(port), std::strerror(error),
                    error == EADDRINUSE ? ": set another sbs_port in beast.cfg" : "");
    return unique_fd();
  }
  if (::listen(listener.get(), kSbsListenBacklog) < 0) {
    return fail_listener("Unable listen SBS socket");
  }
  return listener;
}

sbs_server::sbs_server(unique_fd listener) : listener_(std::move(listener)) {}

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
  poll_set_.push_back({listener_.get(), POLLIN, 0});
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

// Urgent (out-of-band) data is the exceptional condition that ends a client.
void sbs_server::close_exceptional_clients() {
  walk_clients([](const sbs_client& client) { return (client.polled_events & POLLPRI) != 0; });
}

// Hands all of `queue` to every client, straight from the queue; without
// clients the text is dropped.
void sbs_server::send_queue_to_clients(byte_queue& queue) {
  if (queue.length > 0 && !clients_.empty()) {
    const char* text = queue.data();
    const std::size_t count = queue.length;
    walk_clients([text, count](const sbs_client& client) {
      if (write_to_client(client, text, count)) return false;
      log_write(log_level::debug, "Write to descriptor failed");
      return true;
    });
  }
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
  if (connection_pending()) accept_pending();
}

void sbs_server::serve(byte_queue& queue) {
  if (poll_sockets()) accept_pending();
  close_exceptional_clients();
  send_queue_to_clients(queue);
  drain_client_input();
}

bool sbs_server::accept_one() {
  sockaddr_in peer{};
  socklen_t peer_size = sizeof peer;
  unique_fd socket(::accept(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &peer_size));
  if (!socket) {
    std::perror("New_descriptor: accept");
    return false;
  }
  if (::fcntl(socket.get(), F_SETFL, O_NONBLOCK) < 0) {
    std::perror("New_descriptor: fcntl: FNDELAY");
    return false;
  }
  try {
    clients_.emplace_front();
  } catch (const std::bad_alloc&) {
    // A connection that cannot be recorded cannot be served.
    log_write(log_level::error, "New_descriptor: out of memory, connection closed");
    return false;
  }
  sbs_client& client = clients_.front();
  client.socket = std::move(socket);
  const auto* octets = reinterpret_cast<const unsigned char*>(&peer.sin_addr.s_addr);
  std::snprintf(client.address_text, sizeof client.address_text, "%lu.%lu.%lu.%lu",
                static_cast<unsigned long>(octets[0]), static_cast<unsigned long>(octets[1]),
                static_cast<unsigned long>(octets[2]), static_cast<unsigned long>(octets[3]));
  log_printf(log_level::info, "Incoming connection: %s", client.address_text);
  stats_gauge_add(stat_gauge::sbs_clients, 1);
  return true;
}
