#pragma once
// What the receiver hears of one flight: its squitters and replies over time.

#include <cstdint>
#include <string>
#include <vector>

#include "flight.h"
#include "mode_s_frames.h"
#include "random_source.h"

// What a frame carries, which decides how a damaged copy of it is received.
enum class frame_role {
  identification,         // DF17 type code 4
  velocity,               // DF17 type code 19
  position,               // DF17 airborne or surface position
  all_call,               // DF11, interrogator code 0
  all_call_interrogator,  // DF11 with an interrogator code in its parity
  surveillance,           // DF0, DF4, DF5
  comm_b,                 // DF20, DF21
};

struct emitted_frame {
  double time_s = 0;
  std::uint32_t icao = 0;
  frame_role role = frame_role::all_call;
  mode_s_frame frame;
  // What the frame says, as key=value words for the truth file.
  std::string truth;
  // The receiver has heard this aircraft for a while, so its address is known.
  bool address_known = false;
};

// Every frame the receiver hears from the flight, in time order.
std::vector<emitted_frame> schedule_frames(const flight_plan& plan, random_source& random);
