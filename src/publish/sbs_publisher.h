#pragma once
// The SBS-1 line of a decoded frame, appended to `out`; most kinds of message
// have none.

#include "base/byte_queue.h"
#include "modes/decoded.h"

void publish_sbs_line(const decoded_frame& decoded, byte_queue& out);
