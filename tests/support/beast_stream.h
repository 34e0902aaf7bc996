#pragma once
// Receiver binary records for tests: a recording of AVR lines as the receiver
// sends it with its binary output on (tools/lib/beast_records.h writes the bytes).

#include <cstdint>
#include <string>

#include "beast_records.h"

namespace support {

struct binary_stream_options {
  std::uint8_t signal = kDefaultSignal;
  bool mode_ac_after_each_frame = false;  // a Mode A/C record (code 7700) behind every frame
  std::string between_records;            // stray bytes put behind every record
};

// The frame lines of `avr_text` (one per line, '*' or '@' form, ';' optional) as
// binary records; other lines are left out.
std::string binary_stream(const std::string& avr_text, const binary_stream_options& options = {});

}  // namespace support
