/*
 * Keeps process-wide counters, gauges and signal totals in atomics that any thread updates with
 * relaxed operations, and push-host entries in fixed slots guarded by one mutex. stats_read copies
 * every counter and gauge one at a time, then the occupied push-host slots under the lock, so the
 * copy is consistent per value only. Signal levels, the signal peak and processor times have
 * readers of their own. describe maps each enumerator to its name and help text by index, and
 * stats_reset clears everything.
 */
#include "base/stats.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace {

// Indexed by enumerator value through index_of, and zero-initialized at static start, so every
// count begins at 0.
std::array<std::atomic<std::uint64_t>, kStatCounters> counters{};
std::array<std::atomic<std::int64_t>, kStatGauges> gauges{};
// Totals for stats_note_signal: how many non-zero levels were seen, the sum of their squares, and
// how many reached kStrongSignalLevel. signal_peak holds the highest level since the last
// stats_signal_take_peak.
std::atomic<std::uint64_t> signal_levels{0};
std::atomic<std::uint64_t> signal_power{0};
std::atomic<std::uint64_t> signal_strong{0};
std::atomic<unsigned> signal_peak{0};
// The reader thread's processor-time clock, once it has named itself.
std::atomic<bool> reader_named{false};
// Written only before reader_named is stored with release order, and read only after an acquire
// load sees that flag true, so this plain variable needs no atomic of its own.
clockid_t reader_clock{};

constexpr std::uint64_t kMillisecondsPerSecond = 1000;
constexpr std::uint64_t kNanosecondsPerMillisecond = 1'000'000;

// Milliseconds on the given clock, truncated: tv_sec 2 and tv_nsec 345,678,901 give 2000 + 345 =
// 2345. None when clock_gettime fails.
std::optional<std::uint64_t> clock_ms(clockid_t clock) {
  timespec time{};
  if (::clock_gettime(clock, &time) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(time.tv_sec) * kMillisecondsPerSecond +
         static_cast<std::uint64_t>(time.tv_nsec) / kNanosecondsPerMillisecond;
}

// The push hosts' slots; an empty one holds none.
std::mutex push_hosts_lock;
// stats_push_host_add fills the first empty slot; only stats_reset empties slots again.
std::array<std::optional<push_host_stats>, kMostPushHosts> push_hosts;

// Changes the slot's entry under the lock; a slot out of range is not counted.
template <typename Change>
void change_push_host(std::size_t slot, Change change) {
  // Also covers the kMostPushHosts that stats_push_host_add returns when every slot is taken, so
  // callers may pass that value on without checking it.
  if (slot >= kMostPushHosts) return;
  const std::lock_guard<std::mutex> hold(push_hosts_lock);
  // A slot that is in range but empty, as after stats_reset, changes nothing.
  if (push_hosts[slot]) change(*push_hosts[slot]);
}

// The enumerator value serves as the array index; the atomic arrays and the description tables all
// share this indexing.
constexpr std::size_t index_of(stat_counter c) { return static_cast<std::size_t>(c); }
constexpr std::size_t index_of(stat_gauge g) { return static_cast<std::size_t>(g); }

// In the order of the enumerations.
constexpr std::array<stat_description, kStatCounters> kCounterDescriptions{{
    {"bytes_read", "Bytes taken from the receiver."},
    {"lines_read", "AVR lines cut from the receiver's stream."},
    {"binary_records", "Binary receiver records taken in."},
    {"mode_ac_records", "Mode A/C records taken in (not decoded)."},
    {"frames_clean", "Frames accepted as received."},
    {"frames_repaired_1", "Frames accepted after repairing 1 bit."},
    {"frames_repaired_2", "Frames accepted after repairing 2 bits."},
    {"frames_repaired_3", "Frames accepted after repairing 3 bits."},
    {"frames_refused_parity", "Frames refused: parity wrong and not repairable for a known aircraft."},
    {"lines_refused_unknown", "Lines refused: no frame length."},
    {"lines_refused_non_hex", "Lines refused: characters that are not hexadecimal digits."},
    {"positions_decoded", "Positions decoded within range."},
    {"positions_no_pair", "Positions refused: no partner of the other format in time."},
    {"positions_zones_differ", "Positions refused: the pair's latitudes lie in different zone counts."},
    {"positions_too_far", "Positions refused: farther from home than the range limit."},
    {"relay_datagrams", "UDP relay datagrams sent."},
    {"uploads_accepted", "Snapshot uploads accepted by the collection server."},
    {"uploads_failed", "Snapshot uploads that failed or were refused."},
    {"log_write_errors", "Lines that the system log or the frame log could not take."},
    {"beast_records_sent", "Binary records written for the binary-record outputs."},
    {"avr_lines_sent", "AVR lines written for the AVR output."},
    {"beast_heartbeats", "Heartbeat records sent to binary-record clients, one per client."},
    {"sbs_clients_dropped", "SBS-1 clients closed for falling too far behind."},
    {"beast_clients_dropped", "Binary-record clients dropped for falling too far behind."},
    {"avr_clients_dropped", "AVR clients dropped for falling too far behind."},
}};

// Indexed the same way as the counters: describe(stat_gauge) reads entry index_of(gauge).
constexpr std::array<stat_description, kStatGauges> kGaugeDescriptions{{
    {"aircraft", "Aircraft in the table."},
    {"sbs_clients", "Connected SBS-1 clients."},
    {"beast_clients", "Connected binary-record clients."},
    {"avr_clients", "Connected AVR clients."},
}};

// Repairs of more bits than this are counted with this many.
constexpr std::size_t kMostRepairedBits = 3;
// Entry n - 1 is the counter for n repaired bits.
constexpr std::array<stat_counter, kMostRepairedBits> kRepairCounters{
    stat_counter::frames_repaired_1, stat_counter::frames_repaired_2,
    stat_counter::frames_repaired_3};

}  // namespace

