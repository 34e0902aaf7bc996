#pragma once
// What one client of a TCP output has yet to take: the bytes its socket refused,
// held for later passes up to a bound, so that a client that falls behind for a
// moment (a burst, a busy machine) loses nothing, while one that stays behind is
// closed instead of holding up the reader or the other clients.

#include <cstddef>
#include <cstdint>

#include "base/byte_queue.h"

// Most bytes held for one client. Some tens of seconds of a busy receiver's
// output: a client further behind than this is not reading.
inline constexpr std::uint32_t kClientBacklogBound = 2 * 1024 * 1024;

enum class client_send {
  done,        // everything went out or is held
  over_bound,  // the client is more than kClientBacklogBound behind
  failed,      // the socket failed: the client has gone
};

class client_backlog {
 public:
  // Sends what is held, then `count` bytes (none: only what is held), on the
  // non-blocking `socket`, never waiting; keeps what the socket does not take.
  client_send send(int socket, const char* bytes, std::size_t count);
  // Bytes held.
  std::size_t held() const { return queue_.length; }

 private:
  byte_queue queue_;
};
