#pragma once
// Publishing a tracked frame: each output is written by one publisher from the
// decoded value, which it only formats (the aircraft state was written by the
// tracking), in this order per frame (the outputs are independent streams, so
// only the order within each one is visible):
//   0. the statistics counters of position outcomes
//   1. the level-4 log message           (publish/detail_log.h)
//   2. the SBS-1 line, to outputs.sbs    (publish/sbs_publisher.h)
//   3. the frame-log line and the relay line, for forwarded frames
//                                        (publish/frame_relay.h), the relay
//      line to outputs.relay

#include "base/byte_queue.h"
#include "modes/decoded.h"
#include "modes/frame.h"

// The repair allowed in a shared frame unless the settings say otherwise.
inline constexpr unsigned kDefaultSharedRepairedBits = 1;

// The queues the publishers write into, drained once a pass by the reader
// thread, which alone fills them (so they need no lock).
struct publish_outputs {
  byte_queue relay;  // "AV...;\n" relay lines, for the UDP relay
  byte_queue sbs;    // SBS-1 MSG lines, for the SBS-1 clients
  // Whether SBS-1 lines are written at all. The reader turns them off while no
  // SBS-1 client is connected: nothing would drain `sbs`, so the lines would only
  // fill it to its limit.
  bool sbs_lines_wanted = true;
  // Whether relay lines are written: only when a relay is configured (the frame
  // log, written by the same publisher, does not depend on it).
  bool relay_lines_wanted = true;
  // The binary records of the frames shared with other programs (already encoded,
  // 0x1A doubled), for the binary-record clients, and the same frames as AVR
  // lines for the AVR clients. The reader hands them on once a pass and empties
  // them; each is written only while it is wanted (publish/shared_frame.h).
  byte_queue beast_records;
  bool beast_records_wanted = false;
  byte_queue avr_lines;
  bool avr_lines_wanted = false;
  // Frames repaired by more bits than this are not shared: other programs prefer
  // a missing frame to a wrong one.
  unsigned shared_repaired_bits = kDefaultSharedRepairedBits;
};

void publish_frame(const mode_s_frame& frame, const decoded_frame& decoded,
                   publish_outputs& outputs);