// Relaxed order is enough because each counter stands alone; two threads adding at the same moment
// both land.
void stats_count(stat_counter counter, std::uint64_t amount) {
  counters[index_of(counter)].fetch_add(amount, std::memory_order_relaxed);
}

void stats_gauge_add(stat_gauge gauge, std::int64_t delta) {
  gauges[index_of(gauge)].fetch_add(delta, std::memory_order_relaxed);
}

// Replaces the value outright, so an add that lands just before this store is overwritten.
void stats_gauge_set(stat_gauge gauge, std::int64_t value) {
  gauges[index_of(gauge)].store(value, std::memory_order_relaxed);
}

// Zero bits is not a repair and counts nothing. Larger counts are capped at kMostRepairedBits: 1
// goes to frames_repaired_1, and 5 gives min(5, 3) - 1 = 2, which is frames_repaired_3.
void stats_count_repaired(std::size_t bits) {
  if (bits == 0) return;
  stats_count(kRepairCounters[std::min(bits, kMostRepairedBits) - 1]);
}

stats_snapshot stats_read() {
  stats_snapshot snapshot;
  // Each load is separate, so two values may straddle an update made between them.
  for (std::size_t i = 0; i < kStatCounters; ++i) {
    snapshot.counters[i] = counters[i].load(std::memory_order_relaxed);
  }
  for (std::size_t i = 0; i < kStatGauges; ++i) {
    snapshot.gauges[i] = gauges[i].load(std::memory_order_relaxed);
  }
  // Hosts are copied under the lock, so an entry is never seen half changed. Only occupied slots
  // are copied, in slot order.
  const std::lock_guard<std::mutex> hold(push_hosts_lock);
  for (const std::optional<push_host_stats>& host : push_hosts) {
    if (host) snapshot.push_hosts.push_back(*host);
  }
  return snapshot;
}

// For level 200: levels rises by 1, power by 40,000, and strong by 1 since 200 >= 181; the peak
// rises to 200 if it was lower.
void stats_note_signal(std::uint8_t level) {
  if (level == 0) return;
  signal_levels.fetch_add(1, std::memory_order_relaxed);
  signal_power.fetch_add(std::uint64_t{level} * level, std::memory_order_relaxed);
  if (level >= kStrongSignalLevel) signal_strong.fetch_add(1, std::memory_order_relaxed);
  unsigned peak = signal_peak.load(std::memory_order_relaxed);
  // On failure compare_exchange_weak reloads `peak`, so the loop retries only while the stored
  // peak is still lower or the exchange failed spuriously. It stops once the level is stored or is
  // no longer above the peak.
  while (level > peak &&
         !signal_peak.compare_exchange_weak(peak, level, std::memory_order_relaxed)) {
  }
}

