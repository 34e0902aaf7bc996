#include "modes/frames.h"

// Placeholder until the frame handlers are written.
int handle_short_frame(const char*, std::size_t) { return 0; }
int handle_long_frame(const char*, std::size_t) { return 0; }
void parse_frame_hex(const char*, std::size_t) {}
int icao_known(std::uint32_t, int, const char*) { return 0; }
int relay_frame(const char*, std::size_t) { return 0; }
