#pragma once
// A whole recording: AVR text as the receiver delivers it, and the truth it was
// made from.

#include <cstdint>
#include <string>

#include "flight.h"

struct recording_settings {
  std::uint64_t seed = 1;
  geo_position home{52.2297, 21.0122};
  double minutes = 10;
  unsigned flights = 30;
};

struct recording {
  // "@" + 12 hex digits of the 12 MHz time stamp + frame + ";\n" per frame, with
  // some line noise between.
  std::string avr;
  // One "flight ..." line per flight and one "frame ..." line per frame, in
  // key=value words (see the tool's usage text).
  std::string truth;
};

recording make_recording(const recording_settings& settings);
