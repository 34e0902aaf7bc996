/*
 * Formats each shared frame into the queues whose consumers want it: a binary record built by
 * encode_beast_record goes to beast_records, and an AVR text line goes to avr_lines, each counted
 * in the statistics as it is queued. Mode A/C data only ever becomes a record. Which frames are
 * shared is decided elsewhere.
 */
#include "publish/shared_frame.h"

#include <cstring>
#include <optional>

#include "base/stats.h"
#include "publish/beast_record.h"

namespace {

constexpr char kAvrStamped = '@';
constexpr char kAvrPlain = '*';
constexpr char kAvrTail[] = ";\n";
constexpr std::size_t kAvrTailLength = sizeof kAvrTail - 1;
// '@', the stamp's digits, a long frame's digits and the tail.
constexpr std::size_t kMaxAvrLine = kStampedPrefixLength + 2 * kLongFrameBytes + kAvrTailLength;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr unsigned kBitsPerDigit = 4;

void append_record(const mode_s_frame& frame, byte_queue& records) {
  char record[kMaxEncodedRecord];
  const char type = frame.is_long() ? kRecordLong : kRecordShort;
  // A missing stamp or signal level is written as 0, so the record still has every field.
  const std::size_t length = encode_beast_record(type, frame.stamp().value_or(0),
                                                 frame.signal.value_or(0), frame.bytes.data(),
                                                 frame.length, record);
  // A queue at its limit refuses the record: the consumers are far behind.
  byte_queue_append(records, record, static_cast<std::uint32_t>(length));
}

void append_avr_line(const mode_s_frame& frame, byte_queue& lines) {
  char line[kMaxAvrLine];
  char* at = line;
  const std::optional<std::uint64_t> stamp = frame.stamp();
  // The '@' form carries the stamp; without one the line starts with '*' and has no stamp digits.
  if (stamp) {
    *at++ = kAvrStamped;
    // Digits go most significant first: i counts down, and position kStampDigits-1-i gets nibble
    // i. With 12 digits, i=11 puts bits 44..47 at position 0 and i=0 puts bits 0..3 at position
    // 11.
    for (std::size_t i = kStampDigits; i-- > 0;) {
      at[kStampDigits - 1 - i] = kHexDigits[(*stamp >> (kBitsPerDigit * i)) & 0xF];
    }
    at += kStampDigits;
  } else {
    *at++ = kAvrPlain;
  }
  // Two hex digits per byte; kMaxAvrLine fits this only for frames up to kLongFrameBytes long.
  write_frame_hex(at, frame.bytes.data(), frame.length);
  at += 2 * frame.length;
  std::memcpy(at, kAvrTail, kAvrTailLength);
  at += kAvrTailLength;
  byte_queue_append(lines, line, static_cast<std::uint32_t>(at - line));
}

}  // namespace

void publish_shared_frame(const mode_s_frame& frame, publish_outputs& outputs) {
  if (outputs.beast_records_wanted) {
    append_record(frame, outputs.beast_records);
    stats_count(stat_counter::beast_records_sent);
  }
  if (outputs.avr_lines_wanted) {
    append_avr_line(frame, outputs.avr_lines);
    stats_count(stat_counter::avr_lines_sent);
  }
}

void publish_mode_ac_record(std::uint64_t stamp, std::uint8_t signal, const std::uint8_t* data,
                            publish_outputs& outputs) {
  // With no record consumer, nothing is encoded and nothing is counted.
  if (!outputs.beast_records_wanted) return;
  char record[kMaxEncodedRecord];
  const std::size_t length =
      encode_beast_record(kRecordModeAc, stamp, signal, data, kModeAcDataBytes, record);
  byte_queue_append(outputs.beast_records, record, static_cast<std::uint32_t>(length));
  stats_count(stat_counter::beast_records_sent);
}
