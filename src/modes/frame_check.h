#pragma once
// The parity check of a frame and the repair of damaged ones through the error
// tables. The check only judges and repairs; what an accepted frame then needs
// (a refreshed or known aircraft record) is the frame path's concern.

#include <cstdint>

#include "modes/frame.h"

// What the check made of a frame.
enum class frame_verdict {
  // Syndrome 0: the frame is intact and its address (bytes 1 to 3) confirmed.
  undamaged,
  // A short reply (DF0 to DF10) whose parity field is overlaid with the address:
  // the syndrome is the address; taken without a parity check.
  address_overlaid,
  // A short reply from DF11 on whose syndrome (1 to 79) is an interrogator code:
  // taken as it is, unrepaired.
  interrogator_code,
  // Brought to syndrome 0 by flipping frame.repaired_bits bits; acceptable only
  // when its address is already known.
  repaired,
  // Beyond repair, or the repair is ambiguous, or the address it speaks for is
  // one no aircraft has (kVoidAddresses): dropped.
  unrepairable,
};

// Addresses no aircraft is given: all zeros and all ones. Receivers and adapters
// emit all-zero frames, whose parity is 0 and whose overlaid address is 000000;
// a frame speaking for either is refused like one that fails the check, so it
// never makes an aircraft or reaches an output.
inline constexpr std::uint32_t kVoidAddressZero = 0x000000;
inline constexpr std::uint32_t kVoidAddressOnes = 0xFFFFFF;

constexpr bool is_void_address(std::uint32_t address) {
  return address == kVoidAddressZero || address == kVoidAddressOnes;
}

// Short frames: DF0 to DF10 are taken as address-overlaid replies; from DF11 on
// the syndrome decides, and up to three damaged bits are repaired. Flips are kept
// when a step fails: each later step works on the frame as the earlier ones left
// it, and on its recomputed syndrome. Sets frame.address to the address the
// frame speaks for; a void one (is_void_address) makes the frame unrepairable.
frame_verdict check_short_frame(mode_s_frame& frame);

// Long frames are judged by their syndrome alone, whatever their format, and
// refused when the address they speak for is void.
frame_verdict check_long_frame(mode_s_frame& frame);
