#pragma once
// Encoding receiver binary records, the format that the binary-record output
// server sends and the traffic tools and tests write.
//
// A record is the byte 0x1A, a type byte ('1' Mode A/C with 2 data bytes, '2'
// Mode S short with 7, '3' Mode S long with 14), the receiver's 6-byte 12 MHz
// time stamp (most significant byte first), 1 signal-level byte and the data.
// Every 0x1A byte after the record's first byte is written twice, so that a
// reader can find the start of every record.

#include <cstddef>
#include <cstdint>

// The byte that starts a record and is doubled inside one.
inline constexpr std::uint8_t kRecordEscape = 0x1A;
// Type bytes.
inline constexpr char kRecordModeAc = '1';
inline constexpr char kRecordShort = '2';
inline constexpr char kRecordLong = '3';
// Data bytes carried by each record type.
inline constexpr std::size_t kModeAcDataBytes = 2;
inline constexpr std::size_t kShortDataBytes = 7;
inline constexpr std::size_t kLongDataBytes = 14;
// The time stamp holds 48 bits; higher bits are dropped.
inline constexpr std::size_t kRecordStampLength = 6;
inline constexpr std::uint64_t kStampMask = 0xFFFFFFFFFFFFULL;
// The longest encoding: start and type bytes, then a long record's stamp, signal
// and data with every byte doubled.
inline constexpr std::size_t kMaxEncodedRecord = 2 + 2 * (kRecordStampLength + 1 + kLongDataBytes);

// Writes one record of the given type to `out` (room for kMaxEncodedRecord bytes):
// the 48-bit stamp, the signal byte and `count` data bytes (the count matching the
// type). Returns the number of bytes written.
std::size_t encode_beast_record(char type, std::uint64_t stamp, std::uint8_t signal,
                                const std::uint8_t* data, std::size_t count, char* out);
