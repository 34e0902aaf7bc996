#pragma once
// How the tracking of one frame reaches the aircraft records, at most one lock
// per frame either way: through the hold the frame already has on the table
// (its checked address looked up or refreshed first), or through none, the lock
// then taken only by a kind of message that stores something, so that a frame
// telling nothing never takes it.
//
// change_known(address, apply) applies to the record of address if there is one;
// change_or_create(address, clock, apply) creates it first when new (nothing is
// applied when no record can be allocated).

#include <cstdint>

#include "tracking/aircraft_state.h"
#include "tracking/aircraft_table.h"
#include "tracking/frame_clock.h"

// The records under the frame's hold, its own record (the one its address names)
// at hand without a second look-up.
class held_records {
 public:
  held_records(aircraft_table::frame_access& access, aircraft_state* own)
      : access_(access), own_(own) {}

  template <typename change>
  void change_known(std::uint32_t address, change&& apply) {
    if (aircraft_state* state = is_own(address) ? own_ : access_.find(address)) apply(*state);
  }
  template <typename change>
  void change_or_create(std::uint32_t address, frame_clock& clock, change&& apply) {
    aircraft_state* state = is_own(address) ? own_ : access_.find_or_create(address, clock);
    if (state != nullptr) apply(*state);
  }

 private:
  bool is_own(std::uint32_t address) const { return own_ != nullptr && own_->icao == address; }

  aircraft_table::frame_access& access_;
  aircraft_state* own_;
};

// The records of a frame that holds no lock yet. Remembers whether a change was
// refused for want of a record, which decides whether an address-overlaid reply
// is believed.
class unheld_records {
 public:
  explicit unheld_records(aircraft_table& table) : table_(table) {}

  template <typename change>
  void change_known(std::uint32_t address, change&& apply) {
    aircraft_table::frame_access access = table_.lock();
    if (aircraft_state* state = access.find(address)) {
      apply(*state);
    } else {
      met_unknown_address_ = true;
    }
  }
  template <typename change>
  void change_or_create(std::uint32_t address, frame_clock& clock, change&& apply) {
    aircraft_table::frame_access access = table_.lock();
    if (aircraft_state* state = access.find_or_create(address, clock)) apply(*state);
  }

  bool met_unknown_address() const { return met_unknown_address_; }

 private:
  aircraft_table& table_;
  bool met_unknown_address_ = false;
};
