#include "tracking/aircraft_tracker.h"

#include "modes/decode.h"
#include "tracking/cpr_pairing.h"

namespace {

decoded_frame decode_accepted(const mode_s_frame& frame, frame_verdict verdict) {
  return verdict == frame_verdict::address_overlaid ? decode_overlaid_reply(frame)
                                                    : decode_checked_frame(frame);
}

// The record a position is paired in: the frame's own, else found or created.
aircraft_state* position_record(aircraft_table::frame_access& access, aircraft_state* own,
                                std::uint32_t address, frame_clock& clock) {
  if (own != nullptr && own->icao == address) return own;
  return access.find_or_create(address, clock);
}

// Stores a position message's CPR half and resolves its fix from the pair.
void resolve_position(decoded_frame& decoded, aircraft_table::frame_access& access,
                      aircraft_state* own, frame_clock& clock,
                      const std::optional<home_location>& home) {
  if (auto* airborne = std::get_if<airborne_position>(&decoded)) {
    aircraft_state* state = position_record(access, own, airborne->address, clock);
    if (state == nullptr) return;  // no record, no pair
    store_cpr_half(*state, airborne->cpr, clock);
    airborne->fix = airborne_fix(*state, airborne->cpr.format, home);
  } else if (auto* surface = std::get_if<surface_position>(&decoded)) {
    aircraft_state* state = position_record(access, own, surface->message.address, clock);
    if (state == nullptr) return;
    store_cpr_half(*state, surface->cpr, clock);
    surface->fix = surface_fix(*state, surface->cpr.format, home);
  }
}

// Everything a believed frame changes, with the table locked: the CPR half and
// the fix of a position, then the news in the aircraft's record.
void take_in_locked(decoded_frame& decoded, aircraft_table::frame_access& access,
                    aircraft_state* own, frame_clock& clock,
                    const std::optional<home_location>& home) {
  // The commonest frames that tell nothing (all-call replies, formats not
  // decoded) leave at once rather than through the visits below.
  if (std::holds_alternative<all_call_reply>(decoded) ||
      std::holds_alternative<other_format>(decoded)) {
    return;
  }
  resolve_position(decoded, access, own, clock, home);
  with_news_of(decoded, [&](std::uint32_t address, const aircraft_news& news) {
    aircraft_state* state = own != nullptr && own->icao == address ? own : access.find(address);
    if (state != nullptr) store_news(*state, news, clock);
  });
}

}  // namespace

track_outcome aircraft_tracker::track(const mode_s_frame& frame, frame_verdict verdict) {
  // One outcome, returned from every exit, so that it is built in the caller's
  // place. Decoding is pure: done before the lock is taken.
  const bool unrepairable = verdict == frame_verdict::unrepairable;
  track_outcome outcome{
      unrepairable ? frame_acceptance::unrepairable : frame_acceptance::accepted,
      unrepairable ? decoded_frame{other_format{frame.df()}} : decode_accepted(frame, verdict)};
  if (unrepairable) return outcome;

  frame_clock clock;
  aircraft_table::frame_access access = table_.lock();
  aircraft_state* own = nullptr;
  switch (verdict) {
    case frame_verdict::undamaged:
      // The confirmed address refreshes its record, created when new.
      own = access.touch(frame.address, clock);
      if (own == nullptr) outcome.acceptance = frame_acceptance::no_room;
      break;
    case frame_verdict::repaired:
      // Repair could invent an address: only aircraft already heard are believed.
      own = access.find(frame.address);
      if (own == nullptr) outcome.acceptance = frame_acceptance::unknown_address;
      break;
    case frame_verdict::address_overlaid:
      // The parity only says which address answered if that aircraft was heard
      // before; otherwise the reply carries nothing but its format.
      own = access.find(frame.address);
      if (own == nullptr) outcome.decoded = other_format{frame.df()};
      break;
    case frame_verdict::interrogator_code:
    case frame_verdict::unrepairable:
      break;
  }
  if (outcome.acceptance == frame_acceptance::accepted) take_in_locked(outcome.decoded, access, own, clock, home_);
  return outcome;
}

void aircraft_tracker::take_in(decoded_frame& decoded) {
  frame_clock clock;
  aircraft_table::frame_access access = table_.lock();
  take_in_locked(decoded, access, nullptr, clock, home_);
}
