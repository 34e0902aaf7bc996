/*
 * Serves the recording over TCP. The constructor binds and listens, and serve polls the listening
 * socket every 50 ms and accepts clients. Each client gets its own thread, which runs a separate
 * replay with send_all as the writer. Each client thread closes its socket and then sets done. On
 * every round serve joins the finished threads, and it joins the rest once a stop is requested.
 * All threads read the same chunks and options, which must stay unchanged while serve runs.
 */
#include "tcp_output.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <list>
#include <memory>
#include <system_error>
#include <thread>

#include "stop_request.h"

namespace {

constexpr int kBacklog = 8;
constexpr int kPollMs = 50;

// One connected client and the thread that feeds it.
struct client_feed {
  int fd = -1;
  std::string peer;
  // Atomic because the client thread sets it while serve's reap reads it.
  std::atomic<bool> done{false};
  std::thread thread;
};

// Polls with a 50 ms timeout so a stop is noticed even when the peer stops reading. Each
// non-blocking send may be partial, and the sent prefix is dropped before the next try.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (stop_requested()) return false;
    pollfd ready{fd, POLLOUT, 0};
    // A timeout or poll error simply loops back to the stop check.
    if (::poll(&ready, 1, kPollMs) <= 0) continue;
    if ((ready.revents & (POLLERR | POLLHUP)) != 0) return false;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure shows up as a result
    // instead.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void feed_client(client_feed& client, const std::vector<timed_chunk>& chunks, const replay_options& options) {
  const replay_end end = replay(chunks, options, [&client](std::string_view bytes) { return send_all(client.fd, bytes); });
  if (end == replay_end::output_gone) std::cerr << "beastfeed-replay: client " << client.peer << " left\n";
  ::shutdown(client.fd, SHUT_RDWR);
  ::close(client.fd);
  // Set last, so reap joins only a thread that has finished with the socket.
  client.done = true;
}

// Joins the threads of clients that are done.
void reap(std::list<std::unique_ptr<client_feed>>& clients) {
  for (auto it = clients.begin(); it != clients.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = clients.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

// With port 0 the system picks the port, and getsockname below reads it back into port_.
tcp_output::tcp_output(const std::string& host, int port) : host_(host), port_(port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    error_ = "not an IPv4 address: " + host;
    return;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, kBacklog) != 0) {
    // errno still holds the error of whichever call in the chain failed first.
    error_ = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen_fd_ = fd;
}

tcp_output::~tcp_output() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string tcp_output::address() const { return "tcp:" + host_ + ":" + std::to_string(port_); }

void tcp_output::serve(const std::vector<timed_chunk>& chunks, const replay_options& options) {
  std::list<std::unique_ptr<client_feed>> clients;
  while (!stop_requested()) {
    reap(clients);
    pollfd ready{listen_fd_, POLLIN, 0};
    // Returning on timeout lets the loop recheck the stop flag and reap finished clients.
    if (::poll(&ready, 1, kPollMs) <= 0) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto client = std::make_unique<client_feed>();
    client->fd = fd;
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    client->peer = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
    std::cerr << "beastfeed-replay: client " << client->peer << " connected\n";
    // The reference stays valid after the move into the list, because the unique_ptr keeps the
    // feed at a fixed address.
    client_feed& feed = *client;
    try {
      feed.thread = std::thread(feed_client, std::ref(feed), std::cref(chunks), std::cref(options));
    } catch (const std::system_error&) {
      std::cerr << "beastfeed-replay: cannot serve " << client->peer << ": no thread\n";
      ::close(fd);
      continue;
    }
    clients.push_back(std::move(client));
  }
  // Each client's replay sees the same stop request and returns, so these joins end.
  for (auto& client : clients) client->thread.join();
}
