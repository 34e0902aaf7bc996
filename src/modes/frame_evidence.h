#pragma once
// Whether a frame proves that the intake reads real receiver output. Every
// aircraft sends all-call replies and extended squitters several times a second,
// while line noise passes the 24-bit parity about once in sixteen million frames:
// an all-call reply (DF11) in a short frame whose syndrome is 0 or an
// interrogator code (1 to 79), or an extended squitter (DF17, DF18) in a long
// frame whose syndrome is 0, each as received. A repaired frame proves nothing,
// nor does a reply whose parity is overlaid with an address (any bytes give some
// address).
//
// The rule is judged in two places from what each has at hand: the intake from
// the syndrome of a binary record (frame_as_received_is_evidence), the frame path
// from the parity check's verdict, before any repair (frame_is_evidence).

#include <cstdint>

#include "modes/downlink_format.h"
#include "modes/frame.h"
#include "modes/frame_check.h"
#include "modes/parity.h"

// What the parity of a frame as received says.
enum class received_parity {
  intact,             // syndrome 0
  interrogator_code,  // a short frame's syndrome 1 to kLastInterrogatorCode
  unproven,           // anything else: damaged, or an address overlaid
};

// The formats that can prove it: all-call replies in short frames, extended
// squitters in long ones.
constexpr bool is_evidence_format(downlink_format format, bool is_long) {
  return is_long ? is_extended_squitter(format) : format == downlink_format::all_call;
}

// The rule itself.
constexpr bool frame_is_evidence(downlink_format format, bool is_long, received_parity parity) {
  if (is_long) return parity == received_parity::intact && is_extended_squitter(format);
  return parity != received_parity::unproven && format == downlink_format::all_call;
}

constexpr received_parity parity_of_syndrome(std::uint32_t syndrome, bool is_long) {
  if (syndrome == 0) return received_parity::intact;
  if (!is_long && syndrome <= kLastInterrogatorCode) return received_parity::interrogator_code;
  return received_parity::unproven;
}

// The verdict of the check on the frame as received: a repaired frame's verdict
// says its syndrome was not 0. Written as comparisons rather than a switch so
// that the frame path's test of each frame folds into two of them.
constexpr received_parity parity_of_verdict(frame_verdict verdict) {
  if (verdict == frame_verdict::undamaged) return received_parity::intact;
  if (verdict == frame_verdict::interrogator_code) return received_parity::interrogator_code;
  return received_parity::unproven;
}

// From the check's verdict on the frame.
inline bool frame_is_evidence(const mode_s_frame& frame, frame_verdict verdict) {
  return frame_is_evidence(frame.format(), frame.is_long(), parity_of_verdict(verdict));
}

// From the frame as received, unchecked: its syndrome is worked out only for the
// formats that can prove anything.
inline bool frame_as_received_is_evidence(const mode_s_frame& frame) {
  if (!is_evidence_format(frame.format(), frame.is_long())) return false;
  const std::uint32_t syndrome = frame_syndrome(frame.bytes.data(), frame.length);
  return frame_is_evidence(frame.format(), frame.is_long(),
                           parity_of_syndrome(syndrome, frame.is_long()));
}
