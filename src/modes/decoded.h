#pragma once
// What decoding found in a frame: one value per kind of message, with everything
// the tracking and the publishers need (the aircraft-state update, the SBS-1 line,
// the level-4 log message, and whether the frame goes on to the frame log and the
// relay). A position's fix is filled in by the tracking, which alone holds the
// other half of its CPR pair.

#include <array>
#include <cstdint>
#include <variant>

#include "modes/callsign.h"
#include "modes/position_fix.h"
#include "modes/velocity.h"

// DF0 and DF4 reply (from a known aircraft once tracked): its 13-bit altitude code.
struct altitude_reply {
  std::uint32_t address;
  unsigned df;
  std::int32_t altitude;  // feet; 0 for a metric code, -1 for an invalid one
};

// DF5 reply (from a known aircraft once tracked).
struct identity_reply {
  std::uint32_t address;
  // The 13-bit field as received (C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4), not
  // rearranged into the four octal digits of the identity code.
  std::int32_t squawk;
};

// DF11 all-call reply.
struct all_call_reply {
  std::uint32_t address;
};

// The fields every extended squitter message carries.
struct squitter_message {
  std::uint32_t address;
  unsigned type_code;
  unsigned subtype;  // ME bits 6 to 8
  std::uint64_t me;  // the whole 56-bit ME field
};

// Type code 4: the callsign as decoded, eight characters, blanks kept, and the
// emitter category of set A (ME bits 6 to 8: 1 light ... 7 rotorcraft; 0 none).
struct identification {
  std::uint32_t address;
  std::array<char, kCallsignLength + 1> callsign;
  unsigned category = 0;
};

// Type codes 9 to 18 except 15.
struct airborne_position {
  std::uint32_t address;
  std::int32_t altitude;  // from the 12-bit code, as decode_altitude gives it
  cpr_fields cpr;
  position_result fix;  // POS_NO_PAIR until the tracking resolves the pair
};

// Type codes 5 to 8. Without a pair or with differing zones the message counts as
// unrecognised, hence the message fields.
struct surface_position {
  squitter_message message;
  cpr_fields cpr;
  position_result fix;  // POS_NO_PAIR until the tracking resolves the pair
};

// Type code 19, subtypes 0 to 4.
enum class velocity_kind {
  subtype0,      // ground speed and track, older layout
  ground_speed,  // subtypes 1 and 2
  airspeed,      // subtypes 3 and 4: airspeed and heading
};
struct velocity_report {
  std::uint32_t address;
  velocity_kind kind;
  velocity value;
};

// Subtypes 0 to 2 whose two components are both 0 (or unknown): refused.
struct motionless_velocity {
  std::uint32_t address;
};

// A type code or velocity subtype the system does not decode.
struct unrecognised_squitter {
  squitter_message message;
};

// Every other frame: replies from unknown aircraft, formats not decoded.
struct other_format {
  unsigned df;
};

using decoded_frame =
    std::variant<altitude_reply, identity_reply, all_call_reply, identification,
                 airborne_position, surface_position, velocity_report, motionless_velocity,
                 unrecognised_squitter, other_format>;

// Whether the frame is written to the frame log and relayed: every frame except
// an airborne position without a decoded position, a position too far from home,
// and a motionless velocity. Each kind is named, so that a new one is not
// compiled until its rule is written here.
struct forwarding_rule {
  bool operator()(const airborne_position& p) const { return p.fix.status == POS_OK; }
  bool operator()(const surface_position& p) const { return p.fix.status != POS_TOO_FAR; }
  bool operator()(const motionless_velocity&) const { return false; }
  bool operator()(const altitude_reply&) const { return true; }
  bool operator()(const identity_reply&) const { return true; }
  bool operator()(const all_call_reply&) const { return true; }
  bool operator()(const identification&) const { return true; }
  bool operator()(const velocity_report&) const { return true; }
  bool operator()(const unrecognised_squitter&) const { return true; }
  bool operator()(const other_format&) const { return true; }
};

inline bool frame_is_forwarded(const decoded_frame& decoded) {
  return std::visit(forwarding_rule{}, decoded);
}
