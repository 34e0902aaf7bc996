#pragma once
// The road of one AVR line holding a frame: parse it into a frame value, check
// and repair its parity, track it (decode what it carries and take that into the
// aircraft state), publish that to every output.
//
//   line --parse_frame_line--> mode_s_frame --check_*_frame--> verdict
//        --track--> decoded_frame --publish_frame--> log, SBS-1, frame log, relay

#include <cstddef>

// A line of length 15 ('*') or 27 ('@'): a 56-bit frame.
void handle_short_frame(const char* line, std::size_t length);
// A line of length 29 ('*') or 41 ('@'): a 112-bit frame.
void handle_long_frame(const char* line, std::size_t length);
