#pragma once
// One simulated flight: its identity, what it does, and where it is at any moment
// of the recording.

#include <cstdint>
#include <string>

struct geo_position {
  double lat = 0;  // degrees, south negative
  double lon = 0;  // degrees, west negative
};

struct aircraft_state {
  geo_position position;
  double altitude_ft = 0;
  double ground_speed_kt = 0;
  double track_deg = 0;  // true track, 0 north, clockwise
  double vertical_rate_fpm = 0;
  bool on_ground = false;
  bool transponder_on = true;  // false once the flight has ended
};

enum class flight_kind {
  overflight,   // crosses the area at cruise level
  departure,    // taxis out, takes off, climbs away
  arrival,      // descends, lands, taxis in
  climbing,     // climbs through the area towards cruise level
  descending,   // descends through the area to a lower level
  local,        // light aircraft circling at low level
};

const char* flight_kind_name(flight_kind kind);

struct flight_plan {
  std::uint32_t icao = 0;
  std::string callsign;
  unsigned squawk = 0;  // four octal digits
  flight_kind kind = flight_kind::overflight;
  unsigned category = 3;  // emitter category of set A (1 light ... 5 heavy)
  bool gillham_altitude = false;  // altitude reported in 100-foot steps
  bool sends_comm_b = false;
  double start_s = 0;  // recording time when the transponder is first heard
  double end_s = 0;    // when it is last heard (earlier if the flight ends first)
  aircraft_state initial;
  double level_ft = 0;         // cruise level (climbing) or level to descend to
  double cruise_speed_kt = 0;
  double taxi_s = 0;           // taxi time on the ground
  double taxi_track_deg = 0;   // departure: first taxi leg; arrival: taxi leg after landing
  double runway_track_deg = 0;
  geo_position airport;        // where arrivals touch down
  double field_elevation_ft = 0;
};

// The speed of an arrival this far (nautical miles) from the field.
double approach_speed_kt(double distance_nm);

// Advances a flight through time in small steps.
class flight_sim {
 public:
  explicit flight_sim(const flight_plan& plan);
  // The state at recording time t (seconds); t must not decrease between calls.
  const aircraft_state& advance_to(double t);

 private:
  void step(double dt);
  void step_departure(double dt);
  void step_arrival(double dt);
  void step_climb(double dt, double target_ft, double rate_fpm);
  void step_local(double dt);
  void move(double dt);

  const flight_plan& plan_;
  aircraft_state state_;
  double time_ = 0;
  double phase_time_ = 0;
  int phase_ = 0;
};
