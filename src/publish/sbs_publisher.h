#pragma once
// The SBS-1 line of a decoded frame, appended to sbs_queue(); most kinds of
// message have none.

#include "modes/decoded.h"

void publish_sbs_line(const decoded_frame& decoded);
