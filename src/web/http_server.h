#pragma once
// A small read-only HTTP server on a thread of its own (libmicrohttpd's internal
// polling thread): requests never reach the reader thread, and the reader never
// waits on a client. Connections are bounded in number, in memory and in time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct MHD_Daemon;
struct MHD_Connection;

// Most connections open at once; more are refused at once. Bounds the server's
// descriptors and memory (kConnectionMemoryBytes each).
inline constexpr unsigned kHttpMaxConnections = 64;
// Most connections from one address, so that one host cannot take every slot.
inline constexpr unsigned kHttpMaxConnectionsPerAddress = 8;
// Open connections past which every new one cuts the connection that has waited
// longest for its request to finish: slow clients from many addresses cannot hold
// every slot, and a real request, which needs milliseconds, always finds one free.
inline constexpr unsigned kHttpBusyConnections = kHttpMaxConnections - 16;
// Memory of one connection for the request head and the reply's head; a request
// whose head does not fit is refused.
inline constexpr std::size_t kHttpConnectionMemoryBytes = 16 * 1024;
// A connection that sends or takes nothing for this long is closed (the library
// takes whole seconds).
inline constexpr std::chrono::seconds kHttpIdleTimeout{5};
// A connection must finish a request (its head in, the answer out) within this
// time of opening or of its previous answer; a browser on the local network needs
// milliseconds, so a client that trickles its request is cut off here.
inline constexpr std::chrono::seconds kHttpRequestDeadline{5};
// Connections the listening socket queues before they are accepted.
inline constexpr unsigned kHttpListenBacklog = 64;

// The answer to one GET or HEAD.
struct http_reply {
  unsigned status = 200;
  std::string_view content_type;
  // Either a text that lives as long as the server (page files), or owned bytes.
  std::string_view fixed_body;
  std::string body;
  bool use_fixed_body = false;
  bool cacheable = false;  // page files may be kept by the browser; data never
};

// Maps a path (the request target without its query) to an answer.
using http_router = std::function<http_reply(std::string_view path)>;

class http_server {
 public:
  http_server() = default;
  ~http_server();
  http_server(const http_server&) = delete;
  http_server& operator=(const http_server&) = delete;

  // Listens on bind_address (dotted IPv4) and port. False with a reason when the
  // address is no IPv4 address or the port cannot be bound.
  bool start(const char* bind_address, std::uint16_t port, http_router router,
             std::string& reason);
  // Closes every connection and ends the server's thread at once, also while
  // every connection slot is taken.
  void stop();
  bool running() const { return daemon_ != nullptr; }

  // Cuts off every connection that has not finished a request within
  // kHttpRequestDeadline. Called about every quarter second from another thread.
  void enforce_deadlines(std::chrono::steady_clock::time_point now);

  // Callbacks from the server's thread (public for the C callbacks only).
  // answer is false when no reply could be queued: the library then closes the
  // connection.
  bool answer(MHD_Connection* connection, const char* url, const char* method);
  void connection_opened(MHD_Connection* connection);
  void connection_closed(MHD_Connection* connection);
  void request_finished(MHD_Connection* connection);

 private:
  struct tracked_connection {
    int fd = -1;
    std::chrono::steady_clock::time_point since;
    bool cut = false;
  };
  using connection_map = std::unordered_map<MHD_Connection*, tracked_connection>;

  // Past kHttpBusyConnections, cuts the connection (other than `newest`) whose
  // request has waited longest. Called with connections_lock_ held.
  void make_room(MHD_Connection* newest);

  MHD_Daemon* daemon_ = nullptr;
  http_router router_;
  std::mutex connections_lock_;
  connection_map connections_;
};
