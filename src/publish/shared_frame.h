#pragma once
// The frames shared with other programs, as the receiver gave them: binary
// records for the binary-record clients (and any other consumer of
// outputs.beast_records), AVR lines for the AVR clients. Which frames are shared
// is the frame path's choice; these only format, and only into the queues whose
// consumers want them.

#include <cstdint>

#include "modes/frame.h"
#include "publish/publish.h"

// Writes the frame (its corrected bytes) as a record, type '2' or '3', with the
// receiver's stamp (0 when it gave none) and signal level (0 when it gave none),
// and as an AVR line: '@' + 12 stamp digits + frame digits + ";\n" when a stamp
// is known, '*' + frame digits + ";\n" otherwise.
void publish_shared_frame(const mode_s_frame& frame, publish_outputs& outputs);

// Writes a Mode A/C record as the receiver sent it (records only: AVR lines carry
// Mode S frames alone).
void publish_mode_ac_record(std::uint64_t stamp, std::uint8_t signal, const std::uint8_t* data,
                            publish_outputs& outputs);
