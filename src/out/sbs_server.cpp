#include "out/sbs_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "base/byte_queue.h"
#include "base/log.h"
#include "base/stats.h"
#include "base/process_exit.h"

namespace {

// Largest single write to a client socket: a busy pass's text (some tens of
// kilobytes) leaves in one or two system calls per client.
constexpr std::size_t kClientWriteBytes = 64 * 1024;
// Largest read of what a client sent (it is discarded).
constexpr std::size_t kClientReadBytes = 8190;

// Only the reader thread serves clients, so none of this is locked.
std::unique_ptr<sbs_client> client_list;
// The client after the one being served during a walk; Close_socket keeps it valid.
sbs_client* next_client = nullptr;
// The poll set, kept between passes so that a pass allocates nothing.
std::vector<pollfd> poll_set;

// Calls `serve` for every client, newest first; `serve` may close the client.
template <typename Serve>
void walk_clients(Serve serve) {
  for (sbs_client* client = client_list.get(); client != nullptr; client = next_client) {
    next_client = client->next.get();
    serve(client);
  }
  next_client = nullptr;
}

// Polls the listening socket and every client at once, without waiting, and
// leaves each client's result in its record. True when a connection is pending.
bool poll_sockets(int listen_fd) {
  poll_set.clear();
  poll_set.push_back({listen_fd, POLLIN, 0});
  for (sbs_client* client = client_list.get(); client != nullptr; client = client->next.get()) {
    poll_set.push_back({client->descriptor, POLLIN | POLLOUT | POLLPRI, 0});
  }
  if (::poll(poll_set.data(), poll_set.size(), 0) < 0) {
    std::perror("select: poll");
    end_process(1);
  }
  std::size_t index = 1;
  for (sbs_client* client = client_list.get(); client != nullptr; client = client->next.get()) {
    client->polled_events = poll_set[index++].revents;
  }
  return (poll_set[0].revents & POLLIN) != 0;
}

// Urgent (out-of-band) data is the exceptional condition that ends a client.
void close_exceptional_clients() {
  walk_clients([](sbs_client* client) {
    if ((client->polled_events & POLLPRI) != 0) Close_socket(client);
  });
}

void send_piece_to_clients(const char* piece, std::size_t count) {
  walk_clients([piece, count](sbs_client* client) {
    if (!write_to_descriptor(client, piece, count)) {
      log_write(log_level::debug, "Write to descriptor failed");
      Close_socket(client);
    }
  });
}

// Hands all of sbs_queue to every client, straight from the queue; without
// clients the text is dropped.
void send_queue_to_clients() {
  byte_queue& queue = sbs_queue();
  if (queue.length > 0 && client_list != nullptr) send_piece_to_clients(queue.data(), queue.length);
  byte_queue_consume(queue, nullptr, queue.length);
}

// Clients only listen; what they send is read and dropped. A read of 0 bytes
// means the client has closed its end. Only the clients that the poll found with
// something to read are read from.
void drain_client_input() {
  walk_clients([](sbs_client* client) {
    if ((client->polled_events & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    char discard[kClientReadBytes];
    if (::read(client->descriptor, discard, sizeof discard) == 0) Close_socket(client);
  });
}

// Takes the record out of the list; null when it is not there.
std::unique_ptr<sbs_client> unlink_client(sbs_client* client) {
  std::unique_ptr<sbs_client>* link = &client_list;
  while (*link != nullptr && link->get() != client) link = &(*link)->next;
  if (*link == nullptr) return nullptr;
  std::unique_ptr<sbs_client> owned = std::move(*link);
  *link = std::move(owned->next);
  return owned;
}

// True when a connection is waiting on the listening socket (which may be in
// blocking mode, so it is never accepted from without asking first).
bool connection_pending(int listen_fd) {
  pollfd listener{listen_fd, POLLIN, 0};
  return ::poll(&listener, 1, 0) > 0 && (listener.revents & POLLIN) != 0;
}

// Accepts the pending connections, up to the bound per pass.
void accept_pending(int listen_fd) {
  std::size_t accepted = 0;
  do {
    if (!New_descriptor(listen_fd)) return;
  } while (++accepted < kSbsAcceptsPerPass && connection_pending(listen_fd));
}

}  // namespace

void sbs_accept_waiting(int listen_fd) {
  if (connection_pending(listen_fd)) accept_pending(listen_fd);
}

void sbs_service(int listen_fd) {
  if (poll_sockets(listen_fd)) accept_pending(listen_fd);
  close_exceptional_clients();
  send_queue_to_clients();
  drain_client_input();
}

bool New_descriptor(int listen_fd) {
  sockaddr_in peer{};
  socklen_t peer_size = sizeof peer;
  const int fd = ::accept(listen_fd, reinterpret_cast<sockaddr*>(&peer), &peer_size);
  if (fd < 0) {
    std::perror("New_descriptor: accept");
    return false;
  }
  if (::fcntl(fd, F_SETFL, O_NONBLOCK) < 0) {
    std::perror("New_descriptor: fcntl: FNDELAY");
    ::close(fd);
    return false;
  }
  std::unique_ptr<sbs_client> client;
  try {
    client = std::make_unique<sbs_client>();
  } catch (const std::bad_alloc&) {
    // A connection that cannot be recorded cannot be served.
    log_write(log_level::error, "New_descriptor: out of memory, connection closed");
    ::close(fd);
    return false;
  }
  client->descriptor = fd;
  const auto* octets = reinterpret_cast<const unsigned char*>(&peer.sin_addr.s_addr);
  std::snprintf(client->address_text, sizeof client->address_text, "%lu.%lu.%lu.%lu",
                static_cast<unsigned long>(octets[0]), static_cast<unsigned long>(octets[1]),
                static_cast<unsigned long>(octets[2]), static_cast<unsigned long>(octets[3]));
  log_printf(log_level::info, "Incoming connection: %s", client->address_text);
  client->next = std::move(client_list);
  client_list = std::move(client);
  stats_gauge_add(stat_gauge::sbs_clients, 1);
  return true;
}

void Close_socket(sbs_client* client) {
  if (client == next_client) next_client = client->next.get();
  std::unique_ptr<sbs_client> owned = unlink_client(client);
  if (owned == nullptr) log_write(log_level::error, "Close_socket: dclose not found.");
  if (owned != nullptr) stats_gauge_add(stat_gauge::sbs_clients, -1);
  ::close(client->descriptor);
  log_printf(log_level::info, "Connection terminated: %s", client->address_text);
}

bool write_to_descriptor(sbs_client* client, const char* bytes, std::size_t count) {
  std::size_t written = 0;
  while (written < count) {
    const std::size_t piece = std::min(count - written, kClientWriteBytes);
    // MSG_NOSIGNAL: a client that has gone away is an error here, not a signal.
    const ssize_t result = ::send(client->descriptor, bytes + written, piece, MSG_NOSIGNAL);
    if (result <= 0) return false;
    written += static_cast<std::size_t>(result);
  }
  return true;
}

sbs_client* sbs_clients() { return client_list.get(); }

std::size_t sbs_client_count() {
  std::size_t count = 0;
  for (sbs_client* client = client_list.get(); client != nullptr; client = client->next.get()) {
    ++count;
  }
  return count;
}

void sbs_clients_reset() {
  while (client_list != nullptr) {
    std::unique_ptr<sbs_client> client = std::move(client_list);
    client_list = std::move(client->next);
    ::close(client->descriptor);
  }
  next_client = nullptr;
  stats_gauge_set(stat_gauge::sbs_clients, 0);
}
