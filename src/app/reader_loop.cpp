#include "app/reader_loop.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "app/process_control.h"
#include "app/serial_port.h"
#include "base/byte_queue.h"
#include "base/clock.h"
#include "base/config.h"
#include "base/log.h"
#include "base/process_exit.h"
#include "base/stats.h"
#include "modes/aircraft_table.h"
#include "out/sbs_server.h"
#include "publish/sbs_lines.h"

namespace {

int open_relay_socket(reader_state& state) {
  const config_values& settings = config();
  if (settings.quv_udp_ip == nullptr) return 0;
  state.relay_socket.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (!state.relay_socket) {
    std::perror("socket");
    return 1;
  }
  state.relay_destination = {};
  state.relay_destination.sin_family = AF_INET;
  state.relay_destination.sin_port = htons(static_cast<std::uint16_t>(settings.quv_udp_port));
  if (::inet_aton(settings.quv_udp_ip, &state.relay_destination.sin_addr) == 0) {
    std::fputs("inet_aton() failed\n", stderr);
    return 1;
  }
  return 0;
}

int fail_sbs_setup(reader_state& state, const char* message) {
  log_exit_message(message);
  state.sbs_listener.reset();
  return 1;
}

int open_sbs_listener(reader_state& state) {
  const config_values& settings = config();
  if (settings.sbs_out == 0) return 0;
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
  return 0;
}

// The device has gone: an error other than "nothing yet", or the end of the
// stream, which a terminal only reports once the line has hung up.
[[noreturn]] void serial_failed(int error) {
  errno = error;
  std::perror("serial, read");
  end_process(1);
}

// Reads what the device holds into intake_queue, up to the pass limit. Returns
// the number of bytes read.
std::size_t read_serial(reader_state& state) {
  std::size_t total = 0;
  while (state.bytes_read < kPassReadLimit) {
    const ssize_t got =
        ::read(state.serial, state.read_buffer.data(), kPassReadLimit - state.bytes_read);
    if (got > 0) {
      // A full queue loses these bytes; nothing else can be done with them.
      byte_queue_append(intake_queue(), state.read_buffer.data(), static_cast<std::uint32_t>(got));
      total += static_cast<std::size_t>(got);
      stats_count(stat_counter::bytes_read, static_cast<std::uint64_t>(got));
      state.bytes_read += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) {
      if (state.serial_is_terminal) serial_failed(EIO);
      break;
    }
    if (errno != EAGAIN) serial_failed(errno);
    break;
  }
  return total;
}

// Sends all of relay_queue as consecutive datagrams; without a destination the
// lines are dropped. A datagram may end inside a line: the next one finishes it.
void send_relay(reader_state& state) {
  byte_queue& queue = relay_queue();
  while (queue.length > 0) {
    const std::uint32_t taken = byte_queue_consume(queue, state.datagram.data(),
                                                   static_cast<std::uint32_t>(state.datagram.size()));
    if (!state.relay_socket) continue;
    if (::sendto(state.relay_socket.get(), state.datagram.data(), taken, 0,
                 reinterpret_cast<const sockaddr*>(&state.relay_destination),
                 sizeof state.relay_destination) < 0) {
      std::perror("sendto");
      continue;
    }
    stats_count(stat_counter::relay_datagrams);
  }
}

void expire_one_aircraft() {
  std::lock_guard<std::mutex> hold(data_lock());
  aircraft_expire(clock_now());
}

}  // namespace

int reader_setup(reader_state& state) {
  std::signal(SIGPIPE, SIG_IGN);
  if (open_relay_socket(state) != 0) return 1;
  if (open_sbs_listener(state) != 0) return 1;
  sbs_lines_enable(state.sbs_listener.valid());
  state.serial = serial_fd();
  state.serial_is_terminal = state.serial >= 0 && ::isatty(state.serial) == 1;
  sbs_clients_reset();
  return 0;
}

void reader_pass(reader_state& state) {
  if (read_serial(state) == 0 && state.bytes_read == 0) ::usleep(kIdleReadPauseMicroseconds);
  cut_lines(intake_queue(), state.dispatch);
  state.bytes_read = 0;
  send_relay(state);
  if (state.sbs_listener) sbs_service(state.sbs_listener.get());
  expire_one_aircraft();
}

void reader_pause(reader_state& state) {
  for (unsigned slice = 0; slice < kPauseSlices; ++slice) {
    ::usleep(kPassPauseMicroseconds / kPauseSlices);
    read_serial(state);
  }
}

void reader_thread() {
  // Large buffers: kept off the thread's stack.
  auto state = std::make_unique<reader_state>();
  if (reader_setup(*state) != 0) end_process(1);
  while (!stop_requested()) {
    // The frame log is written on this thread alone, so it is reopened here.
    if (take_log_reopen_request()) log_reopen();
    reader_pass(*state);
    reader_pause(*state);
  }
}
