#pragma once
// Process-wide statistics: named counters that only grow and gauges that follow a
// current quantity. Any thread may update them; updates are relaxed atomic
// operations, cheap enough for the per-frame path. Readers take a snapshot, which
// is consistent per value, not across values. Process-wide on purpose: they count
// what the whole process did, from every room and thread, and handing a counter
// set to every counting call would cost more than the relaxed atomic itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class stat_counter : std::size_t {
  bytes_read,              // bytes taken from the receiver
  lines_read,              // AVR lines cut from the receiver's stream
  binary_records,          // binary receiver records taken in
  mode_ac_records,         // Mode A/C records among them (not decoded)
  frames_clean,            // frames accepted as received
  frames_repaired_1,       // frames accepted after repairing 1 bit
  frames_repaired_2,       // ... 2 bits
  frames_repaired_3,       // ... 3 bits
  frames_refused_parity,   // parity wrong and not repairable for a known aircraft
  lines_refused_unknown,   // lines of no frame length
  lines_refused_non_hex,   // lines of a frame length holding other than hex digits
  positions_decoded,       // positions decoded and within range
  positions_no_pair,       // no partner of the other format in time
  positions_zones_differ,  // the pair's latitudes fall in different zone counts
  positions_too_far,       // decoded farther from home than the range limit
  relay_datagrams,         // UDP relay datagrams sent
  uploads_accepted,        // snapshot uploads the server accepted
  uploads_failed,          // snapshot uploads that failed or were refused
  log_write_errors,        // lines the system log or the frame log could not take
  // The outputs that share the receiver's frames, shown after every older value.
  beast_records_sent,      // binary records written for the binary-record outputs
  avr_lines_sent,          // AVR lines written for the AVR output
  beast_heartbeats,        // heartbeat records sent, one per client
  sbs_clients_dropped,     // SBS-1 clients closed for falling too far behind
  beast_clients_dropped,   // binary-record clients dropped for falling too far behind
  avr_clients_dropped,     // AVR clients dropped for falling too far behind
  count_
};

enum class stat_gauge : std::size_t {
  aircraft,     // aircraft in the table
  sbs_clients,  // connected SBS-1 clients
  beast_clients,  // connected binary-record clients
  avr_clients,    // connected AVR clients
  count_
};

// The first values of the outputs that share the receiver's frames: the
// statistics line shows them (counters, then gauges) after all the older ones,
// so that readers of the older line keep finding what they read.
inline constexpr stat_counter kFirstSharingCounter = stat_counter::beast_records_sent;
inline constexpr stat_gauge kFirstSharingGauge = stat_gauge::beast_clients;

inline constexpr std::size_t kStatCounters = static_cast<std::size_t>(stat_counter::count_);
inline constexpr std::size_t kStatGauges = static_cast<std::size_t>(stat_gauge::count_);

// Most hosts that beast_connect may name; each has its own entry.
inline constexpr std::size_t kMostPushHosts = 8;

// Where the connection to one push host stands.
enum class push_link_state {
  waiting,     // not connected; the next attempt is due later
  connecting,  // an attempt is under way
  connected,
};

// One push host's entry.
struct push_host_stats {
  std::string name;  // "HOST:PORT" as the messages name it
  push_link_state state = push_link_state::waiting;
  std::uint64_t bytes_sent = 0;   // binary-record bytes written to the host
  std::uint64_t heartbeats = 0;   // heartbeat records among them
  std::uint64_t dropped = 0;      // connections dropped because the host fell behind
};

// Every value at one moment.
struct stats_snapshot {
  std::array<std::uint64_t, kStatCounters> counters{};
  std::array<std::int64_t, kStatGauges> gauges{};
  std::vector<push_host_stats> push_hosts;  // in the order they were added

  std::uint64_t operator[](stat_counter c) const { return counters[static_cast<std::size_t>(c)]; }
  std::int64_t operator[](stat_gauge g) const { return gauges[static_cast<std::size_t>(g)]; }
};

// Adds to a counter.
void stats_count(stat_counter counter, std::uint64_t amount = 1);
// Moves a gauge up or down by `delta`.
void stats_gauge_add(stat_gauge gauge, std::int64_t delta);
// Sets a gauge outright.
void stats_gauge_set(stat_gauge gauge, std::int64_t value);

// Counts one frame accepted after repairing `bits` bits (1, 2, or 3 and more).
void stats_count_repaired(std::size_t bits);

stats_snapshot stats_read();

// Signal levels of the accepted frames that carry one (binary records), for the
// JSON folder's statistics. Kept apart from the counters above, which the
// statistics line and file list.
struct signal_totals {
  std::uint64_t levels = 0;        // levels counted
  std::uint64_t power = 0;         // sum of level squared (amplitude to power)
  std::uint64_t strong = 0;        // levels of kStrongSignalLevel or more
};
// 255 x 10^(-3/20): a level within 3 dB of full scale is strong.
inline constexpr std::uint8_t kStrongSignalLevel = 181;

// Counts one level (0, no level, is not counted).
void stats_note_signal(std::uint8_t level);
signal_totals stats_signal_read();
// The highest level counted since the last call (0: none), then starts again.
std::uint8_t stats_signal_take_peak();

// Processor time of the process, and of the reader thread once it has named
// itself (from that thread, at its start), in milliseconds: for the JSON folder's
// statistics. The reader's is none before it named itself.
void stats_name_reader_thread();
struct cpu_times {
  std::uint64_t process_ms = 0;
  std::optional<std::uint64_t> reader_ms;
};
cpu_times stats_cpu_read();

// The push hosts' entries. Changed on the reader thread at most a few times a
// pass, so one lock guards them all. A host is added with its name and gets a
// slot number, or kMostPushHosts (not counted) when every slot is taken. The
// entries last until the process ends (the last report of a stop shows them), or
// until stats_reset.
std::size_t stats_push_host_add(const std::string& name);
void stats_push_host_state(std::size_t slot, push_link_state state);
void stats_push_host_sent(std::size_t slot, std::uint64_t bytes);
void stats_push_host_heartbeat(std::size_t slot);
void stats_push_host_dropped(std::size_t slot);

// Every counter and gauge back to 0, no push host entry (for tests).
void stats_reset();

// Names and descriptions, shared by every rendering.
struct stat_description {
  const char* name;  // lower case with underscores, e.g. "frames_clean"
  const char* help;  // one sentence, no line feed
};
const stat_description& describe(stat_counter counter);
const stat_description& describe(stat_gauge gauge);
