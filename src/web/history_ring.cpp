/*
 * Converts each aircraft's state into a fixed record and back, and keeps the ring's copies as
 * compact byte strings. add turns a table view into records sorted by address, encodes them whole
 * or as field differences from the previous copy's records (newest_), and advances the ring. When
 * the ring is full, add first re-encodes the second-oldest copy whole, so that nothing depends on
 * the slot about to be overwritten. decode walks back to the nearest whole copy and decodes
 * forward, each copy against the result of the one before; render turns that result into aircraft
 * JSON through state_of.
 */
#include "web/history_ring.h"

#include "base/test_hook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Which optional values a record holds, in the bits above the address.
enum history_flag : std::uint32_t {
  // The flags start at bit 24 because the address takes the low 24 bits of icao_and_flags.
  has_altitude = 1u << 24,
  has_speed = 1u << 25,
  has_track = 1u << 26,
  has_baro_rate = 1u << 27,
  has_squawk = 1u << 28,
  has_position = 1u << 29,
  heard_adsb = 1u << 30,
  has_signal = 1u << 31,
};
constexpr std::uint32_t kAddressMask = 0xFFFFFF;
// Speeds and tracks are shown with one decimal: kept in tenths.
constexpr double kTenths = 10.0;

// A time in the future counts as age 0, and ages past 65535 saturate: now 1000, then 900 gives
// 100.
std::uint16_t clamp_seconds(std::time_t now, std::time_t then) {
  const std::time_t age = then > now ? 0 : now - then;
  return static_cast<std::uint16_t>(
      std::min<std::time_t>(age, std::numeric_limits<std::uint16_t>::max()));
}

// Rounds to tenths and saturates: 123.46 gives 1235, a negative value gives 0, and anything above
// 6553.5 gives 65535.
std::uint16_t tenths(double value) {
  const double scaled = std::round(value * kTenths);
  return static_cast<std::uint16_t>(
      std::clamp(scaled, 0.0, static_cast<double>(std::numeric_limits<std::uint16_t>::max())));
}

// Rounded mean of the kept levels: levels 10 and 11 give (21 + 1) / 2 = 11. With no levels it
// returns 0, which the record reads as "no signal".
std::uint8_t mean_level(const aircraft_state& plane) {
  if (plane.signal_count == 0) return 0;
  unsigned sum = 0;
  for (std::size_t i = 0; i < plane.signal_count; ++i) sum += plane.signals[i];
  return static_cast<std::uint8_t>((sum + plane.signal_count / 2) / plane.signal_count);
}

}  // namespace

std::chrono::milliseconds history_interval() {
  if (const std::optional<long> milliseconds = test_hook_number(kHistoryIntervalVariable)) {
    return std::chrono::milliseconds(*milliseconds);
  }
  return kHistoryInterval;
}

history_entry history_entry_of(const aircraft_state& plane, std::time_t now) {
  history_entry entry;
  std::uint32_t flags = 0;
  // Copies at most 8 bytes, so an 8-character callsign is stored without a terminator.
  const std::size_t length = std::strlen(plane.callsign.data());
  std::memcpy(entry.callsign.data(), plane.callsign.data(), std::min(length, entry.callsign.size()));
  if (plane.altitude) {
    flags |= has_altitude;
    entry.altitude = *plane.altitude;
  }
  if (plane.speed) {
    flags |= has_speed;
    entry.speed_tenths = tenths(*plane.speed);
  }
  if (plane.track) {
    flags |= has_track;
    entry.track_tenths = tenths(*plane.track);
  }
  if (plane.baro_rate) {
    flags |= has_baro_rate;
    entry.baro_rate = static_cast<std::int16_t>(std::clamp<std::int32_t>(
        *plane.baro_rate, std::numeric_limits<std::int16_t>::min(),
        std::numeric_limits<std::int16_t>::max()));
  }
  if (plane.squawk) {
    flags |= has_squawk;
    entry.squawk = static_cast<std::uint16_t>(*plane.squawk);
  }
  if (plane.position) {
    flags |= has_position;
    entry.lat = plane.position->where.lat;
    entry.lon = plane.position->where.lon;
    // The position time is kept as an age, and state_of rebuilds it as now minus that age, so a
    // position older than 65535 seconds comes back as 65535 seconds old.
    entry.seen_pos = clamp_seconds(now, plane.position->time);
  }
  if (plane.adsb) flags |= heard_adsb;
  entry.mean_signal = mean_level(plane);
  // A mean that rounds to 0 is stored as no signal at all.
  if (entry.mean_signal != 0) flags |= has_signal;
  // The address is masked so that it cannot reach the flag bits.
  entry.icao_and_flags = (plane.icao & kAddressMask) | flags;
  entry.messages = plane.messages;
  entry.seen = clamp_seconds(now, plane.last_seen);
  entry.category = plane.category;
  return entry;
}