// Three separate loads: a level noted between them may show in some totals and not in others.
signal_totals stats_signal_read() {
  return {signal_levels.load(std::memory_order_relaxed),
          signal_power.load(std::memory_order_relaxed),
          signal_strong.load(std::memory_order_relaxed)};
}

std::uint8_t stats_signal_take_peak() {
  // The exchange reads and clears in one step, so a level noted between the read and the clear is
  // not lost. Only uint8_t levels are ever stored, so the cast keeps the value.
  return static_cast<std::uint8_t>(signal_peak.exchange(0, std::memory_order_relaxed));
}

void stats_name_reader_thread() {
  clockid_t clock{};
  // pthread_self names the calling thread, so this must run on the reader thread itself. If no
  // clock can be had, the flag stays false and reader_ms stays none.
  if (::pthread_getcpuclockid(::pthread_self(), &clock) != 0) return;
  reader_clock = clock;
  // Published after the clock: a reader of the flag sees the clock set.
  reader_named.store(true, std::memory_order_release);
}

cpu_times stats_cpu_read() {
  cpu_times times;
  // A failing process clock reads as 0, while a failing reader clock gives none.
  times.process_ms = clock_ms(CLOCK_PROCESS_CPUTIME_ID).value_or(0);
  if (reader_named.load(std::memory_order_acquire)) times.reader_ms = clock_ms(reader_clock);
  return times;
}

std::size_t stats_push_host_add(const std::string& name) {
  const std::lock_guard<std::mutex> hold(push_hosts_lock);
  // Each call takes a new slot, even for a name already added. When all kMostPushHosts slots are
  // taken the call returns kMostPushHosts, and later changes made with that number are ignored.
  for (std::size_t slot = 0; slot < kMostPushHosts; ++slot) {
    if (!push_hosts[slot]) {
      push_hosts[slot] = push_host_stats{name};
      return slot;
    }
  }
  return kMostPushHosts;
}

// Each change below runs under push_hosts_lock through change_push_host, and is dropped for a slot
// that is out of range or empty.
void stats_push_host_state(std::size_t slot, push_link_state state) {
  change_push_host(slot, [state](push_host_stats& host) { host.state = state; });
}

void stats_push_host_sent(std::size_t slot, std::uint64_t bytes) {
  change_push_host(slot, [bytes](push_host_stats& host) { host.bytes_sent += bytes; });
}

void stats_push_host_heartbeat(std::size_t slot) {
  change_push_host(slot, [](push_host_stats& host) { ++host.heartbeats; });
}

void stats_push_host_dropped(std::size_t slot) {
  change_push_host(slot, [](push_host_stats& host) { ++host.dropped; });
}

void stats_reset() {
  // Each store is a step of its own, and the push-host slots are cleared last under the lock, so
  // updates from other threads may land in between. Slot numbers handed out earlier change nothing
  // until stats_push_host_add fills those slots again, possibly for another host.
  signal_levels.store(0, std::memory_order_relaxed);
  signal_power.store(0, std::memory_order_relaxed);
  signal_strong.store(0, std::memory_order_relaxed);
  signal_peak.store(0, std::memory_order_relaxed);
  for (auto& counter : counters) counter.store(0, std::memory_order_relaxed);
  for (auto& gauge : gauges) gauge.store(0, std::memory_order_relaxed);
  const std::lock_guard<std::mutex> hold(push_hosts_lock);
  for (auto& host : push_hosts) host.reset();
}

// Indexes the table by enumerator value, so the table must follow the order of the enumeration.
const stat_description& describe(stat_counter counter) {
  return kCounterDescriptions[index_of(counter)];
}

const stat_description& describe(stat_gauge gauge) { return kGaugeDescriptions[index_of(gauge)]; }
