#include "app/reader_loop.h"

#include <poll.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/process_control.h"
#include "base/byte_queue.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/process_exit.h"
#include "base/stats.h"
#include "publish/beast_record.h"

namespace {

constexpr char kBeastServerName[] = "binary-record";
constexpr output_stats kBeastStats{stat_gauge::beast_clients, stat_counter::beast_heartbeats,
                                   stat_counter::beast_clients_dropped};
constexpr char kAvrServerName[] = "AVR";
// The AVR output has no heartbeat: its counter stays 0.
constexpr output_stats kAvrStats{stat_gauge::avr_clients, stat_counter::beast_heartbeats,
                                 stat_counter::avr_clients_dropped};

// One read from the source into the intake queue, within what is left of the pass
// limit. Returns the number of bytes read (0: nothing there, or the limit reached).
std::size_t read_once(reader_state& state) {
  if (state.bytes_read >= kPassReadLimit) return 0;
  const intake_read got =
      state.source->read(state.read_buffer.data(), kPassReadLimit - state.bytes_read);
  // A part line or record from before cannot be finished by the new stream.
  if (got.new_stream) byte_queue_consume(state.intake, nullptr, state.intake.length);
  if (got.bytes == 0) return 0;
  // A full queue loses these bytes; nothing else can be done with them.
  byte_queue_append(state.intake, state.read_buffer.data(),
                    static_cast<std::uint32_t>(got.bytes));
  state.bytes_read += got.bytes;
  stats_count(stat_counter::bytes_read, got.bytes);
  return got.bytes;
}

// Reads what the source holds into the intake queue, up to the pass limit, without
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
  bool found_frames = state.cutter.cut(state.intake, *state.consumer).found_frames;
  while (read_once(state) > 0) {
    if (state.cutter.cut(state.intake, *state.consumer).found_frames) found_frames = true;
  }
  return found_frames;
}

// Sends the pass's relay lines; without a destination they are dropped.
void relay(reader_state& state) {
  byte_queue& queue = state.outputs.relay;
  if (state.relay) {
    state.relay->send(queue);
  } else {
    byte_queue_consume(queue, nullptr, queue.length);
  }
}

// Hands the pass's binary records to the push hosts and the clients, and the AVR
// lines to theirs, and empties both queues.
void share_records(reader_state& state) {
  byte_queue& records = state.outputs.beast_records;
  if (state.push) state.push->pass(records, std::chrono::steady_clock::now());
  if (state.beast) state.beast->serve(records);
  byte_queue_consume(records, nullptr, records.length);
  byte_queue& lines = state.outputs.avr_lines;
  if (state.avr) state.avr->serve(lines);
  byte_queue_consume(lines, nullptr, lines.length);
}

// The listening socket of an output server, for the idle wait; -1 for none.
int listener_of(const std::optional<output_server>& server) {
  return server ? server->listener_fd() : -1;
}

// Opens the output server named `name` on `port` (0: none wanted). False after
// the failure's message.
bool open_output(std::optional<output_server>& server, const char* name, output_stats stats,
                 const feeder_settings& settings, std::uint16_t port,
                 std::optional<std::string_view> heartbeat) {
  if (port == 0) return true;
  unique_fd listener = open_output_listener(name, settings.output_bind, port);
  if (!listener) return false;
  server.emplace(name, stats, std::move(listener), settings.client_limit, heartbeat,
                 heartbeat_interval());
  return true;
}

// The heartbeat of an idle binary-record stream: a Mode A/C record of zeros.
std::string heartbeat_record() {
  const std::uint8_t zeros[kModeAcDataBytes] = {};
  char record[kMaxEncodedRecord];
  return std::string(record, encode_beast_record(kRecordModeAc, 0, 0, zeros, kModeAcDataBytes,
                                                 record));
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
  std::array<pollfd, 5> waits{
      {{source_fd, POLLIN, 0},
       {control_wake_fd(), POLLIN, 0},
       {state.sbs ? state.sbs->listener_fd() : -1, POLLIN, 0},
       {listener_of(state.beast), POLLIN, 0},
       {listener_of(state.avr), POLLIN, 0}}};
  const int ready = ::poll(waits.data(), waits.size(), static_cast<int>(kIdleWait.count()));
  // A request is taken in full here; the source or a listener may stay ready.
  bool woken_by_input = false;
  for (std::size_t i = 0; i < waits.size(); ++i) {
    if (i != 1 && waits[i].revents != 0) woken_by_input = true;
  }
  state.wait_woken_by_input = ready > 0 && woken_by_input;
  if (ready > 0 && waits[1].revents != 0) drain_control_wakes();
}

