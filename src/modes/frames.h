#pragma once
// Short (56-bit) and long (112-bit) AVR frame handlers and what they share.

#include <cstddef>
#include <cstdint>

// Line lengths (start character and time stamp included, ';' excluded).
inline constexpr std::size_t kShortLine = 15;       // '*' + 14 digits
inline constexpr std::size_t kShortLineStamp = 27;  // '@' + 12 + 14 digits
inline constexpr std::size_t kLongLine = 29;        // '*' + 28 digits
inline constexpr std::size_t kLongLineStamp = 41;   // '@' + 12 + 28 digits

int handle_short_frame(const char* line, std::size_t length);
int handle_long_frame(const char* line, std::size_t length);

void parse_frame_hex(const char* digits, std::size_t byte_count);
int icao_known(std::uint32_t address, int quiet, const char* line);
int relay_frame(const char* text, std::size_t length);
