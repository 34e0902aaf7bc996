#pragma once
// The coded fields of Mode S replies and extended squitters: altitude codes
// (25-foot and Gillham 100-foot forms), the identity (squawk) code, callsign
// characters, and the ME fields of identification, position and velocity messages.

#include <cstdint>
#include <optional>
#include <string>

// 13-bit altitude code (AC field of DF0, DF4, DF20) for an altitude in feet: the
// 25-foot form (Q bit set) for a multiple of 25 from -1000 to 50175 feet.
unsigned altitude_code_25ft(int feet);
// The same in the Gillham (Mode C) 100-foot form, for a multiple of 100 from
// -1200 feet up.
unsigned altitude_code_gillham(int feet);
// The 12-bit form of an extended squitter: the 13-bit code without its M bit.
unsigned altitude_code_12bit(unsigned code13);

// 13-bit identity code (ID field of DF5, DF21) of a squawk written as four octal
// digits, e.g. 07421 for "7421".
unsigned identity_code(unsigned squawk_octal);

// 6-bit code of a callsign character (A-Z, 0-9, space); none for anything else.
std::optional<unsigned> callsign_code(char c);
// The 48-bit field of eight callsign characters, padded with spaces.
std::uint64_t callsign_field(const std::string& callsign);

// Extended squitter ME fields (56 bits).
// Identification (type code 4) with the emitter category.
std::uint64_t identification_me(unsigned category, const std::string& callsign);
// Airborne position with barometric altitude (type code 11): 12-bit altitude code,
// CPR format (0 even, 1 odd) and the two 17-bit CPR values.
std::uint64_t airborne_position_me(unsigned altitude12, int cpr_format, std::uint32_t cpr_lat,
                                   std::uint32_t cpr_lon);
// Surface position (type code 7): movement and ground track, CPR as above.
std::uint64_t surface_position_me(double ground_speed_kt, double track_deg, int cpr_format,
                                  std::uint32_t cpr_lat, std::uint32_t cpr_lon);
// Airborne velocity over ground (type code 19, subtype 1). The east (negative:
// west) and north (negative: south) components in whole knots and the vertical
// rate in feet per minute as the message carries them.
struct velocity_fields {
  int east_kt = 0;
  int north_kt = 0;
  int vertical_fpm = 0;  // a multiple of 64
};
// The fields that the message can carry for a velocity (rounded, clipped).
velocity_fields quantized_velocity(double ground_speed_kt, double track_deg,
                                   double vertical_rate_fpm);
std::uint64_t velocity_me(const velocity_fields& velocity);

// 7-bit surface movement code of a ground speed.
unsigned surface_movement_code(double ground_speed_kt);
