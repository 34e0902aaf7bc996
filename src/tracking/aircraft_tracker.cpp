#include "tracking/aircraft_tracker.h"

#include "base/clock.h"
#include "modes/decode.h"
#include "tracking/cpr_pairing.h"

namespace {

decoded_frame decode_accepted(const mode_s_frame& frame, frame_verdict verdict) {
  return verdict == frame_verdict::address_overlaid ? decode_overlaid_reply(frame)
                                                    : decode_checked_frame(frame);
}

// The record a position is paired in: the frame's own, else found or created.
aircraft_state* position_record(aircraft_table::frame_access& access, aircraft_state* own,
                                std::uint32_t address, std::time_t now) {
  if (own != nullptr && own->icao == address) return own;
  return access.find_or_create(address, now);
}

// Stores a position message's CPR half and resolves its fix from the pair.
void resolve_position(decoded_frame& decoded, aircraft_table::frame_access& access,
                      aircraft_state* own, std::time_t now,
                      const std::optional<home_location>& home) {
  if (auto* airborne = std::get_if<airborne_position>(&decoded)) {
    aircraft_state* state = position_record(access, own, airborne->address, now);
    if (state == nullptr) return;  // no record, no pair
    store_cpr_half(*state, airborne->cpr, now);
    airborne->fix = airborne_fix(*state, airborne->cpr.format, home);
  } else if (auto* surface = std::get_if<surface_position>(&decoded)) {
    aircraft_state* state = position_record(access, own, surface->message.address, now);
    if (state == nullptr) return;
    store_cpr_half(*state, surface->cpr, now);
    surface->fix = surface_fix(*state, surface->cpr.format, home);
  }
}

}  // namespace

track_outcome aircraft_tracker::track(const mode_s_frame& frame, frame_verdict verdict) {
  if (verdict == frame_verdict::unrepairable) {
    return {frame_acceptance::unrepairable, other_format{frame.df()}};
  }
  // Decoding is pure: done before the lock is taken.
  track_outcome outcome{frame_acceptance::accepted, decode_accepted(frame, verdict)};

  aircraft_table::frame_access access = table_.lock();
  const std::time_t now = clock_now();
  aircraft_state* own = nullptr;
  switch (verdict) {
    case frame_verdict::undamaged:
      // The confirmed address refreshes its record, created when new.
      own = access.touch(frame.address, now);
      if (own == nullptr) return {frame_acceptance::no_room, other_format{frame.df()}};
      break;
    case frame_verdict::repaired:
      // Repair could invent an address: only aircraft already heard are believed.
      own = access.find(frame.address);
      if (own == nullptr) return {frame_acceptance::unknown_address, other_format{frame.df()}};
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
  take_in(outcome.decoded, access, own, now);
  return outcome;
}

void aircraft_tracker::take_in(decoded_frame& decoded) {
  aircraft_table::frame_access access = table_.lock();
  take_in(decoded, access, nullptr, clock_now());
}

void aircraft_tracker::take_in(decoded_frame& decoded, aircraft_table::frame_access& access,
                               aircraft_state* own, std::time_t now) {
  resolve_position(decoded, access, own, now, home_);
  if (const std::optional<addressed_news> news = news_of(decoded)) {
    aircraft_state* state =
        own != nullptr && own->icao == news->address ? own : access.find(news->address);
    if (state != nullptr) store_news(*state, news->news, now);
  }
}
