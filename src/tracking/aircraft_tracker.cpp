#include "tracking/aircraft_tracker.h"

#include "base/stats.h"
#include "modes/decode.h"
#include "tracking/cpr_pairing.h"
#include "tracking/each_kind.h"
#include "tracking/frame_records.h"

namespace {

using frame_access = aircraft_table::frame_access;


// What a believed frame changes, in one visit of its decoded value: a position's
// CPR half is stored and its fix resolved from the pair, then what the frame tells
// is stored in the aircraft's record. Every kind has its own case, so that a new
// kind is not taken in until it is handled here.
template <typename records>
class frame_intake {
 public:
  frame_intake(records& reach, frame_clock& clock, const std::optional<home_location>& home)
      : reach_(reach), clock_(clock), home_(home) {}

  void operator()(const altitude_reply& r) const { store_known(r.address, news_in(r)); }
  void operator()(const identity_reply& r) const { store_known(r.address, news_in(r)); }
  void operator()(const identification& m) const { store_known(m.address, news_in(m)); }
  void operator()(const velocity_report& r) const { store_known(r.address, news_in(r)); }
  void operator()(airborne_position& p) const {
    // A position is paired in a record created for it when new.
    reach_.change_or_create(p.address, clock_, [&](aircraft_state& state) {
      store_cpr_half(state, p.cpr, clock_);
      p.fix = airborne_fix(state, p.cpr.format, home_);
      if (p.fix.status == POS_OK) store_news(state, news_in(p), clock_);
    });
  }
  void operator()(surface_position& p) const {
    reach_.change_or_create(p.message.address, clock_, [&](aircraft_state& state) {
      store_cpr_half(state, p.cpr, clock_);
      p.fix = surface_fix(state, p.cpr.format, home_);
      if (p.fix.status == POS_OK) store_news(state, news_in(p), clock_);
    });
  }
  // All-call replies, refused velocities, unrecognised messages and other formats
  // tell nothing to store.
  void operator()(const all_call_reply&) const {}
  void operator()(const motionless_velocity&) const {}
  void operator()(const unrecognised_squitter&) const {}
  void operator()(const other_format&) const {}

 private:
  // News goes only into a record that exists.
  void store_known(std::uint32_t address, const aircraft_news& news) const {
    reach_.change_known(address, [&](aircraft_state& state) { store_news(state, news, clock_); });
  }

  records& reach_;
  frame_clock& clock_;
  const std::optional<home_location>& home_;
};

// Inlined, so that the visit's cases are folded into each verdict's path.
template <typename records>
[[gnu::always_inline]] inline void take_in_through(records& reach, decoded_frame& decoded,
                     const std::optional<home_location>& home) {
  frame_clock clock;
  visit_each_kind(frame_intake<records>(reach, clock, home), decoded);
}

// What the frame itself says of its aircraft's transponder and reception: an
// extended squitter, and the signal level a binary record carries.
[[gnu::always_inline]] inline void note_source(aircraft_state& own, const mode_s_frame& frame) {
  if (frame.format() == downlink_format::extended_squitter) own.adsb = true;
  if (frame.signal) {
    own.note_signal(*frame.signal);
    stats_note_signal(*frame.signal);
  }
}

// A frame whose address the parity confirmed or restored: `own_record` finds (or
// makes) its record under the lock, and without one the frame is refused with
// `refusal`. Decoding is pure: done before the lock is taken.
template <typename find_own>
[[gnu::always_inline]] inline track_outcome track_addressed(
    aircraft_table& table, const std::optional<home_location>& home, const mode_s_frame& frame,
    frame_acceptance refusal, find_own own_record) {
  track_outcome outcome{frame_acceptance::accepted, decode_checked_frame(frame)};
  frame_clock clock;
  frame_access access = table.lock();
  aircraft_state* own = own_record(access, clock);
  if (own == nullptr) {
    outcome.acceptance = refusal;
  } else {
    note_source(*own, frame);
    held_records reach(access, own);
    visit_each_kind(frame_intake<held_records>(reach, clock, home), outcome.decoded);
  }
  return outcome;
}

// An undamaged frame: its confirmed address refreshes its record, created when
// new, and without room for one the frame is dropped.
track_outcome track_undamaged(aircraft_table& table, const std::optional<home_location>& home,
                              const mode_s_frame& frame) {
  return track_addressed(table, home, frame, frame_acceptance::no_room,
                         [&frame](frame_access& access, frame_clock& clock) {
                           return access.touch(frame.address, clock);
                         });
}

// A repaired frame: repair could invent an address, so only aircraft already
// heard are believed.
track_outcome track_repaired(aircraft_table& table, const std::optional<home_location>& home,
                             const mode_s_frame& frame) {
  return track_addressed(table, home, frame, frame_acceptance::unknown_address,
                         [&frame](frame_access& access, frame_clock&) {
                           return access.find(frame.address);
                         });
}

// A reply whose parity is overlaid with its address: the parity only says which
// address answered if that aircraft was heard before; otherwise the reply carries
// nothing but its format. Only the replies that tell something take the lock.
track_outcome track_overlaid(aircraft_table& table, const std::optional<home_location>& home,
                             const mode_s_frame& frame) {
  track_outcome outcome{frame_acceptance::accepted, decode_overlaid_reply(frame)};
  unheld_records reach(table);
  take_in_through(reach, outcome.decoded, home);
  if (reach.met_unknown_address()) outcome.decoded = other_format{frame.df()};
  return outcome;
}

// A reply whose parity holds an interrogator code confirms no address: an
// all-call reply or a format not decoded, which tell nothing and so take no lock.
track_outcome track_unconfirmed(aircraft_table& table, const std::optional<home_location>& home,
                                const mode_s_frame& frame) {
  track_outcome outcome{frame_acceptance::accepted, decode_checked_frame(frame)};
  unheld_records reach(table);
  take_in_through(reach, outcome.decoded, home);
  return outcome;
}

}  // namespace

track_outcome aircraft_tracker::track(const mode_s_frame& frame, frame_verdict verdict) {
  switch (verdict) {
    case frame_verdict::undamaged:
      return track_undamaged(table_, home_, frame);
    case frame_verdict::repaired:
      return track_repaired(table_, home_, frame);
    case frame_verdict::address_overlaid:
      return track_overlaid(table_, home_, frame);
    case frame_verdict::interrogator_code:
      return track_unconfirmed(table_, home_, frame);
    case frame_verdict::unrepairable:
      break;
  }
  return {frame_acceptance::unrepairable, other_format{frame.df()}};
}

void aircraft_tracker::take_in(decoded_frame& decoded) {
  unheld_records reach(table_);
  take_in_through(reach, decoded, home_);
}
