/*
 * Sends relay lines as UDP datagrams to one IPv4 destination. send cuts the queue into datagrams
 * that end at line ends, batches up to kRelayBatchDatagrams of them as iovecs pointing straight
 * into the queue, hands each batch to sendmmsg and only then consumes the batched bytes.
 */
#include "serve/relay_sender.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/stats.h"

std::size_t relay_datagram_length(const char* bytes, std::size_t held) {
  const std::size_t limit = std::min<std::size_t>(held, kRelayDatagramBytes);
  // The caller passes at least one byte. Example: 100 held bytes ending in a newline give 100;
  // 10000 held bytes whose last newline within the first 8191 is at offset 8000 give 8001.
  if (limit == held && bytes[limit - 1] == '\n') return held;
  const void* last_end = ::memrchr(bytes, '\n', limit);
  // With no line end within the limit, the datagram is cut at the limit.
  if (last_end == nullptr) return limit;
  return static_cast<std::size_t>(static_cast<const char*>(last_end) - bytes + 1);
}

std::optional<relay_sender> relay_sender::open(const std::string& address, std::uint16_t port) {
  unique_fd socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (!socket) {
    std::perror("socket");
    return std::nullopt;
  }
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(port);
  // inet_aton returns 0 for an address it cannot parse.
  if (::inet_aton(address.c_str(), &destination.sin_addr) == 0) {
    std::fputs("inet_aton() failed\n", stderr);
    return std::nullopt;
  }
  return relay_sender(std::move(socket), destination);
}

// Sends the datagrams with as few system calls as the kernel allows.
void relay_sender::send_datagrams(mmsghdr* messages, std::size_t count) {
  std::size_t next = 0;
  while (next < count) {
    // sendmmsg may send only some of the messages; the loop resumes from the first unsent one.
    const int sent =
        ::sendmmsg(socket_.get(), messages + next, static_cast<unsigned>(count - next), 0);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      std::perror("sendto");
      // A failed datagram is reported and skipped so the rest of the batch still goes.
      ++next;
      continue;
    }
    stats_count(stat_counter::relay_datagrams, static_cast<std::uint64_t>(sent));
    next += static_cast<std::size_t>(sent);
  }
}

void relay_sender::send(byte_queue& queue) {
  while (queue.length > 0) {
    std::array<iovec, kRelayBatchDatagrams> pieces{};
    std::array<mmsghdr, kRelayBatchDatagrams> messages{};
    std::size_t count = 0;
    std::size_t batched = 0;
    while (count < kRelayBatchDatagrams && batched < queue.length) {
      char* start = queue.data() + batched;
      const std::size_t length = relay_datagram_length(start, queue.length - batched);
      pieces[count] = {start, length};
      msghdr& header = messages[count].msg_hdr;
      header.msg_name = &destination_;
      header.msg_namelen = sizeof destination_;
      header.msg_iov = &pieces[count];
      header.msg_iovlen = 1;
      batched += length;
      ++count;
    }
    send_datagrams(messages.data(), count);
    // Bytes are consumed only after sending, because the iovecs point into the queue's storage.
    byte_queue_consume(queue, nullptr, static_cast<std::uint32_t>(batched));
  }
}
