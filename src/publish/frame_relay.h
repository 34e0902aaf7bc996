#pragma once
// The text of a forwarded frame, written to the frame log ("%s;" after its time
// stamp, when a frame log is configured) and queued for the UDP relay as
// "AV%s;\n" in `relay`. The text is the line as received, or for a repaired frame its
// prefix followed by the repaired frame in upper-case digits. Without a relay
// (`relay_wanted` false) only the frame-log line is written.

#include <cstddef>

#include "base/byte_queue.h"
#include "modes/frame.h"

void publish_frame_relay(const mode_s_frame& frame, byte_queue& relay, bool relay_wanted = true);
