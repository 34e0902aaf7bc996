/*
 * Turns each AVR frame line into a binary record and puts between_records after each record,
 * optionally followed by a Mode A/C record.
 */
#include "support/beast_stream.h"

#include <sstream>

namespace support {

namespace {

constexpr std::uint16_t kModeAcCode = 0x7700;

}  // namespace

std::string binary_stream(const std::string& avr_text, const binary_stream_options& options) {
  std::string out;
  std::istringstream lines(avr_text);
  std::uint64_t stamp = 0;
  for (std::string line; std::getline(lines, line);) {
    // A line the record writer rejects adds no bytes at all, not even the between_records bytes.
    if (!append_record_from_avr_line(out, line, options.signal)) continue;
    out += options.between_records;
    if (options.mode_ac_after_each_frame) {
      // The stamp of the Mode A/C records counts up from 1.
      append_mode_ac_record(out, ++stamp, kModeAcCode, options.signal);
      out += options.between_records;
    }
  }
  return out;
}

}  // namespace support
