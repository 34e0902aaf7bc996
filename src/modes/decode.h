#pragma once
// Decoding of accepted frames into what they carry (modes/decoded.h). Decoding
// writes nothing but what position decoding keeps between frames: the CPR pairs
// in the aircraft table.

#include "modes/decoded.h"
#include "modes/frame.h"

// A short reply whose parity is overlaid with its address (frame.address): an
// altitude (DF0, DF4) or identity (DF5) reply when the address is in the
// aircraft table, otherwise other_format.
decoded_frame decode_overlaid_reply(const mode_s_frame& frame);

// Every other accepted frame: DF11 all-call replies, DF17 and DF18 extended
// squitters of long frames, other_format for the rest.
decoded_frame decode_checked_frame(const mode_s_frame& frame);
