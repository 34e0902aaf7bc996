#include "modes/altitude.h"

// Placeholder until the altitude decoder is written.
std::int32_t decode_altitude(std::uint32_t, altitude_form) { return -1; }