aircraft_state state_of(const history_entry& entry, std::time_t now) {
  aircraft_state plane;
  const std::uint32_t flags = entry.icao_and_flags;
  plane.icao = flags & kAddressMask;
  std::memcpy(plane.callsign.data(), entry.callsign.data(), entry.callsign.size());
  if (flags & has_altitude) plane.altitude = entry.altitude;
  if (flags & has_speed) plane.speed = entry.speed_tenths / kTenths;
  if (flags & has_track) plane.track = entry.track_tenths / kTenths;
  if (flags & has_baro_rate) plane.baro_rate = entry.baro_rate;
  if (flags & has_squawk) plane.squawk = entry.squawk;
  if (flags & has_position) {
    plane.position = timed_position{{entry.lat, entry.lon}, now - entry.seen_pos};
  }
  plane.adsb = (flags & heard_adsb) != 0;
  // Only the rounded mean comes back, as a single signal level.
  if (flags & has_signal) plane.note_signal(entry.mean_signal);
  plane.messages = entry.messages;
  // Ages are rebuilt against the copy's own time, so rendering at that time shows the same seen
  // values.
  plane.last_seen = now - entry.seen;
  plane.category = entry.category;
  return plane;
}

namespace {

// A record as numbers, each encoded as its difference from the base record's.
// Floats go by their bit patterns: nearby values of one exponent differ by a
// small number, and nothing is lost.
constexpr std::size_t kFieldCount = 14;
using entry_fields = std::array<std::uint32_t, kFieldCount>;

// memcpy reads the bit pattern without breaking aliasing rules.
std::uint32_t float_bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float bits_float(std::uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The callsign goes in as two 32-bit words, and category and mean_signal share one field.
// baro_rate passes through uint16 so that a negative rate is not sign-extended: -64 becomes 65472.
entry_fields fields_of(const history_entry& e) {
  std::uint32_t callsign[2] = {};
  std::memcpy(callsign, e.callsign.data(), e.callsign.size());
  return {e.icao_and_flags,
          float_bits(e.lat),
          float_bits(e.lon),
          e.messages,
          callsign[0],
          callsign[1],
          static_cast<std::uint32_t>(e.altitude),
          e.speed_tenths,
          e.track_tenths,
          static_cast<std::uint16_t>(e.baro_rate),
          e.squawk,
          e.seen,
          e.seen_pos,
          static_cast<std::uint32_t>(e.category | (e.mean_signal << 8))};
}

// The inverse of fields_of; each narrowing cast drops the upper bits that fields_of left zero.
history_entry entry_of(const entry_fields& f) {
  history_entry e;
  e.icao_and_flags = f[0];
  e.lat = bits_float(f[1]);
  e.lon = bits_float(f[2]);
  e.messages = f[3];
  const std::uint32_t callsign[2] = {f[4], f[5]};
  std::memcpy(e.callsign.data(), callsign, e.callsign.size());
  e.altitude = static_cast<std::int32_t>(f[6]);
  e.speed_tenths = static_cast<std::uint16_t>(f[7]);
  e.track_tenths = static_cast<std::uint16_t>(f[8]);
  // Back through uint16 to the signed rate: 65472 becomes -64 again.
  e.baro_rate = static_cast<std::int16_t>(static_cast<std::uint16_t>(f[9]));
  e.squawk = static_cast<std::uint16_t>(f[10]);
  e.seen = static_cast<std::uint16_t>(f[11]);
  e.seen_pos = static_cast<std::uint16_t>(f[12]);
  e.category = static_cast<std::uint8_t>(f[13]);
  e.mean_signal = static_cast<std::uint8_t>(f[13] >> 8);
  return e;
}

std::uint32_t address_of(const history_entry& e) { return e.icao_and_flags & kAddressMask; }

// Seven bits a byte, the top bit set on all but the last.
constexpr unsigned kVarintBits = 7;
constexpr std::uint8_t kVarintMore = 0x80;

// Low 7 bits first: 300 is written as 0xAC, 0x02.
void put_varint(std::vector<std::uint8_t>& out, std::uint32_t value) {
  while (value >= kVarintMore) {
    out.push_back(static_cast<std::uint8_t>(value | kVarintMore));
    value >>= kVarintBits;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Advances `at` past the bytes it reads and stops at the end of the input, returning what it has
// read so far.
std::uint32_t get_varint(const std::vector<std::uint8_t>& in, std::size_t& at) {
  std::uint32_t value = 0;
  for (unsigned shift = 0; at < in.size(); shift += kVarintBits) {
    const std::uint8_t byte = in[at++];
    value |= static_cast<std::uint32_t>(byte & ~kVarintMore) << shift;
    if ((byte & kVarintMore) == 0) break;
  }
  return value;
}

// Small differences either way become small numbers: 0, -1, 1, -2, 2 ...
std::uint32_t zigzag(std::uint32_t difference) {
  const auto signed_difference = static_cast<std::int32_t>(difference);
  return (difference << 1) ^ static_cast<std::uint32_t>(signed_difference >> 31);
}
std::uint32_t unzigzag(std::uint32_t value) { return (value >> 1) ^ (0u - (value & 1u)); }

// The base record of `address` in `base` (sorted by address), from `cursor` on;
// all zero for an aircraft new in this copy.
entry_fields base_fields(const std::vector<history_entry>& base, std::size_t& cursor,
                         std::uint32_t address) {
  while (cursor < base.size() && address_of(base[cursor]) < address) ++cursor;
  // `cursor` only moves forward, so callers must ask for addresses in ascending order.
  if (cursor < base.size() && address_of(base[cursor]) == address) return fields_of(base[cursor]);
  return {};
}

// The count, then per record (sorted by address): the address's step from the one
// before, which fields differ from the base, and their differences.
std::vector<std::uint8_t> encode(const std::vector<history_entry>& entries,
                                 const std::vector<history_entry>& base) {
  std::vector<std::uint8_t> out;
  // The count comes first, so the decoder knows how many records to read.
  put_varint(out, static_cast<std::uint32_t>(entries.size()));
  std::uint32_t previous = 0;
  std::size_t cursor = 0;
  for (const history_entry& entry : entries) {
    const std::uint32_t address = address_of(entry);
    // Addresses are sorted, so each step is non-negative, and a repeated address gives a step of
    // 0.
    put_varint(out, address - previous);
    previous = address;
    const entry_fields from = base_fields(base, cursor, address);
    const entry_fields to = fields_of(entry);
    std::uint32_t changed = 0;
    for (std::size_t k = 0; k < kFieldCount; ++k) {
      // Bits 0 to 13 mark the changed fields, so the mask takes at most two varint bytes.
      if (to[k] != from[k]) changed |= 1u << k;
    }
    put_varint(out, changed);
    for (std::size_t k = 0; k < kFieldCount; ++k) {
      // Differences wrap modulo 2^32, and decode_against adds them back with the same wrap.
      if (changed & (1u << k)) put_varint(out, zigzag(to[k] - from[k]));
    }
  }
  return out;
}

// `base` must be exactly the record set the copy was encoded against, or every changed field comes
// out wrong.
std::vector<history_entry> decode_against(const std::vector<std::uint8_t>& in,
                                          const std::vector<history_entry>& base) {
  std::size_t at = 0;
  const std::uint32_t count = get_varint(in, at);
  std::vector<history_entry> entries;
  entries.reserve(count);
  std::uint32_t address = 0;
  std::size_t cursor = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    address += get_varint(in, at);
    entry_fields fields = base_fields(base, cursor, address);
    const std::uint32_t changed = get_varint(in, at);
    for (std::size_t k = 0; k < kFieldCount; ++k) {
      if (changed & (1u << k)) fields[k] += unzigzag(get_varint(in, at));
    }
    entries.push_back(entry_of(fields));
  }
  return entries;
}

}  // namespace

std::vector<history_entry> history_ring::decode(std::size_t slot) const {
  // Back to the last whole copy (the oldest always is one), then forward.
  std::size_t first = slot;
  while (!slots_[first].whole) first = (first + kHistorySlots - 1) % kHistorySlots;
  std::vector<history_entry> entries;
  for (std::size_t at = first;; at = (at + 1) % kHistorySlots) {
    // A whole copy decodes against nothing; every other copy decodes against the records decoded
    // just before it.
    entries = decode_against(slots_[at].bytes, slots_[at].whole ? std::vector<history_entry>{}
                                                                 : entries);
    if (at == slot) return entries;
  }
}

std::size_t history_ring::add(const table_view& view) {
  std::vector<history_entry> entries;
  entries.reserve(view.aircraft.size());
  for (const aircraft_state& plane : view.aircraft) {
    entries.push_back(history_entry_of(plane, view.now));
  }
  std::sort(entries.begin(), entries.end(), [](const history_entry& a, const history_entry& b) {
    return address_of(a) < address_of(b);
  });

  // The ring is full: the slot at next_ is the oldest copy.
  if (count_ == kHistorySlots) {
    // The oldest copy is written over: the one after it becomes the oldest and
    // must stand on its own.
    const std::size_t second = (oldest() + 1) % kHistorySlots;
    if (!slots_[second].whole) {
      // This must run before the oldest slot is overwritten, because decode(second) still reads
      // through it.
      slots_[second].bytes = encode(decode(second), {});
      slots_[second].bytes.shrink_to_fit();
      slots_[second].whole = true;
    }
    // With count_ lowered, oldest() already points at `second`.
    --count_;
  }
  const std::size_t slot = next_;
  copy& taken = slots_[slot];
  taken.now = view.now;
  taken.messages = view.messages;
  // The first copy and every kKeyInterval-th copy taken are whole; with taken_ at 16 the copy is
  // whole.
  taken.whole = count_ == 0 || taken_ % kKeyInterval == 0;
  // newest_ holds the previous copy's records, the base a delta copy needs.
  taken.bytes = encode(entries, taken.whole ? std::vector<history_entry>{} : newest_);
  taken.bytes.shrink_to_fit();
  // newest_ is replaced only after encoding, since the encoding may still read it.
  newest_ = std::move(entries);
  ++taken_;
  next_ = (next_ + 1) % kHistorySlots;
  ++count_;
  return slot;
}

std::optional<std::string> history_ring::render(std::size_t slot) const {
  // Before the ring wraps, slots 0 to count_-1 are filled; once it is full, count_ is 120 and any
  // slot below it is valid.
  if (slot >= count_) return std::nullopt;  // slots fill from 0 before the ring wraps
  const copy& taken = slots_[slot];
  table_view view;
  view.now = taken.now;
  view.messages = taken.messages;
  const std::vector<history_entry> entries = decode(slot);
  view.aircraft.reserve(entries.size());
  // Rebuilding against the copy's time keeps each rendered age equal to the stored one.
  for (const history_entry& entry : entries) view.aircraft.push_back(state_of(entry, taken.now));
  return render_aircraft_json(view);
}

std::size_t history_ring::memory_bytes() const {
  // Counts capacity rather than size, and add trims each encoding with shrink_to_fit so the two
  // stay close.
  std::size_t bytes = sizeof(*this) + newest_.capacity() * sizeof(history_entry);
  for (const copy& taken : slots_) bytes += taken.bytes.capacity();
  return bytes;
}
