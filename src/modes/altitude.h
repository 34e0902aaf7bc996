#pragma once
// Mode S altitude code (13-bit AC field and 12-bit extended squitter field).

#include <cstdint>

enum class altitude_form { bits13, bits12 };

// Altitude in feet; 0 for a metric 13-bit code, -1 for an invalid Gillham code.
std::int32_t decode_altitude(std::uint32_t code, altitude_form form);
