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

#include "modes/frame.h"

// The byte that starts every record.
inline constexpr char kRecordStart = 0x1A;
inline constexpr std::size_t kRecordStampBytes = 6;
// Data bytes of the longest record (a Mode S long frame).
inline constexpr std::size_t kRecordMaxDataBytes = 14;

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

// The frame of a short or long frame record: its bytes, the stamp (the six bytes
// read most significant first), the signal level, origin binary_record. Its
// `received` bytes are a view of record.data, which must outlive the frame.
mode_s_frame record_frame(const beast_record& record);
