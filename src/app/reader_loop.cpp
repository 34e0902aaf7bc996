#include "app/reader_loop.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "app/process_control.h"
#include "base/byte_queue.h"
#include "base/clock.h"
#include "base/config.h"
#include "base/log.h"
#include "base/process_exit.h"
#include "base/stats.h"
#include "out/sbs_server.h"
#include "publish/sbs_lines.h"
#include "tracking/process_tracker.h"

namespace {

// Opens the relay socket when a relay is configured. False after the message when
// it cannot be opened or the address is no IPv4 address.
bool open_relay_socket(reader_state& state) {
  const config_values& settings = config();
  if (settings.quv_udp_ip == nullptr) return true;
  state.relay_socket.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (!state.relay_socket) {
    std::perror("socket");
    return false;
  }
  state.relay_destination = {};
  state.relay_destination.sin_family = AF_INET;
  state.relay_destination.sin_port = htons(static_cast<std::uint16_t>(settings.quv_udp_port));
  if (::inet_aton(settings.quv_udp_ip, &state.relay_destination.sin_addr) == 0) {
    std::fputs("inet_aton() failed\n", stderr);
    return false;
  }
  return true;
}

// Logs why the SBS-1 listening socket could not be set up and closes it; false,
// for the failed setup to return.
bool fail_sbs_setup(reader_state& state, const char* message) {
  log_exit_message(message);
  state.sbs_listener.reset();
  return false;
}

// Opens the SBS-1 listening socket when the server is on. False after the message
// when it cannot be set up.
bool open_sbs_listener(reader_state& state) {
  const config_values& settings = config();
  if (settings.sbs_out == 0) return true;
  state.sbs_listener.reset(::socket(AF_INET, SOCK_STREAM, 0));
  if (!state.sbs_listener) return fail_sbs_setup(state, "Unable to create SBS socket");
  const int fd = state.sbs_listener.get();
  const int reuse = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) < 0) {
    return fail_sbs_setup(state, "Unable to set SBS socket options");
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<std::uint16_t>(settings.sbs_port));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
    return fail_sbs_setup(state, "Unable bind SBS socket");
  }
  if (::listen(fd, kSbsListenBacklog) < 0) {
    return fail_sbs_setup(state, "Unable listen SBS socket");
  }
  return true;
}

// One read from the source into intake_queue, within what is left of the pass
// limit. Returns the number of bytes read (0: nothing there, or the limit reached).
std::size_t read_once(reader_state& state) {
  if (state.bytes_read >= kPassReadLimit) return 0;
  const intake_read got =
      state.source->read(state.read_buffer.data(), kPassReadLimit - state.bytes_read);
  // A part line or record from before cannot be finished by the new stream.
  if (got.new_stream) byte_queue_consume(intake_queue(), nullptr, intake_queue().length);
  if (got.bytes == 0) return 0;
  // A full queue loses these bytes; nothing else can be done with them.
  byte_queue_append(intake_queue(), state.read_buffer.data(),
                    static_cast<std::uint32_t>(got.bytes));
  state.bytes_read += got.bytes;
  stats_count(stat_counter::bytes_read, got.bytes);
  return got.bytes;
}

// Reads what the source holds into intake_queue, up to the pass limit, without
// cutting it.
void read_intake(reader_state& state) {
  while (read_once(state) > 0) {
  }
}

// Cuts what the pause read, then reads the source up to the pass limit, cutting
// after every read: while the lines of one read are decoded the terminal refills
// its 4 KB buffer, so the next read finds bytes instead of waiting for the kernel
// to move them. True when the cut bytes held real frames.
bool read_and_cut(reader_state& state) {
  bool found_frames = cut_intake(intake_queue(), state.dispatch).found_frames;
  while (read_once(state) > 0) {
    if (cut_intake(intake_queue(), state.dispatch).found_frames) found_frames = true;
  }
  return found_frames;
}

// Bytes at the front of `held` bytes of relay lines that go in one datagram: as
// many whole lines as fit. Only a line longer than a datagram (never made) would
// be cut.
std::size_t datagram_length(const char* bytes, std::size_t held) {
  const std::size_t limit = std::min<std::size_t>(held, kRelayDatagramBytes);
  if (limit == held && bytes[limit - 1] == '\n') return held;
  const void* last_end = ::memrchr(bytes, '\n', limit);
  if (last_end == nullptr) return limit;
  return static_cast<std::size_t>(static_cast<const char*>(last_end) - bytes + 1);
}

// Sends the datagrams with as few system calls as the kernel allows. A datagram
// that cannot be sent is reported and lost; the others still go.
void send_datagrams(int fd, mmsghdr* messages, std::size_t count) {
  std::size_t next = 0;
  while (next < count) {
    const int sent = ::sendmmsg(fd, messages + next, static_cast<unsigned>(count - next), 0);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      std::perror("sendto");
      ++next;
      continue;
    }
    stats_count(stat_counter::relay_datagrams, static_cast<std::uint64_t>(sent));
    next += static_cast<std::size_t>(sent);
  }
}

