#pragma once
// A frame consumer for intake tests: records every call as "S:<text>", "L:<text>"
// (a short or long frame: an AVR line as received, or a binary record as the
// stamped line '@' + stamp + frame digits) or "U:<line>" (an unknown line), and
// keeps every frame it was given.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "intake/line_cutter.h"
#include "modes/frame.h"

namespace support {

class frame_recorder final : public frame_consumer {
 public:
  bool take_frame(mode_s_frame& frame) override {
    char text[kMaxFrameText];
    const std::size_t length = write_received_text(frame, text);
    calls.push_back((frame.is_long() ? "L:" : "S:") + std::string(text, length));
    mode_s_frame kept = frame;
    kept.line = {};      // views of bytes the cut is done with
    kept.received = {};
    frames.push_back(kept);
    return evidence;
  }
  void take_unknown_line(std::string_view line) override {
    EXPECT_EQ(line.data()[line.size()], '\0') << "the text must be NUL-terminated";
    calls.push_back("U:" + std::string(line));
  }

  std::vector<std::string> calls;
  std::vector<mode_s_frame> frames;
  bool evidence = false;  // what take_frame answers
};

}  // namespace support
