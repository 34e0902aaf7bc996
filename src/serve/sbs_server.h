#pragma once
// SBS-1 (BaseStation) TCP server: hands the text of the SBS-1 queue to every
// connected client, one pass per reader pass, never waiting. What a client's
// socket does not take at once is held for it (serve/client_backlog.h); a
// client more than the bound behind is closed.

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "base/byte_queue.h"
#include "base/unique_fd.h"
#include "serve/accept_gate.h"
#include "serve/client_backlog.h"

// One connected client.
struct sbs_client {
  unique_fd socket;            // connected socket, non-blocking
  char address_text[16] = {};  // peer's IPv4 address, dotted decimal
  short polled_events = 0;     // what this pass's poll reported for the socket
  client_backlog backlog;      // text its socket has not taken yet
};

// Most connections accepted in one pass: a burst of clients is taken in a few
// passes, while a flood of them cannot hold up the decoding for long.
inline constexpr std::size_t kSbsAcceptsPerPass = 128;
// Pending connections the SBS-1 listening socket queues until a pass accepts them:
// room for a burst of clients connecting at once (the kernel may cap it lower, at
// net.core.somaxconn).
inline constexpr int kSbsListenBacklog = 1024;

// Opens the listening socket on every local IPv4 address at `port`. Invalid after
// the failure's message (console and log).
unique_fd open_sbs_listener(std::uint16_t port);

// The server: its listening socket and its clients. Only the reader thread uses
// it, so nothing in it is locked.
class sbs_server {
 public:
  // Holds at most `client_limit` clients: a connection beyond them is closed at once.
  explicit sbs_server(unique_fd listener, std::size_t client_limit = kDefaultClientLimit);
  ~sbs_server();
  sbs_server(const sbs_server&) = delete;
  sbs_server& operator=(const sbs_server&) = delete;

  // The listening socket, for a wait that a connecting client should end; -1
  // for a moment after an accept failed.
  int listener_fd() const;

  // One pass: accepts pending connections (up to the bound per pass), ends clients
  // with an exceptional condition, hands all of `queue` to every client (without
  // clients the text is dropped) and drops what clients sent.
  void serve(byte_queue& queue);
  // Accepts the connections waiting on the listening socket (up to the bound per
  // pass), without waiting for one.
  void accept_waiting();

  // Closes the client and takes it out of the list; a client that is not in the
  // list is reported and its socket closed all the same.
  void close_client(sbs_client& client);

  bool has_clients() const { return !clients_.empty(); }
  std::size_t client_count() const { return clients_.size(); }
  // The newest client first.
  const std::list<sbs_client>& clients() const { return clients_; }

 private:
  using client_iterator = std::list<sbs_client>::iterator;

  // Calls `serve` for every client, newest first; a client for which it returns
  // true is closed.
  template <typename Serve>
  void walk_clients(Serve serve);
  // Accepts one pending connection through the gate and adds it to the list.
  // False when no more should be tried in this pass.
  bool accept_one();
  void close_at(client_iterator at);
  bool poll_sockets();
  bool connection_pending() const;
  void accept_pending();
  void close_exceptional_clients();
  void send_queue_to_clients(byte_queue& queue);
  void drain_client_input();

  unique_fd listener_;
  accept_gate gate_;
  std::list<sbs_client> clients_;  // newest first
  // The poll set, kept between passes so that a pass allocates nothing.
  std::vector<pollfd> poll_set_;
};
