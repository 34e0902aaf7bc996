#pragma once
// Callsign of an identification message: eight 6-bit codes in ME bits 9 to 56.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kCallsignLength = 8;

// Characters of the 64 six-bit codes: "@", A-Z, digits, blanks for the rest.
extern const char callsign_charset[65];

// Fills `out` with the eight characters, first code first, trailing blanks kept.
void decode_callsign(std::uint64_t me, char (&out)[kCallsignLength + 1]);
