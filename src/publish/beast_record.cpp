/*
 * Writes one binary record: the start and type bytes unescaped, then the 48-bit stamp most
 * significant byte first, the signal byte and the data, each passed through put_escaped.
 */
#include "publish/beast_record.h"

namespace {

// Writes one byte of a record's body, twice when it is the start byte.
char* put_escaped(char* out, std::uint8_t byte) {
  *out++ = static_cast<char>(byte);
  if (byte == kRecordEscape) *out++ = static_cast<char>(byte);
  return out;
}

}  // namespace

std::size_t encode_beast_record(char type, std::uint64_t stamp, std::uint8_t signal,
                                const std::uint8_t* data, std::size_t count, char* out) {
  char* at = out;
  *at++ = static_cast<char>(kRecordEscape);
  *at++ = type;
  // Bits above 48 are dropped: a stamp of 2^48 + 5 is written as five zero bytes followed by 0x05.
  stamp &= kStampMask;
  for (std::size_t i = 0; i < kRecordStampLength; ++i) {
    at = put_escaped(at, static_cast<std::uint8_t>(stamp >> (8 * (kRecordStampLength - 1 - i))));
  }
  at = put_escaped(at, signal);
  for (std::size_t i = 0; i < count; ++i) at = put_escaped(at, data[i]);
  return static_cast<std::size_t>(at - out);
}
