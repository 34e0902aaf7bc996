/*
 * Turns AVR text frame lines and Mode A/C codes into binary receiver records. Each public function
 * gathers the stamp, type and data bytes and hands them to append_record, which encodes into a
 * stack buffer and appends to the caller's string. Line parsing uses local helpers that trim the
 * line end and read fixed-length hex runs. A malformed line appends nothing.
 */
#include "beast_records.h"

#include <array>
#include <optional>

namespace {

constexpr std::size_t kStampBytes = 6;
constexpr std::size_t kStampDigits = 2 * kStampBytes;
// Long frames are the largest, so one buffer fits either frame size.
constexpr std::size_t kMaxDataBytes = kLongDataBytes;

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

// Reads 2 * count digits into bytes; false when any character is not a digit.
bool read_hex(std::string_view digits, std::uint8_t* bytes, std::size_t count) {
  // The length must match exactly: 13 digits for a count of 7 fail here instead of reading half a
  // byte.
  if (digits.size() != 2 * count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto high = hex_digit(digits[2 * i]);
    const auto low = hex_digit(digits[2 * i + 1]);
    if (!high || !low) return false;
    bytes[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return true;
}

// Strips any mix of ';', '\n' and '\r' from the end, so "…98;\r\n" and "…98" read alike.
std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == ';' || line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

void append_record(std::string& out, char type, std::uint64_t stamp, std::uint8_t signal,
                   const std::uint8_t* data, std::size_t count) {
  char record[kMaxEncodedRecord];
  // encode_beast_record returns the length it wrote into record, so only that many bytes are
  // appended.
  out.append(record, encode_beast_record(type, stamp, signal, data, count, record));
}

bool append_record_from_avr_line(std::string& out, std::string_view line, std::uint8_t signal) {
  line = trim_line_end(line);
  if (line.empty() || (line[0] != '@' && line[0] != '*')) return false;
  std::uint64_t stamp = 0;
  std::string_view digits = line.substr(1);
  if (line[0] == '@') {
    if (digits.size() < kStampDigits) return false;
    std::array<std::uint8_t, kStampBytes> stamp_bytes{};
    if (!read_hex(digits.substr(0, kStampDigits), stamp_bytes.data(), kStampBytes)) return false;
    // Stamp bytes come most significant first: 01 23 45 67 89 AB give 0x0123456789AB.
    for (const std::uint8_t byte : stamp_bytes) stamp = stamp << 8 | byte;
    digits.remove_prefix(kStampDigits);
  }
  // An odd digit count rounds down here, but read_hex then rejects it: 29 digits give a count of
  // 14, and 29 is not 28.
  const std::size_t count = digits.size() / 2;
  if (count != kShortDataBytes && count != kLongDataBytes) return false;
  std::array<std::uint8_t, kMaxDataBytes> data{};
  if (!read_hex(digits, data.data(), count)) return false;
  append_record(out, count == kShortDataBytes ? kRecordShort : kRecordLong, stamp, signal,
                data.data(), count);
  return true;
}

void append_mode_ac_record(std::string& out, std::uint64_t stamp, std::uint16_t code,
                           std::uint8_t signal) {
  // Code 0x7700 gives the data bytes 0x77, 0x00.
  const std::array<std::uint8_t, kModeAcDataBytes> data{static_cast<std::uint8_t>(code >> 8),
                                                        static_cast<std::uint8_t>(code)};
  append_record(out, kRecordModeAc, stamp, signal, data.data(), data.size());
}

std::string records_from_avr_text(std::string_view text, std::uint8_t signal) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Lines that are not frame lines return false and are skipped. The final line needs no '\n',
    // since substr up to npos takes the rest of the text.
    append_record_from_avr_line(out, text.substr(0, end), signal);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}
