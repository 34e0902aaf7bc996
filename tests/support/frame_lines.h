#pragma once
// AVR lines for decoder tests: frames built from their data bytes with a correct
// (or deliberately overlaid) parity field, and damaged copies of them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// '*' and the frame digits (upper case). The parity field is the CRC-24 of the
// data bytes XOR overlay: 0 for a plain parity, the address for DF0/4/5/20/21,
// the interrogator code for DF11. data holds 4 bytes (short) or 11 bytes (long).
std::string avr_line(const std::vector<std::uint8_t>& data, std::uint32_t overlay);

// The same frame with the receiver time stamp prefix "@" + stamp (12 digits).
std::string stamped(const std::string& star_line, const std::string& stamp = "0123456789AB");

// The line with the given frame bits inverted (bit 0 = top bit of the first frame
// byte; the prefix is skipped).
std::string flip_bits(std::string line, const std::vector<unsigned>& bits);

std::string lower_case(std::string text);

// The 24-bit number of hexadecimal digits [first, first + 6) of the frame.
std::uint32_t frame_field24(const std::string& line, std::size_t first_digit);
