#pragma once
// The aircraft heard recently: one record per address, newest first. The table
// guards itself with its own lock; readers get copies or see the records only
// while it is held, never pointers that outlive it.
//
// Threads: the reader thread's tracking stage is the only one that creates,
// changes or frees records (through a frame_access, the one lock of a frame, and
// expire); the snapshot thread takes the updated records, the web server copies
// the table.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tracking/aircraft_news.h"
#include "tracking/aircraft_state.h"
#include "tracking/frame_clock.h"

// An aircraft silent for longer than this leaves the table.
inline constexpr std::chrono::seconds kAircraftExpiry{900};

class aircraft_table {
  struct node;

 public:
  aircraft_table();
  ~aircraft_table();
  aircraft_table(const aircraft_table&) = delete;
  aircraft_table& operator=(const aircraft_table&) = delete;

  // The records as one frame sees them: holds the table's lock while it lives.
  // Pointers it gives are valid until it ends. Neither copied nor moved: lock()
  // builds it in its holder's place. Its look-ups are inline: every frame makes one.
  class frame_access {
   public:
    aircraft_state* find(std::uint32_t icao) { return table_.find_record(icao); }
    // The record of icao, created (last seen now) when new; null when a new
    // record cannot be allocated.
    aircraft_state* find_or_create(std::uint32_t icao, frame_clock& clock);
    // Refreshes last_seen and counts the frame, creating the record when new;
    // null when a new record cannot be allocated.
    aircraft_state* touch(std::uint32_t icao, frame_clock& clock) {
      aircraft_state* state = table_.find_record(icao);
      if (state != nullptr) {
        state->last_seen = clock.now();
      } else {
        state = table_.new_record(icao, clock.now());
        if (state == nullptr) return nullptr;
      }
      ++state->messages;
      return state;
    }

   private:
    friend class aircraft_table;
    explicit frame_access(aircraft_table& table) : table_(table), hold_(table.lock_) {}
    aircraft_table& table_;
    std::lock_guard<std::mutex> hold_;
  };
  frame_access lock() { return frame_access(*this); }

  // One frame's touch and news, each under the lock (for tests and benchmarks
  // that fill a table without frames). touch is false when no record could be made.
  bool touch(std::uint32_t icao);
  void update(std::uint32_t icao, const aircraft_news& news);

  // A copy of the record of this address, if there is one.
  std::optional<aircraft_state> find(std::uint32_t icao) const;
  // Removes the first record (newest first) silent for longer than kAircraftExpiry
  // before now: at most one per call.
  void expire(std::time_t now);
  // Hands every updated record to `take`, newest first, and clears its flag; the
  // table stays locked throughout, so `take` must not call the table.
  void take_updated(const std::function<void(const aircraft_state&)>& take);
  // Hands every record to `read`, newest first, with the table locked throughout, so
  // that `read` sees one consistent table; `read` must not call the table.
  void for_each(const std::function<void(const aircraft_state&)>& read) const;
  // Copies of every record, newest first.
  std::vector<aircraft_state> records() const;

  // Frees every record and accepts new ones again.
  void clear();
  // Makes every creation of a record fail as if memory had run out (for tests).
  void refuse_new_records(bool refuse) { refuse_new_records_ = refuse; }

 private:
  aircraft_state* find_record(std::uint32_t icao) {
    const auto found = by_address_.find(icao);
    return found == by_address_.end() ? nullptr : found->second;
  }
  aircraft_state* new_record(std::uint32_t icao, std::time_t now);
  void free_all();

  // Guards the list and every record. Never held while anything else is locked or logged.
  mutable std::mutex lock_;
  std::unique_ptr<node> head_;
  // Every record by its address, so that a frame's aircraft is found without walking
  // the list (whose order, newest first, the snapshot and the expiry keep).
  std::unordered_map<std::uint32_t, aircraft_state*> by_address_;
  bool refuse_new_records_ = false;
};
