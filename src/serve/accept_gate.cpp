/*
 * Takes one connection at a time for a TCP server. take first checks the pause gate, then accepts
 * without blocking, and sorts the outcome into nothing waiting, a failure that pauses the gate, a
 * connection over the client limit, or a kept connection. Two report_pace members keep each kind
 * of message to once per interval.
 */
#include "serve/accept_gate.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/log.h"

namespace {

void write_peer_text(const sockaddr_in& peer, char* text) {
  // s_addr is in network byte order, so its first byte in memory is the first dotted octet.
  const auto* octets = reinterpret_cast<const unsigned char*>(&peer.sin_addr.s_addr);
  std::snprintf(text, kPeerTextSize, "%u.%u.%u.%u", unsigned{octets[0]}, unsigned{octets[1]},
                unsigned{octets[2]}, unsigned{octets[3]});
}

// Nothing waits, or the one that waited went away before it was taken.
bool nothing_to_take(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED;
}

}  // namespace

bool report_pace::due(std::chrono::steady_clock::time_point now) {
  // The first call is always due. With calls at 0 s, 30 s and 61 s, they return true, false and
  // true.
  if (last_ && now - *last_ < kAcceptReportInterval) return false;
  last_ = now;
  return true;
}

std::optional<accepted_connection> accept_gate::take(int listener, std::size_t clients,
                                                     bool& stop) {
  const auto now = std::chrono::steady_clock::now();
  // Cleared on every call so the caller never sees a stale value.
  stop = false;
  if (!open(now)) {
    stop = true;
    return std::nullopt;
  }
  sockaddr_in peer{};
  socklen_t peer_size = sizeof peer;
  accepted_connection connection;
  connection.socket.reset(::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_size,
                                    SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!connection.socket) {
    const int error = errno;
    stop = true;
    // These errors leave the gate open; any other error pauses it.
    if (nothing_to_take(error)) return std::nullopt;
    paused_until_ = now + kAcceptPause;
    if (failure_reports_.due(now)) {
      log_printf(log_level::error, "Unable to accept a %s client: %s", server_name_,
                 std::strerror(error));
    }
    return std::nullopt;
  }
  // A successful accept ends any pause.
  paused_until_.reset();
  write_peer_text(peer, connection.address_text);
  // `clients` excludes this connection: with a limit of 64 and 64 held, this one is refused.
  if (clients >= client_limit_) {
    if (limit_reports_.due(now)) {
      log_printf(log_level::warning,
                 "%s client limit of %zu reached: connection from %s closed (told once a minute)",
                 server_name_, client_limit_, connection.address_text);
    }
    return std::nullopt;  // closed as it goes
  }
  return connection;
}
