#pragma once
// Which AVR lines hold short (56-bit) and long (112-bit) frames.

#include <cstddef>
#include <cstdint>

// Line lengths (start character and time stamp included, ';' excluded).
inline constexpr std::size_t kShortLine = 15;       // '*' + 14 digits
inline constexpr std::size_t kShortLineStamp = 27;  // '@' + 12 + 14 digits
inline constexpr std::size_t kLongLine = 29;        // '*' + 28 digits
inline constexpr std::size_t kLongLineStamp = 41;   // '@' + 12 + 28 digits

// Which handler a line goes to: only the start character and the length decide.
enum class frame_line_kind { short_frame, long_frame, other };

constexpr frame_line_kind classify_frame_line(char start, std::size_t length) {
  if ((start == '*' && length == kShortLine) || (start == '@' && length == kShortLineStamp)) {
    return frame_line_kind::short_frame;
  }
  if ((start == '*' && length == kLongLine) || (start == '@' && length == kLongLineStamp)) {
    return frame_line_kind::long_frame;
  }
  return frame_line_kind::other;
}
