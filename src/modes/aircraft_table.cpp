#include "modes/aircraft_table.h"

#include <cctype>
#include <cstring>
#include <new>
#include <unordered_map>

#include "base/clock.h"
#include "base/stats.h"

namespace {

std::mutex lock;
std::unique_ptr<aircraft_rec> head;
// Every record by its address, so that a frame's aircraft is found without walking
// the list (whose order, newest first, the snapshot and the expiry keep). Changed
// only where records are created and freed, on the reader thread.
std::unordered_map<std::uint32_t, aircraft_rec*> by_address;
bool refuse_new_records = false;

// A new record for icao with the CPR pair stored in the slot of its format, pushed
// at the head of the list. Null when memory runs out: the caller drops the frame.
aircraft_rec* aircraft_new(int parity, std::uint32_t icao, std::uint32_t cpr_lat,
                           std::uint32_t cpr_lon);

aircraft_rec* find_record(std::uint32_t icao) {
  const auto found = by_address.find(icao);
  return found == by_address.end() ? nullptr : found->second;
}

void store_pair(aircraft_rec& rec, int parity, std::uint32_t cpr_lat, std::uint32_t cpr_lon,
                std::time_t now) {
  if (parity != 0) {
    rec.odd_lat = static_cast<float>(cpr_lat);
    rec.odd_lon = static_cast<float>(cpr_lon);
    rec.odd_time = now;
  } else {
    rec.even_lat = static_cast<float>(cpr_lat);
    rec.even_lon = static_cast<float>(cpr_lon);
    rec.even_time = now;
  }
}

aircraft_rec* aircraft_new(int parity, std::uint32_t icao, std::uint32_t cpr_lat,
                           std::uint32_t cpr_lon) {
  std::unique_ptr<aircraft_rec> rec;
  try {
    if (refuse_new_records) throw std::bad_alloc();
    rec = std::make_unique<aircraft_rec>();
    by_address.emplace(icao, rec.get());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const std::time_t now = clock_now();
  rec->icao = icao;
  rec->last_seen = now;
  store_pair(*rec, parity, cpr_lat, cpr_lon, now);
  rec->next = std::move(head);
  head = std::move(rec);
  stats_gauge_add(stat_gauge::aircraft, 1);
  return head.get();
}

// Cuts trailing white space off text in place by writing a NUL after the last
// character that is not white space.
void trim_trailing_space(char* text) {
  std::size_t end = std::strlen(text);
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  text[end] = '\0';
}

void store_callsign(aircraft_rec& rec, char* callsign) {
  trim_trailing_space(callsign);
  std::strncpy(rec.callsign, callsign, sizeof rec.callsign - 1);
  rec.callsign[sizeof rec.callsign - 1] = '\0';
}

}  // namespace

std::mutex& data_lock() { return lock; }

aircraft_rec* aircraft_list() { return head.get(); }

aircraft_rec* aircraft_find(std::uint32_t icao) { return find_record(icao); }

bool aircraft_touch(std::uint32_t icao) {
  std::lock_guard guard(lock);
  aircraft_rec* rec = find_record(icao);
  if (rec != nullptr) {
    rec->last_seen = clock_now();
  } else {
    rec = aircraft_new(1, icao, 0, 0);
    if (rec == nullptr) return false;
  }
  ++rec->messages;
  return true;
}

aircraft_rec* aircraft_store_cpr(int parity, std::uint32_t icao, std::uint32_t cpr_lat,
                                 std::uint32_t cpr_lon) {
  aircraft_rec* rec = find_record(icao);
  if (rec == nullptr) return aircraft_new(parity, icao, cpr_lat, cpr_lon);
  store_pair(*rec, parity, cpr_lat, cpr_lon, clock_now());
  return rec;
}

void aircraft_update(std::uint32_t icao, char* callsign, float lat, float lon,
                     std::int32_t squawk, std::int32_t altitude, double track, double speed) {
  std::lock_guard guard(lock);
  aircraft_rec* rec = find_record(icao);
  if (rec == nullptr) return;
  rec->updated = 1;
  if (callsign != nullptr) store_callsign(*rec, callsign);
  if (lat != 0.0f) rec->lat = lat;
  if (lon != 0.0f) rec->lon = lon;
  if (lat != 0.0f || lon != 0.0f) rec->position_time = clock_now();
  if (squawk > 0) rec->squawk = squawk;
  if (altitude > 0) rec->altitude = altitude;
  if (track > 0.0) rec->track = track;
  if (speed > 0.0) rec->speed = speed;
}

void aircraft_expire(std::time_t now) {
  for (std::unique_ptr<aircraft_rec>* link = &head; *link; link = &(*link)->next) {
    if ((*link)->last_seen < now - kAircraftExpirySeconds) {
      by_address.erase((*link)->icao);
      // Detach the record's tail first so the unlink frees exactly one record.
      std::unique_ptr<aircraft_rec> rest = std::move((*link)->next);
      *link = std::move(rest);
      stats_gauge_add(stat_gauge::aircraft, -1);
      return;
    }
  }
}

void aircraft_table_reset() {
  std::lock_guard guard(lock);
  // Free front to back: letting the head's destructor run would recurse once per record.
  while (head) head = std::move(head->next);
  by_address.clear();
  stats_gauge_set(stat_gauge::aircraft, 0);
  refuse_new_records = false;
}

void aircraft_table_refuse_new_records(bool refuse) { refuse_new_records = refuse; }
