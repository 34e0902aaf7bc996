#pragma once
// Receiver binary records in the intake byte stream.
//
// A record is the byte 0x1A, a type byte ('1' Mode A/C with 2 data bytes, '2'
// Mode S short with 7, '3' Mode S long with 14), the receiver's 6-byte time
// stamp (most significant byte first), 1 signal-level byte and the data. Inside a
// record every 0x1A byte is sent twice. Reading a record is pure: it looks at the
// bytes held so far and says what they are, so a record split across reads is
// simply read again once more bytes have arrived.

#include <array>
#include <cstddef>
#include <cstdint>

// The byte that starts every record.
inline constexpr char kRecordStart = 0x1A;
inline constexpr std::size_t kRecordStampBytes = 6;
// Data bytes of the longest record (a Mode S long frame).
inline constexpr std::size_t kRecordMaxDataBytes = 14;
// An AVR line made from a record: '@', 12 stamp digits and 28 frame digits at most.
inline constexpr std::size_t kRecordLineMax = 1 + 2 * kRecordStampBytes + 2 * kRecordMaxDataBytes;

enum class record_kind { mode_ac, short_frame, long_frame };

// What the bytes at a record start hold.
enum class record_scan_result {
  complete,     // a whole record: `record` is filled, `consumed` bytes belong to it
  unfinished,   // the record goes on beyond the bytes held: wait for more
  not_a_record  // skip `consumed` bytes (unknown type, or a record broken off by a new one)
};

struct beast_record {
  record_kind kind = record_kind::short_frame;
  std::array<std::uint8_t, kRecordStampBytes> stamp{};
  std::uint8_t signal = 0;
  std::array<std::uint8_t, kRecordMaxDataBytes> data{};
  std::size_t data_length = 0;
};

struct record_scan {
  record_scan_result result = record_scan_result::unfinished;
  std::size_t consumed = 0;
  beast_record record;
};

// Reads the record that starts at bytes[0] (which must be kRecordStart) among the
// `count` bytes held.
record_scan scan_record(const char* bytes, std::size_t count);

// Writes the AVR line of a short or long frame record: '@', the 12 upper-case
// digits of the stamp and the frame's upper-case digits, NUL-terminated, into
// `line` (room for kRecordLineMax + 1). Returns its length (27 or 41).
std::size_t record_avr_line(const beast_record& record, char* line);
