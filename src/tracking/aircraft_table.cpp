/*
 * Keeps the aircraft records in a singly linked list of owned nodes, newest at the head, plus an
 * address map pointing into each node's state for direct look-ups. new_record adds to both
 * structures, and expire and free_all remove from both, so the map and list stay in step. Methods
 * that read or change records take the mutex, either directly or through a frame_access held for
 * the whole frame. The aircraft gauge moves with every added or removed record.
 */
#include "tracking/aircraft_table.h"

#include <new>

#include "base/stats.h"

struct aircraft_table::node {
  aircraft_state data;
  std::unique_ptr<node> next;
};

aircraft_table::aircraft_table() = default;

aircraft_table::~aircraft_table() { free_all(); }

void aircraft_table::free_all() {
  // Free front to back: letting the head's destructor run would recurse once per record.
  while (head_) head_ = std::move(head_->next);
  by_address_.clear();
}

// A new record pushed at the head of the list. Null when memory runs out: the
// caller drops the frame.
aircraft_state* aircraft_table::new_record(std::uint32_t icao, std::time_t now) {
  std::unique_ptr<node> fresh;
  try {
    // A refusal takes the same path as a real allocation failure.
    if (refuse_new_records_) throw std::bad_alloc();
    fresh = std::make_unique<node>();
    // The map entry is made before the node joins the list; if this throws, `fresh` frees the node
    // and nothing refers to it.
    by_address_.emplace(icao, &fresh->data);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  fresh->data.icao = icao;
  fresh->data.last_seen = now;
  fresh->next = std::move(head_);
  head_ = std::move(fresh);
  stats_gauge_add(stat_gauge::aircraft, 1);
  return &head_->data;
}

aircraft_state* aircraft_table::frame_access::find_or_create(std::uint32_t icao,
                                                             frame_clock& clock) {
  if (aircraft_state* found = table_.find_record(icao)) return found;
  return table_.new_record(icao, clock.now());
}

bool aircraft_table::touch(std::uint32_t icao) {
  frame_clock clock;
  return lock().touch(icao, clock) != nullptr;
}

void aircraft_table::update(std::uint32_t icao, const aircraft_news& news) {
  frame_clock clock;
  frame_access access = lock();
  // Only an existing record takes the news; an unknown address creates nothing.
  if (aircraft_state* state = access.find(icao)) store_news(*state, news, clock);
}

std::optional<aircraft_state> aircraft_table::find(std::uint32_t icao) const {
  std::lock_guard guard(lock_);
  const auto found = by_address_.find(icao);
  if (found == by_address_.end()) return std::nullopt;
  // The copy is made while the lock is still held.
  return *found->second;
}

void aircraft_table::expire(std::time_t now) {
  std::lock_guard guard(lock_);
  for (std::unique_ptr<node>* link = &head_; *link; link = &(*link)->next) {
    // With now = 10000, a record last seen at 9099 goes and one seen at 9100 stays.
    if ((*link)->data.last_seen < now - kAircraftExpiry.count()) {
      by_address_.erase((*link)->data.icao);
      // Detach the record's tail first so the unlink frees exactly one record.
      std::unique_ptr<node> rest = std::move((*link)->next);
      *link = std::move(rest);
      stats_gauge_add(stat_gauge::aircraft, -1);
      // The loop ends after one removal, so `link` is never advanced past the spliced node.
      return;
    }
  }
}

void aircraft_table::take_updated(const std::function<void(const aircraft_state&)>& take) {
  std::lock_guard guard(lock_);
  for (node* at = head_.get(); at != nullptr; at = at->next.get()) {
    if (!at->data.updated) continue;
    take(at->data);
    at->data.updated = false;
  }
}

void aircraft_table::for_each(const std::function<void(const aircraft_state&)>& read) const {
  std::lock_guard guard(lock_);
  for (const node* at = head_.get(); at != nullptr; at = at->next.get()) read(at->data);
}

std::vector<aircraft_state> aircraft_table::records() const {
  std::vector<aircraft_state> copies;
  for_each([&copies](const aircraft_state& state) { copies.push_back(state); });
  return copies;
}

void aircraft_table::clear() {
  std::lock_guard guard(lock_);
  free_all();
  stats_gauge_set(stat_gauge::aircraft, 0);
  // Clearing also ends any refusal set for tests.
  refuse_new_records_ = false;
}
