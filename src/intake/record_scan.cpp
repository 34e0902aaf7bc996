#include "intake/record_scan.h"

#include <cstring>
#include <span>

#include "modes/frame.h"

namespace {

constexpr char kTypeModeAc = '1';
constexpr char kTypeShort = '2';
constexpr char kTypeLong = '3';
constexpr std::size_t kModeAcBytes = 2;
constexpr std::size_t kShortBytes = 7;
constexpr std::size_t kLongBytes = 14;
// The start byte and the type byte, never doubled.
constexpr std::size_t kRecordHeadBytes = 2;

struct record_type {
  bool known;
  record_kind kind;
  std::size_t data_length;
};

record_type type_of(char type) {
  switch (type) {
    case kTypeModeAc:
      return {true, record_kind::mode_ac, kModeAcBytes};
    case kTypeShort:
      return {true, record_kind::short_frame, kShortBytes};
    case kTypeLong:
      return {true, record_kind::long_frame, kLongBytes};
    default:
      return {false, record_kind::mode_ac, 0};
  }
}

// Reads `length` body bytes from bytes[at] on, a doubled 0x1A standing for one,
// and moves `at` behind them. False when the bytes end first (`scan` stays
// unfinished) or a single 0x1A cuts the record short (`scan` says so).
bool unescape_body(const char* bytes, std::size_t count, std::uint8_t* body, std::size_t length,
                   std::size_t& at, record_scan& scan) {
  for (std::size_t i = 0; i < length; ++i) {
    if (at >= count) return false;
    if (bytes[at] == kRecordStart) {
      if (at + 1 >= count) return false;
      if (bytes[at + 1] != kRecordStart) {
        // A single 0x1A inside a record starts the next one: this one was cut short.
        scan.result = record_scan_result::not_a_record;
        scan.consumed = at;
        return false;
      }
      ++at;
    }
    body[i] = static_cast<std::uint8_t>(bytes[at]);
    ++at;
  }
  return true;
}

}  // namespace

record_scan scan_record(const char* bytes, std::size_t count) {
  record_scan scan;
  if (count < kRecordHeadBytes) return scan;
  const record_type type = type_of(bytes[1]);
  if (!type.known) {
    // Only the start byte is skipped: the type byte may itself start a record.
    scan.result = record_scan_result::not_a_record;
    scan.consumed = 1;
    return scan;
  }
  beast_record& record = scan.record;
  record.kind = type.kind;
  record.data_length = type.data_length;
  // Stamp, signal and data, read as one run of unescaped bytes.
  const std::size_t body_length = kRecordStampBytes + 1 + type.data_length;
  std::uint8_t body[kRecordStampBytes + 1 + kRecordMaxDataBytes];
  std::size_t at = kRecordHeadBytes;
  // Most records hold no 0x1A at all: their body is copied as it stands.
  if (count - kRecordHeadBytes >= body_length &&
      std::memchr(bytes + at, kRecordStart, body_length) == nullptr) {
    std::memcpy(body, bytes + at, body_length);
    at += body_length;
  } else if (!unescape_body(bytes, count, body, body_length, at, scan)) {
    return scan;
  }
  for (std::size_t i = 0; i < kRecordStampBytes; ++i) record.stamp[i] = body[i];
  record.signal = body[kRecordStampBytes];
  for (std::size_t i = 0; i < type.data_length; ++i) {
    record.data[i] = body[kRecordStampBytes + 1 + i];
  }
  scan.result = record_scan_result::complete;
  scan.consumed = at;
  return scan;
}

mode_s_frame record_frame(const beast_record& record) {
  mode_s_frame frame;
  frame.origin = frame_origin::binary_record;
  frame.length = record.data_length;
  std::memcpy(frame.bytes.data(), record.data.data(), record.data_length);
  frame.received = std::span<const std::uint8_t>(record.data.data(), record.data_length);
  std::uint64_t stamp = 0;
  for (const std::uint8_t byte : record.stamp) stamp = stamp << 8 | byte;
  frame.record_stamp = stamp;
  frame.has_stamp = true;
  frame.signal = record.signal;
  frame.address = frame_address(frame.bytes.data());
  return frame;
}
