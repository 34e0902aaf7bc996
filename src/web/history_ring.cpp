#include "web/history_ring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Which optional values a record holds, in the bits above the address.
enum history_flag : std::uint32_t {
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

std::uint16_t clamp_seconds(std::time_t now, std::time_t then) {
  const std::time_t age = then > now ? 0 : now - then;
  return static_cast<std::uint16_t>(
      std::min<std::time_t>(age, std::numeric_limits<std::uint16_t>::max()));
}

std::uint16_t tenths(double value) {
  const double scaled = std::round(value * kTenths);
  return static_cast<std::uint16_t>(
      std::clamp(scaled, 0.0, static_cast<double>(std::numeric_limits<std::uint16_t>::max())));
}

std::uint8_t mean_level(const aircraft_state& plane) {
  if (plane.signal_count == 0) return 0;
  unsigned sum = 0;
  for (std::size_t i = 0; i < plane.signal_count; ++i) sum += plane.signals[i];
  return static_cast<std::uint8_t>((sum + plane.signal_count / 2) / plane.signal_count);
}

}  // namespace

std::chrono::milliseconds history_interval() {
  const char* text = std::getenv(kHistoryIntervalVariable);
  if (text != nullptr) {
    char* end = nullptr;
    const long milliseconds = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && milliseconds > 0) {
      return std::chrono::milliseconds(milliseconds);
    }
  }
  return kHistoryInterval;
}

history_entry history_entry_of(const aircraft_state& plane, std::time_t now) {
  history_entry entry;
  std::uint32_t flags = 0;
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
    entry.seen_pos = clamp_seconds(now, plane.position->time);
  }
  if (plane.adsb) flags |= heard_adsb;
  entry.mean_signal = mean_level(plane);
  if (entry.mean_signal != 0) flags |= has_signal;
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
  if (flags & has_signal) plane.note_signal(entry.mean_signal);
  plane.messages = entry.messages;
  plane.last_seen = now - entry.seen;
  plane.category = entry.category;
  return plane;
}

std::size_t history_ring::add(const table_view& view) {
  const std::size_t slot = next_;
  copy& taken = slots_[slot];
  taken.now = view.now;
  taken.messages = view.messages;
  taken.aircraft.clear();
  taken.aircraft.reserve(view.aircraft.size());
  for (const aircraft_state& plane : view.aircraft) {
    taken.aircraft.push_back(history_entry_of(plane, view.now));
  }
  // A busy hour's capacity is not kept once the sky is quiet again.
  taken.aircraft.shrink_to_fit();
  next_ = (next_ + 1) % kHistorySlots;
  count_ = std::min(count_ + 1, kHistorySlots);
  return slot;
}

std::optional<std::string> history_ring::render(std::size_t slot) const {
  if (slot >= count_) return std::nullopt;
  const copy& taken = slots_[slot];
  table_view view;
  view.now = taken.now;
  view.messages = taken.messages;
  view.aircraft.reserve(taken.aircraft.size());
  for (const history_entry& entry : taken.aircraft) {
    view.aircraft.push_back(state_of(entry, taken.now));
  }
  return render_aircraft_json(view);
}

std::size_t history_ring::memory_bytes() const {
  std::size_t bytes = sizeof(*this);
  for (const copy& taken : slots_) bytes += taken.aircraft.capacity() * sizeof(history_entry);
  return bytes;
}
