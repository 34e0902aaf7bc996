#pragma once
// Whether a frame shows that the intake is reading real receiver output: an
// all-call reply (DF11) or an extended squitter (DF17, DF18) whose parity holds.
// Every aircraft sends these several times a second, while line noise passes the
// 24-bit parity about once in sixteen million frames. Replies whose parity field
// is overlaid with an address prove nothing: any bytes give some address.

#include <cstddef>
#include <cstdint>

// `bytes` is 7 (short) or 14 (long).
bool frame_is_evidence(const std::uint8_t* frame, std::size_t bytes);

// The same for a frame line ('*' or '@' + 12 stamp digits, then the frame's
// hexadecimal digits, already checked to be digits) of length 15, 27, 29 or 41.
bool line_is_evidence(const char* line, std::size_t length);
