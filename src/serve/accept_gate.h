#pragma once
// How a TCP server of the reader takes connections: accepted without waiting,
// each server holding at most its client limit (a connection beyond it is
// accepted and closed at once, said at the warning level once a minute), and an
// accept failure (no descriptor left, say) reported once a minute while the
// listening socket is left alone for a moment, so that a socket that stays
// readable cannot keep the reader busy.

#include <chrono>
#include <cstddef>
#include <optional>

#include "base/unique_fd.h"

// A connection's peer address as dotted decimal IPv4 ("255.255.255.255" and a NUL).
inline constexpr std::size_t kPeerTextSize = 16;
// Most connections accepted in one pass: a burst of clients is taken in a few
// passes, while a flood of them cannot hold up the decoding for long.
inline constexpr std::size_t kAcceptsPerPass = 128;
// How often the refusals beyond the client limit and the accept failures are told.
inline constexpr std::chrono::seconds kAcceptReportInterval{60};
// How long the listening socket is left alone after an accept failed.
inline constexpr std::chrono::milliseconds kAcceptPause{1000};
// Clients one server holds unless the settings say otherwise.
inline constexpr std::size_t kDefaultClientLimit = 64;

// A connection taken from the listening socket.
struct accepted_connection {
  unique_fd socket;                  // non-blocking
  char address_text[kPeerTextSize] = {};
};

// Says something at most once per kAcceptReportInterval.
class report_pace {
 public:
  bool due(std::chrono::steady_clock::time_point now);

 private:
  std::optional<std::chrono::steady_clock::time_point> last_;
};

class accept_gate {
 public:
  // `server_name` names the server in its messages ("SBS-1", "binary-record", ...).
  accept_gate(const char* server_name, std::size_t client_limit)
      : server_name_(server_name), client_limit_(client_limit) {}

  // Whether the listening socket may be asked for connections now (false for a
  // while after an accept failed).
  bool open(std::chrono::steady_clock::time_point now) const {
    return !paused_until_ || now >= *paused_until_;
  }
  // Takes one waiting connection from `listener` for a server holding `clients`
  // clients. None when nothing waits, the connection was beyond the limit (it is
  // closed) or accepting failed (told once a minute; the gate closes for
  // kAcceptPause). `stop` is set when no more should be tried in this pass.
  std::optional<accepted_connection> take(int listener, std::size_t clients, bool& stop);

 private:
  const char* server_name_;
  std::size_t client_limit_;
  std::optional<std::chrono::steady_clock::time_point> paused_until_;
  report_pace limit_reports_;
  report_pace failure_reports_;
};
