#pragma once
// One Mode S frame as it travels from its AVR line through the parity check and
// repair to decoding. It is a plain value, owned by whoever handles the line; the
// line it was read from must outlive it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "modes/frames.h"
#include "modes/parity.h"

// '*' alone, or '@' and the receiver's 12-digit time stamp.
inline constexpr std::size_t kPlainPrefixLength = 1;
inline constexpr std::size_t kStampedPrefixLength = 13;

// A frame text handed on for relaying never exceeds the longest AVR line.
inline constexpr std::size_t kMaxFrameText = kLongLineStamp;

struct mode_s_frame {
  std::array<std::uint8_t, kLongFrameBytes> bytes{};  // past `length` always 0
  std::size_t length = 0;      // kShortFrameBytes or kLongFrameBytes
  // The address the frame speaks for: bytes 1 to 3, or for a short reply whose
  // parity is overlaid with the address, the syndrome (set by the parity check).
  std::uint32_t address = 0;
  std::string_view line;       // the AVR line as received, ';' excluded
  unsigned repaired_bits = 0;  // bits flipped by the repair

  // Downlink format: the top five bits of the first byte.
  unsigned df() const { return frame_df(bytes.data()); }
  // The start character and any time stamp: copied unchanged into every text
  // written for the frame.
  std::string_view prefix() const {
    return line.substr(0, line[0] == '@' ? kStampedPrefixLength : kPlainPrefixLength);
  }
  // The receiver's 12 time-stamp digits, empty for a '*' line. Never interpreted.
  std::string_view stamp() const { return prefix().substr(1); }
  bool is_long() const { return length == kLongFrameBytes; }
};

// The frame of `byte_count` bytes (kShortFrameBytes or kLongFrameBytes) in an AVR
// line; empty when the line is too short to hold its prefix and the digits. Characters that are not hexadecimal digits
// count as 0, so a garbled line of the right length is handled like any other.
std::optional<mode_s_frame> parse_frame_line(std::string_view line, std::size_t byte_count);

// Writes 2 * count upper-case hexadecimal digits of bytes to out (no terminator).
void write_frame_hex(char* out, const std::uint8_t* bytes, std::size_t count);
