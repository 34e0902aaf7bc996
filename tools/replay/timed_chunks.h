#pragma once
// A recording cut into the pieces that are written at once: every piece ends at a
// line end and carries the receiver time stamp of its last frame line, if any.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The receiver's time stamp counts at 12 MHz.
inline constexpr double kStampHz = 12e6;

struct timed_chunk {
  std::optional<std::uint64_t> stamp;
  std::string bytes;  // whatever the recording holds: frame lines, noise, other lines
};

// Cuts AVR text into one piece per line; bytes before a line (noise) go with it.
// The stamp is that of an "@" line (12 hex digits after the '@').
std::vector<timed_chunk> cut_recording(std::string_view text);

// The number of pieces that hold a time-stamped frame line.
std::size_t stamped_chunks(const std::vector<timed_chunk>& chunks);