// Sends all of relay_queue as consecutive datagrams, each ending at a line end,
// straight from the queue in batches; without a destination the lines are dropped.
void send_relay(reader_state& state) {
  byte_queue& queue = relay_queue();
  if (!state.relay_socket) {
    byte_queue_consume(queue, nullptr, queue.length);
    return;
  }
  while (queue.length > 0) {
    std::array<iovec, kRelayBatchDatagrams> pieces{};
    std::array<mmsghdr, kRelayBatchDatagrams> messages{};
    std::size_t count = 0;
    std::size_t batched = 0;
    while (count < kRelayBatchDatagrams && batched < queue.length) {
      char* start = queue.data() + batched;
      const std::size_t length = datagram_length(start, queue.length - batched);
      pieces[count] = {start, length};
      msghdr& header = messages[count].msg_hdr;
      header.msg_name = &state.relay_destination;
      header.msg_namelen = sizeof state.relay_destination;
      header.msg_iov = &pieces[count];
      header.msg_iovlen = 1;
      batched += length;
      ++count;
    }
    send_datagrams(state.relay_socket.get(), messages.data(), count);
    byte_queue_consume(queue, nullptr, static_cast<std::uint32_t>(batched));
  }
}

// Says when the bytes read hold no frame, and when frames are found again.
void watch_for_frames(reader_state& state, std::size_t bytes, bool frame_accepted) {
  const frames_report report =
      state.frames_watch.pass(std::chrono::steady_clock::now(), bytes, frame_accepted);
  if (report.news == frames_news::missing) {
    log_printf(log_level::warning,
               "No frames in %lld s: %llu bytes arrived but held neither AVR lines nor binary "
               "records; %s",
               static_cast<long long>(report.span.count()),
               static_cast<unsigned long long>(report.bytes),
               state.source->advice_without_frames());
  } else if (report.news == frames_news::back) {
    log_write(log_level::info, "Frames found again");
  }
}

// Waits on an idle line until the source has bytes, a client connects, a request
// comes or kIdleWait has passed.
void wait_while_idle(reader_state& state, int source_fd) {
  std::array<pollfd, 3> waits{
      {{source_fd, POLLIN, 0},
       {control_wake_fd(), POLLIN, 0},
       {state.sbs_listener.valid() ? state.sbs_listener.get() : -1, POLLIN, 0}}};
  const int ready = ::poll(waits.data(), waits.size(), static_cast<int>(kIdleWait.count()));
  // A request is taken in full here; the source or the listener may stay ready.
  state.wait_woken_by_input = ready > 0 && (waits[0].revents != 0 || waits[2].revents != 0);
  if (ready > 0 && waits[1].revents != 0) drain_control_wakes();
}

}  // namespace

bool reader_setup(reader_state& state) {
  std::signal(SIGPIPE, SIG_IGN);
  if (!open_relay_socket(state) || !open_sbs_listener(state)) return false;
  sbs_lines_enable(state.sbs_listener.valid());
  state.source = take_intake_source();
  sbs_clients_reset();
  return true;
}

void reader_pass(reader_state& state) {
  if (state.sbs_listener) {
    // A client that connected before the pass's bytes were read gets their lines;
    // with no client at all, no line is made.
    sbs_accept_waiting(state.sbs_listener.get());
    sbs_lines_enable(sbs_clients() != nullptr);
  }
  const bool found_frames = read_and_cut(state);
  watch_for_frames(state, state.bytes_read, found_frames);
  state.line_was_idle = state.bytes_read == 0;
  state.last_pass_bytes = state.bytes_read;
  // Only a wait followed by a pass that read nothing may have been woken for nothing.
  if (!state.line_was_idle) state.wait_woken_by_input = false;
  state.bytes_read = 0;
  send_relay(state);
  if (state.sbs_listener) sbs_service(state.sbs_listener.get());
  process_tracker().table().expire(clock_now());
}

void reader_pause(reader_state& state) {
  if (state.line_was_idle) {
    const int source_fd = state.source->wait_fd();
    // A source that reads as ready but gives nothing (a line hanging up, say), or
    // a listener whose connection cannot be taken (no descriptor left), would end
    // every wait at once: after such a wake one plain pause comes first.
    const bool wait_is_useless = source_fd < 0 || state.wait_woken_by_input;
    state.wait_woken_by_input = false;
    if (wait_is_useless) {
      std::this_thread::sleep_for(kPassPause);
    } else {
      wait_while_idle(state, source_fd);
    }
    return;
  }
  // A pass that stopped at its read limit left bytes waiting (a feed catching up
  // after a stall, a line faster than the passes): the next pass reads them at once.
  if (state.last_pass_bytes >= kPassReadLimit) return;
  if (state.last_pass_bytes < kSlicedPassBytes) {
    std::this_thread::sleep_for(kPassPause);
    return;
  }
  // The pass that follows reads the device itself, so the last slice does not.
  for (unsigned slice = 0; slice < kPauseSlices; ++slice) {
    std::this_thread::sleep_for(kPassPause / kPauseSlices);
    if (slice + 1 < kPauseSlices) read_intake(state);
  }
}

void reader_thread() {
  // Large buffers: kept off the thread's stack.
  auto state = std::make_unique_for_overwrite<reader_state>();
  if (!reader_setup(*state)) end_process(1);
  while (!stop_requested()) {
    // The frame log is written on this thread alone, so it is reopened here.
    if (take_log_reopen_request()) log_reopen();
    reader_pass(*state);
    reader_pause(*state);
  }
}
