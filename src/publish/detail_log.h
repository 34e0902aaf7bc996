#pragma once
// The per-frame messages of the system log: level 4 (what a frame carried) and
// level 5 (a repaired frame from an unknown aircraft). Nothing is formatted when
// the level is off.

#include "modes/decoded.h"
#include "modes/frame.h"

void publish_detail_log(const decoded_frame& decoded);

// "CRC correction successful but ICAO not known: %s" naming the line as received.
void log_unknown_repaired_frame(const mode_s_frame& frame);
