/*
 * Turns the eight 6-bit codes of an identification message's ME field into text through
 * callsign_charset.
 */
#include "modes/callsign.h"

#include "modes/me_field.h"

// Index = 6-bit code: 0 "@", 1-26 letters, 27-47 blanks, 48-57 digits, 58-63 blanks.
const char callsign_charset[65] =
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ                     0123456789      ";

namespace {
constexpr unsigned kFirstCodeBit = 9;
constexpr unsigned kCodeBits = 6;
}  // namespace

void decode_callsign(std::uint64_t me, char (&out)[kCallsignLength + 1]) {
  for (std::size_t i = 0; i < kCallsignLength; ++i) {
    // Code i spans bits 9 + 6i to 14 + 6i: i = 0 reads bits 9 to 14, i = 7 reads bits 51 to 56.
    const unsigned first = kFirstCodeBit + static_cast<unsigned>(i) * kCodeBits;
    out[i] = callsign_charset[me_bits(me, first, first + kCodeBits - 1)];
  }
  out[kCallsignLength] = '\0';
}
