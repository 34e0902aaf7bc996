#include "base/log.h"
#include "base/stats.h"
#include "modes/aircraft_table.h"
#include "modes/altitude.h"
#include "modes/error_tables.h"
#include "modes/frame_repair.h"
#include "modes/frame_text.h"
#include "modes/frames.h"
#include "modes/parity.h"
#include "modes/sbs_lines.h"
#include "modes/sbs_time.h"

namespace {

// Downlink formats of the 56-bit replies handled here.
constexpr unsigned kDfShortAirAir = 0;  // short air-air surveillance, with altitude
constexpr unsigned kDfAltitudeReply = 4;
constexpr unsigned kDfIdentityReply = 5;
// Formats up to this one carry the address in the parity field and are relayed
// without a parity check; from the all-call reply (DF11) on the syndrome decides.
constexpr unsigned kDfLastOverlaid = 10;
// An all-call reply whose syndrome lies in 1..79 answers an interrogator with
// that code and is taken as it is.
constexpr std::uint32_t kLastInterrogatorCode = 0x4F;

// Bit q of a short frame has the syndrome of bit q + 56 of a long frame.
constexpr unsigned kShortBitOffset = kLongFrameBits - kShortFrameBits;
// A masked key of 0 (a syndrome below 0x80, where interrogator codes live)
// always lands on this one-bit entry, bit 49 of a short frame; it is never
// applied, since that would only trade one low residue for another.
constexpr std::uint32_t kAmbiguousLowSyndrome = 0x000040;

// The 13-bit altitude (DF0, DF4) or identity (DF5) field, bits 19 to 31.
std::uint32_t reply_field(const std::uint8_t* frame) {
  return (std::uint32_t{frame[2]} & 0x1F) * 256 + frame[3];
}

void report_altitude(std::uint32_t address, unsigned df, std::uint32_t code) {
  const std::int32_t altitude = decode_altitude(code, altitude_form::bits13);
  if (log_enabled(LOG_DETAIL)) {
    log_printf(LOG_DETAIL, "ICAO: %06X ALT: %d DF: %d", address, altitude, static_cast<int>(df));
  }
  // The table ignores 0 (metric) and -1 (invalid); the line carries them as they are.
  aircraft_update(address, nullptr, 0.0f, 0.0f, 0, altitude, 0.0, 0.0);
  sbs_append_altitude(address, sbs_time_text(), altitude);
}

void report_identity(std::uint32_t address, std::uint32_t identity) {
  // Stored as received (C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4), not as octal digits.
  const auto squawk = static_cast<std::int32_t>(identity);
  if (log_enabled(LOG_DETAIL)) {
    log_printf(LOG_DETAIL, "ICAO: %06X SQUAWK: %d DF: %d", address, squawk,
               static_cast<int>(kDfIdentityReply));
  }
  aircraft_update(address, nullptr, 0.0f, 0.0f, squawk, 0, 0.0, 0.0);
}

// Replies whose parity field is overlaid with the address: the syndrome is the
// address of the aircraft that answered.
void handle_overlaid_reply(const char* line, std::size_t length, unsigned df,
                           std::uint32_t syndrome) {
  const std::uint8_t* frame = frame_bytes().data();
  if (df == kDfShortAirAir || df == kDfAltitudeReply) {
    if (aircraft_find(syndrome) != nullptr) report_altitude(syndrome, df, reply_field(frame));
  } else if (df == kDfIdentityReply && icao_known(syndrome, 1, line) != 0) {
    report_identity(syndrome, reply_field(frame));
  }
  stats_count(stat_counter::frames_clean);
  relay_frame(line, length);
}

void repair_short_frame(const char* line, std::uint32_t syndrome) {
  const repair_step steps[] = {
      {error_table_1bit(), 1, kShortBitOffset, kAmbiguousLowSyndrome},
      {error_table_2bit_short(), 2},
      {error_table_3bit_short(), 3},
  };
  if (const std::size_t bits = repair_frame(steps, syndrome, correction_mask, kShortFrameBytes)) {
    relay_repaired_frame(line, kShortFrameBytes, bits);
  } else {
    stats_count(stat_counter::frames_refused_parity);
  }
}

void handle_all_call_and_above(const char* line, std::size_t length, std::uint32_t syndrome) {
  if (syndrome == 0) {
    // Without room for a new record the frame is dropped.
    if (!aircraft_touch(frame_address(frame_bytes().data()))) return;
    stats_count(stat_counter::frames_clean);
    relay_frame(line, length);
  } else if (syndrome <= kLastInterrogatorCode) {
    stats_count(stat_counter::frames_clean);
    relay_frame(line, length);
  } else {
    repair_short_frame(line, syndrome);
  }
}

}  // namespace

int handle_short_frame(const char* line, std::size_t length) {
  if (!line_holds_frame(line, length, kShortFrameBytes)) return 0;
  parse_frame_hex(line + frame_prefix_length(line), kShortFrameBytes);
  const std::uint8_t* frame = frame_bytes().data();
  const std::uint32_t syndrome = frame_syndrome(frame, kShortFrameBytes);
  const unsigned df = frame_df(frame);
  if (df <= kDfLastOverlaid) {
    handle_overlaid_reply(line, length, df, syndrome);
  } else {
    handle_all_call_and_above(line, length, syndrome);
  }
  return 0;
}