// Makes a link for every host of beast_connect (none when unset or empty). False
// after the message when the list is malformed.
bool open_push_links(reader_state& state, const feeder_settings& settings) {
  if (!settings.beast_connect) return true;
  const std::optional<std::vector<push_host>> hosts = parse_push_hosts(*settings.beast_connect);
  if (!hosts) {
    log_invalid_push_hosts(*settings.beast_connect);
    return false;
  }
  if (!hosts->empty()) state.push.emplace(*hosts);
  return true;
}

}  // namespace

bool reader_setup(reader_state& state, const feeder_settings& settings,
                  std::unique_ptr<intake_source> source) {
  std::signal(SIGPIPE, SIG_IGN);
  if (settings.relay_address) {
    state.relay = relay_sender::open(*settings.relay_address, settings.relay_port);
    if (!state.relay) return false;
  }
  if (settings.sbs_out) {
    unique_fd listener = open_sbs_listener(settings.sbs_port);
    if (!listener) return false;
    state.sbs.emplace(std::move(listener), settings.client_limit);
  }
  state.outputs.sbs_lines_wanted = state.sbs.has_value();
  state.outputs.relay_lines_wanted = state.relay.has_value();
  state.outputs.shared_repaired_bits = settings.beast_repaired_bits;
  if (!open_output(state.beast, kBeastServerName, kBeastStats, settings, settings.beast_port,
                   heartbeat_record()) ||
      !open_output(state.avr, kAvrServerName, kAvrStats, settings, settings.raw_port,
                   std::nullopt)) {
    return false;
  }
  if (!open_push_links(state, settings)) return false;
  state.source = std::move(source);
  return true;
}

void reader_pass(reader_state& state) {
  if (state.sbs) {
    // A client that connected before the pass's bytes were read gets their lines;
    // with no client at all, no line is made.
    state.sbs->accept_waiting();
    state.outputs.sbs_lines_wanted = state.sbs->has_clients();
  }
  if (state.beast) state.beast->accept_waiting();
  // Records are made while a push host is configured, connected or not: a host
  // whose connection completes in this pass gets this pass's records.
  state.outputs.beast_records_wanted =
      state.push.has_value() || (state.beast && state.beast->has_clients());
  if (state.avr) {
    state.avr->accept_waiting();
    state.outputs.avr_lines_wanted = state.avr->has_clients();
  }
  const bool found_frames = read_and_cut(state);
  watch_for_frames(state, state.bytes_read, found_frames);
  state.line_was_idle = state.bytes_read == 0;
  state.last_pass_bytes = state.bytes_read;
  // Only a wait followed by a pass that read nothing may have been woken for nothing.
  if (!state.line_was_idle) state.wait_woken_by_input = false;
  state.bytes_read = 0;
  relay(state);
  if (state.sbs) state.sbs->serve(state.outputs.sbs);
  share_records(state);
  state.tracker.table().expire(clock_now());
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

void reader_thread(feeder& parts) {
  stats_name_reader_thread();
  // Large buffers: kept off the thread's stack.
  auto state = std::make_unique<reader_state>(parts.tracker, parts.intake, parts.outputs);
  if (!reader_setup(*state, parts.settings, std::move(parts.source))) end_process(1);
  while (!stop_requested()) {
    // The frame log is written on this thread alone, so it is reopened here.
    if (take_log_reopen_request()) log_reopen();
    reader_pass(*state);
    reader_pause(*state);
  }
}
