#pragma once
// The UDP relay: the relay lines of a pass leave as datagrams to one destination,
// each datagram ending at a line end.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/byte_queue.h"
#include "base/unique_fd.h"

// Largest relay datagram. Each datagram ends at a line end, so it holds only
// whole relay lines.
inline constexpr std::size_t kRelayDatagramBytes = 8191;
// Most relay datagrams handed to the kernel in one system call (a busy pass makes
// about a dozen).
inline constexpr std::size_t kRelayBatchDatagrams = 32;

// Bytes at the front of `held` bytes of relay lines that go in one datagram: as
// many whole lines as fit. Only a line longer than a datagram (never made) would
// be cut.
std::size_t relay_datagram_length(const char* bytes, std::size_t held);

class relay_sender {
 public:
  // Opens the socket for a destination given as a dotted IPv4 address. None after
  // the message when the socket cannot be opened or the address is no IPv4 address.
  static std::optional<relay_sender> open(const std::string& address, std::uint16_t port);

  // Sends all of `queue` as consecutive datagrams, straight from the queue in
  // batches, and empties it. A datagram that cannot be sent is reported and lost;
  // the others still go.
  void send(byte_queue& queue);

 private:
  relay_sender(unique_fd socket, const sockaddr_in& destination)
      : socket_(std::move(socket)), destination_(destination) {}

  void send_datagrams(mmsghdr* messages, std::size_t count);

  unique_fd socket_;
  sockaddr_in destination_{};
};
