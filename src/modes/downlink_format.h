#pragma once
// Downlink formats: the number in the first five bits of every Mode S frame says
// what the frame is. The five bits can hold numbers that name no format here
// (24 to 31 among them): a frame keeps its raw number (mode_s_frame::df), and its
// format (mode_s_frame::format) may hold a value without an enumerator.

#include <cstdint>

enum class downlink_format : unsigned {
  short_air_air = 0,   // short air-air surveillance, with altitude
  altitude_reply = 4,  // surveillance altitude reply
  identity_reply = 5,  // surveillance identity reply
  all_call = 11,       // all-call reply: the address in bytes 1 to 3
  long_air_air = 16,   // long air-air surveillance
  extended_squitter = 17,
  non_transponder_squitter = 18,
  comm_b_altitude = 20,  // Comm-B reply with altitude
  comm_b_identity = 21,  // Comm-B reply with identity
};

// The format of a raw downlink format number.
constexpr downlink_format format_of_df(unsigned df) { return downlink_format{df}; }
// The raw number of a format, as the log messages print it.
constexpr unsigned df_number(downlink_format format) { return static_cast<unsigned>(format); }

// Formats up to this one carry the address in the parity field of their short
// frames and are taken without a parity check; from the all-call reply on the
// syndrome decides.
inline constexpr downlink_format kLastOverlaidFormat = format_of_df(10);

// An all-call reply whose syndrome lies in 1..79 answers an interrogator with
// that code, and is taken as it is.
inline constexpr std::uint32_t kLastInterrogatorCode = 0x4F;

// The two formats of the extended squitter, the one carrying the ME field.
constexpr bool is_extended_squitter(downlink_format format) {
  return format == downlink_format::extended_squitter ||
         format == downlink_format::non_transponder_squitter;
}
