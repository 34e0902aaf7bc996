#pragma once
// The road of one frame handed on by the intake: check and repair its parity,
// track it (decode what it carries and take that into the aircraft state),
// publish that to every output.
//
//   mode_s_frame --check_*_frame--> verdict --track--> decoded_frame
//                --publish_frame--> log, SBS-1, frame log, relay

#include <cstddef>
#include <string_view>

#include "intake/line_cutter.h"
#include "modes/frame.h"

// Checks, decodes and publishes a short or long frame. True when it proves real
// receiver output (see frame_consumer::take_frame), judged from the check's
// verdict on the frame as received.
bool handle_frame(mode_s_frame& frame);

// A line of length 15 ('*') or 27 ('@'): a 56-bit frame.
void handle_short_frame(const char* line, std::size_t length);
// A line of length 29 ('*') or 41 ('@'): a 112-bit frame.
void handle_long_frame(const char* line, std::size_t length);

// The intake's frames go through handle_frame; its unknown lines are counted and
// logged (refuse_unknown_line).
class frame_path final : public frame_consumer {
 public:
  bool take_frame(mode_s_frame& frame) override { return handle_frame(frame); }
  void take_unknown_line(std::string_view line) override { refuse_unknown_line(line); }
};
