#pragma once
// The road of one frame handed on by the intake: check and repair its parity,
// track it (decode what it carries and take that into the aircraft state),
// publish that to every output.
//
//   mode_s_frame --check_*_frame--> verdict --track--> decoded_frame
//                --publish_frame--> log, SBS-1, frame log, relay
//                --publish_shared_frame--> binary records, AVR lines (the frames
//                  shared with other programs: see frame_path.cpp)

#include <string_view>

#include "intake/line_cutter.h"
#include "modes/frame.h"
#include "publish/publish.h"
#include "tracking/aircraft_tracker.h"

// The intake's frames are checked, tracked by `tracker` and published into
// `outputs`; its unknown lines are counted and logged (refuse_unknown_line). Both
// belong to the feeder (or a test) and outlive the path.
class frame_path final : public frame_consumer {
 public:
  frame_path(aircraft_tracker& tracker, publish_outputs& outputs)
      : tracker_(tracker), outputs_(outputs) {}

  // Checks, decodes and publishes a short or long frame. True when it proves real
  // receiver output (see frame_consumer::take_frame), judged from the check's
  // verdict on the frame as received.
  bool take_frame(mode_s_frame& frame) override;
  void take_unknown_line(std::string_view line) override { refuse_unknown_line(line); }
  // Passed on to the binary-record clients as it came, while they want records.
  void take_mode_ac_record(const beast_record& record) override;

  // A line of length 15 ('*') or 27 ('@'): a 56-bit frame.
  void take_short_line(std::string_view line);
  // A line of length 29 ('*') or 41 ('@'): a 112-bit frame.
  void take_long_line(std::string_view line);

 private:
  aircraft_tracker& tracker_;
  publish_outputs& outputs_;
};
