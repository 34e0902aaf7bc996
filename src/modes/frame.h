#pragma once
// One Mode S frame as it travels from the intake (an AVR line or a binary
// receiver record) through the parity check and repair to decoding. It is a plain
// value, owned by whoever handles it; the line or record it was read from must
// outlive it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "modes/downlink_format.h"
#include "modes/frames.h"
#include "modes/parity.h"

// '*' alone, or '@' and the receiver's 12-digit time stamp.
inline constexpr std::size_t kPlainPrefixLength = 1;
inline constexpr std::size_t kStampedPrefixLength = 13;
// The receiver's 48-bit time stamp, written after '@'.
inline constexpr std::size_t kStampDigits = kStampedPrefixLength - 1;

// A frame text handed on for relaying never exceeds the longest AVR line.
inline constexpr std::size_t kMaxFrameText = kLongLineStamp;

// Where a frame came from.
enum class frame_origin : std::uint8_t {
  avr_line,       // a text line: '*' or '@' + stamp digits, then the frame's digits
  binary_record,  // a binary receiver record: stamp, signal level and bytes
};

struct mode_s_frame {
  std::array<std::uint8_t, kLongFrameBytes> bytes{};  // past `length` always 0
  std::size_t length = 0;      // kShortFrameBytes or kLongFrameBytes
  // The address the frame speaks for: bytes 1 to 3, or for a short reply whose
  // parity is overlaid with the address, the syndrome (set by the parity check).
  std::uint32_t address = 0;
  // An AVR line: the line as received, ';' excluded. Empty for a binary record.
  std::string_view line;
  // A binary record: its frame bytes as received, before any repair. Empty for an
  // AVR line (its text is `line`).
  std::span<const std::uint8_t> received;
  // The receiver's time stamp as it came (see stamp()): a binary record's six
  // bytes as a number, an '@' line's 12 digits as text. The digits are copied,
  // not read: that costs a few instructions a frame where reading them costs
  // dozens, and most frames reach no output that prints the number.
  std::uint64_t record_stamp = 0;
  std::array<char, kStampDigits> line_stamp_digits{};
  bool has_stamp = false;
  // The signal level of a binary record; an AVR line has none.
  std::optional<std::uint8_t> signal;
  frame_origin origin = frame_origin::avr_line;
  unsigned repaired_bits = 0;  // bits flipped by the repair

  // Downlink format: the top five bits of the first byte, as a number and as a
  // format.
  unsigned df() const { return frame_df(bytes.data()); }
  downlink_format format() const { return format_of_df(df()); }
  bool is_long() const { return length == kLongFrameBytes; }
  // The receiver's 48-bit 12 MHz time stamp: the six bytes of a binary record,
  // the 12 digits of an '@' line (characters that are no digit count as 0); none
  // for a '*' line.
  std::optional<std::uint64_t> stamp() const;
  // The start character and any time stamp of an AVR line, copied unchanged into
  // every text written for the frame. Empty for a binary record (see
  // write_frame_prefix).
  std::string_view prefix() const {
    if (line.empty()) return {};
    return line.substr(0, line[0] == '@' ? kStampedPrefixLength : kPlainPrefixLength);
  }
};

// The frame of `byte_count` bytes (kShortFrameBytes or kLongFrameBytes) in an AVR
// line; empty when the line is too short to hold its prefix and the digits.
// Characters that are not hexadecimal digits count as 0, so a garbled line of the
// right length is handled like any other. An '@' line's 12 digits become the stamp.
std::optional<mode_s_frame> parse_frame_line(std::string_view line, std::size_t byte_count);

// Writes 2 * count upper-case hexadecimal digits of bytes to out (no terminator).
void write_frame_hex(char* out, const std::uint8_t* bytes, std::size_t count);

// Writes the text that starts every line printed for the frame (no terminator) and
// returns its length: an AVR line's prefix as received, or for a binary record
// '@' and the 12 upper-case digits of its stamp.
std::size_t write_frame_prefix(const mode_s_frame& frame, char* out);

// Writes the frame's text as received (no terminator), at most kMaxFrameText
// characters, and returns its length: an AVR line as it came (up to a stray NUL),
// or for a binary record '@', its stamp's and its received bytes' upper-case digits.
std::size_t write_received_text(const mode_s_frame& frame, char* out);
