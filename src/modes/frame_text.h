#pragma once
// Pieces of an AVR line shared by the short and long frame handlers: where the
// frame digits start and how a repaired frame is written back as text.

#include <cstddef>
#include <cstdint>

#include "modes/frames.h"

// '*' alone, or '@' and the receiver's 12-digit time stamp.
inline constexpr std::size_t kPlainPrefixLength = 1;
inline constexpr std::size_t kStampedPrefixLength = 13;

// A frame text handed on for relaying never exceeds the longest AVR line.
inline constexpr std::size_t kMaxFrameText = kLongLineStamp;

// Length of the line prefix that precedes the frame digits.
inline std::size_t frame_prefix_length(const char* line) {
  return line[0] == '@' ? kStampedPrefixLength : kPlainPrefixLength;
}

// True when the line holds its prefix and the digits of a frame of byte_count
// bytes, so that reading them stays inside the line.
inline bool line_holds_frame(const char* line, std::size_t length, std::size_t byte_count) {
  return length > 0 && length >= frame_prefix_length(line) + 2 * byte_count;
}

// Writes 2 * count upper-case hexadecimal digits of bytes to out (no terminator).
void write_frame_hex(char* out, const std::uint8_t* bytes, std::size_t count);

