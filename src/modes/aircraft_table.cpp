#include "modes/aircraft_table.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "base/clock.h"
#include "base/stats.h"

namespace {

struct aircraft_node {
  aircraft_rec data;
  std::unique_ptr<aircraft_node> next;
};

// Guards the list and every record. Never held while anything else is locked or logged.
std::mutex table_lock;
std::unique_ptr<aircraft_node> head;
// Every record by its address, so that a frame's aircraft is found without walking
// the list (whose order, newest first, the snapshot and the expiry keep). Changed
// only where records are created and freed, on the reader thread, under the lock.
std::unordered_map<std::uint32_t, aircraft_rec*> by_address;
bool refuse_new_records = false;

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

// A new record for icao with the CPR pair stored in the slot of its format, pushed
// at the head of the list. Null when memory runs out: the caller drops the frame.
aircraft_rec* new_record(int parity, std::uint32_t icao, std::uint32_t cpr_lat,
                         std::uint32_t cpr_lon) {
  std::unique_ptr<aircraft_node> node;
  try {
    if (refuse_new_records) throw std::bad_alloc();
    node = std::make_unique<aircraft_node>();
    by_address.emplace(icao, &node->data);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const std::time_t now = clock_now();
  node->data.icao = icao;
  node->data.last_seen = now;
  store_pair(node->data, parity, cpr_lat, cpr_lon, now);
  node->next = std::move(head);
  head = std::move(node);
  stats_gauge_add(stat_gauge::aircraft, 1);
  return &head->data;
}

// White space as the "C" locale has it (the program never changes its locale),
// without a library call for every callsign.
bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies text without its trailing white space.
void store_callsign(aircraft_rec& rec, const char* text) {
  std::size_t end = std::strlen(text);
  while (end > 0 && is_white_space(text[end - 1])) --end;
  if (end > sizeof rec.callsign - 1) end = sizeof rec.callsign - 1;
  std::memcpy(rec.callsign, text, end);
  rec.callsign[end] = '\0';
}

void store_news(aircraft_rec& rec, const aircraft_news& news) {
  rec.updated = true;
  if (news.callsign && *news.callsign != nullptr) store_callsign(rec, *news.callsign);
  if (news.lat && *news.lat != 0.0f) rec.lat = *news.lat;
  if (news.lon && *news.lon != 0.0f) rec.lon = *news.lon;
  if ((news.lat && *news.lat != 0.0f) || (news.lon && *news.lon != 0.0f)) {
    rec.position_time = clock_now();
  }
  if (news.squawk && *news.squawk > 0) rec.squawk = *news.squawk;
  if (news.altitude && *news.altitude > 0) rec.altitude = *news.altitude;
  if (news.track && *news.track > 0.0) rec.track = *news.track;
  if (news.speed && *news.speed > 0.0) rec.speed = *news.speed;
}

}  // namespace

bool aircraft_touch(std::uint32_t icao) {
  std::lock_guard guard(table_lock);
  aircraft_rec* rec = find_record(icao);
  if (rec != nullptr) {
    rec->last_seen = clock_now();
  } else {
    rec = new_record(1, icao, 0, 0);
    if (rec == nullptr) return false;
  }
  ++rec->messages;
  return true;
}

bool aircraft_known(std::uint32_t icao) {
  // Records are created and freed only on the decoding thread, the one calling.
  return find_record(icao) != nullptr;
}

std::optional<aircraft_rec> aircraft_find(std::uint32_t icao) {
  std::lock_guard guard(table_lock);
  if (const aircraft_rec* rec = find_record(icao)) return *rec;
  return std::nullopt;
}

std::optional<aircraft_rec> aircraft_store_cpr(int parity, std::uint32_t icao,
                                               std::uint32_t cpr_lat, std::uint32_t cpr_lon) {
  std::lock_guard guard(table_lock);
  aircraft_rec* rec = find_record(icao);
  if (rec == nullptr) {
    rec = new_record(parity, icao, cpr_lat, cpr_lon);
    if (rec == nullptr) return std::nullopt;
  } else {
    store_pair(*rec, parity, cpr_lat, cpr_lon, clock_now());
  }
  return *rec;
}

void aircraft_update(std::uint32_t icao, const aircraft_news& news) {
  std::lock_guard guard(table_lock);
  if (aircraft_rec* rec = find_record(icao)) store_news(*rec, news);
}

void aircraft_expire(std::time_t now) {
  std::lock_guard guard(table_lock);
  for (std::unique_ptr<aircraft_node>* link = &head; *link; link = &(*link)->next) {
    if ((*link)->data.last_seen < now - kAircraftExpiry.count()) {
      by_address.erase((*link)->data.icao);
      // Detach the record's tail first so the unlink frees exactly one record.
      std::unique_ptr<aircraft_node> rest = std::move((*link)->next);
      *link = std::move(rest);
      stats_gauge_add(stat_gauge::aircraft, -1);
      return;
    }
  }
}

void aircraft_take_updated(const std::function<void(const aircraft_rec&)>& take) {
  std::lock_guard guard(table_lock);
  for (aircraft_node* node = head.get(); node != nullptr; node = node->next.get()) {
    if (!node->data.updated) continue;
    take(node->data);
    node->data.updated = false;
  }
}

void aircraft_for_each(const std::function<void(const aircraft_rec&)>& read) {
  std::lock_guard guard(table_lock);
  for (const aircraft_node* node = head.get(); node != nullptr; node = node->next.get()) {
    read(node->data);
  }
}

std::vector<aircraft_rec> aircraft_records() {
  std::vector<aircraft_rec> records;
  aircraft_for_each([&records](const aircraft_rec& record) { records.push_back(record); });
  return records;
}

void aircraft_table_reset() {
  std::lock_guard guard(table_lock);
  // Free front to back: letting the head's destructor run would recurse once per record.
  while (head) head = std::move(head->next);
  by_address.clear();
  stats_gauge_set(stat_gauge::aircraft, 0);
  refuse_new_records = false;
}

void aircraft_table_refuse_new_records(bool refuse) { refuse_new_records = refuse; }
