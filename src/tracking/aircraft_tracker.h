#pragma once
// The tracking stage: everything one frame changes in the aircraft state, under
// the table's lock once per frame. It decides whether a checked frame is
// believed (a repaired frame or an address-overlaid reply only from an aircraft
// already heard), refreshes the aircraft an undamaged frame confirms, pairs CPR
// halves into positions checked against the range from home, and stores what the
// frame tells. Publishing what came out is the caller's, after the lock.

#include <optional>

#include "base/geo_point.h"
#include "modes/decoded.h"
#include "modes/frame.h"
#include "modes/frame_check.h"
#include "tracking/aircraft_table.h"
#include "tracking/home_location.h"

enum class frame_acceptance {
  accepted,
  // Undamaged, but no record could be allocated for its aircraft: dropped.
  no_room,
  // Repaired, but its address was never heard: the repair may have invented it.
  unknown_address,
  // Beyond repair.
  unrepairable,
};

struct track_outcome {
  frame_acceptance acceptance;
  // What the frame carries, with its position fix resolved; for accepted frames
  // only.
  decoded_frame decoded;
};

class aircraft_tracker {
 public:
  // Either coordinate 0 leaves the tracker without a home: no range test.
  void set_home(geo_point where) { home_ = home_location::at(where); }
  const std::optional<home_location>& home() const { return home_; }

  aircraft_table& table() { return table_; }
  const aircraft_table& table() const { return table_; }

  // Decodes a checked frame and takes what it says into the aircraft state.
  track_outcome track(const mode_s_frame& frame, frame_verdict verdict);
  // Takes what an accepted frame carries into the aircraft state: a position's
  // CPR half is stored and its fix resolved in `decoded`, the news stored in an
  // existing record. No record is touched.
  void take_in(decoded_frame& decoded);

 private:
  aircraft_table table_;
  std::optional<home_location> home_;
};
