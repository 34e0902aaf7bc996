#pragma once
// Publishing a tracked frame: each output is written by one publisher from the
// decoded value, which it only formats (the aircraft state was written by the
// tracking), in this order per frame (the outputs are independent streams, so
// only the order within each one is visible):
//   0. the statistics counters of position outcomes
//   1. the level-4 log message           (publish/detail_log.h)
//   2. the SBS-1 line, to sbs_queue      (publish/sbs_publisher.h)
//   3. the frame-log line and the relay line, for forwarded frames
//                                        (publish/frame_relay.h)

#include "modes/decoded.h"
#include "modes/frame.h"

void publish_frame(const mode_s_frame& frame, const decoded_frame& decoded);
