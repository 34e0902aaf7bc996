#pragma once
// Writing receiver binary records, for the traffic tools and the tests, with
// the encoder of the binary-record output (publish/beast_record.h).
//
// A record is the byte 0x1A, a type byte ('1' Mode A/C with 2 data bytes, '2'
// Mode S short with 7, '3' Mode S long with 14), the receiver's 6-byte 12 MHz
// time stamp (most significant byte first), 1 signal-level byte and the data.
// Every 0x1A byte after the record's first byte is written twice.
//
// Typical use:
//   std::string out;
//   append_record_from_avr_line(out, "@0123456789AB8D4840D6202CC371C32CE0576098;");
//   append_mode_ac_record(out, 0x0123456789AB, 0x7700);
//   std::string all = records_from_avr_text(text_with_one_line_per_frame);

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "publish/beast_record.h"

// Signal byte written when the caller does not choose one.
inline constexpr std::uint8_t kDefaultSignal = 0x40;

// Appends one record of the given type: the 48-bit stamp, the signal byte and
// count data bytes (the caller passes the count matching the type).
void append_record(std::string& out, char type, std::uint64_t stamp, std::uint8_t signal,
                   const std::uint8_t* data, std::size_t count);

// Appends the record of an AVR frame line: "@" + 12 stamp digits + 14 or 28
// frame digits, or "*" + 14 or 28 frame digits (stamp 0); a trailing ';' and
// line end characters are ignored, digits of either case are read. Returns
// false and appends nothing when the line is not such a frame line.
bool append_record_from_avr_line(std::string& out, std::string_view line,
                                 std::uint8_t signal = kDefaultSignal);

// Appends a Mode A/C record carrying the 16-bit code (first data byte = high byte).
void append_mode_ac_record(std::string& out, std::uint64_t stamp, std::uint16_t code,
                           std::uint8_t signal = kDefaultSignal);

// The records of every frame line in text (lines separated by '\n'); other lines
// are left out.
std::string records_from_avr_text(std::string_view text, std::uint8_t signal = kDefaultSignal);
