#pragma once
// Decoding of accepted frames into what they carry (modes/decoded.h): pure
// functions of the frame, which read and write nothing else. What needs the
// aircraft heard before (known addresses, the other CPR half) is the tracking's.

#include "modes/decoded.h"
#include "modes/frame.h"

// A short reply whose parity is overlaid with its address (frame.address): an
// altitude (DF0, DF4) or identity (DF5) reply, otherwise other_format. Whether
// the address is known, and so whether the reply is believed, the tracking decides.
decoded_frame decode_overlaid_reply(const mode_s_frame& frame);

// Every other accepted frame: DF11 all-call replies, DF17 and DF18 extended
// squitters of long frames, other_format for the rest. Positions carry their raw
// CPR fields and no fix yet.
decoded_frame decode_checked_frame(const mode_s_frame& frame);
