#include "base/stats.h"
#include "modes/aircraft_table.h"
#include "modes/error_tables.h"
#include "modes/frame_repair.h"
#include "modes/frame_text.h"
#include "modes/frames.h"
#include "modes/parity.h"

int handle_long_frame(const char* line, std::size_t length) {
  if (!line_holds_frame(line, length, kLongFrameBytes)) return 0;
  parse_frame_hex(line + frame_prefix_length(line), kLongFrameBytes);
  const std::uint32_t syndrome = frame_syndrome(frame_bytes().data(), kLongFrameBytes);
  if (syndrome == 0) {
    // The record must exist before the squitter decoder looks for it; without
    // room for a new one the frame is dropped.
    if (!aircraft_touch(frame_address(frame_bytes().data()))) return 0;
    stats_count(stat_counter::frames_clean);
    relay_frame(line, length);
    return 0;
  }
  // Every long frame is judged by its syndrome alone: a reply whose parity is
  // overlaid with the address goes through the repair like a damaged frame.
  const repair_step steps[] = {
      {error_table_1bit(), 1},
      {error_table_2bit(), 2},
      {error_table_3bit(), 3},
  };
  if (const std::size_t bits = repair_frame(steps, syndrome, kFullSyndromeMask, kLongFrameBytes)) {
    relay_repaired_frame(line, kLongFrameBytes, bits);
  } else {
    stats_count(stat_counter::frames_refused_parity);
  }
  return 0;
}
