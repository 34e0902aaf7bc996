/*
 * Simulates one flight through recording time. A flight_sim keeps a reference to its plan, a copy
 * of the plan's initial state, and a clock that starts at start_s. advance_to moves the clock in
 * 0.1-second steps, plus one shorter step to land exactly on t. Each step first runs the control
 * for the flight's kind, which sets speed, track and vertical rate, and then move integrates
 * position and altitude. Departures and arrivals move through numbered phases held in phase_, each
 * with its own timer phase_time_, so the calls must come in non-decreasing time.
 */
#include "flight.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStepSeconds = 0.1;        // integration step
constexpr double kNmPerDegree = 60.0;       // of latitude
constexpr double kTaxiSpeedKt = 15.0;
constexpr double kRotationSpeedKt = 150.0;  // take-off: the aircraft lifts off
constexpr double kTakeoffAccelKtPerS = 4.0;
constexpr double kLandingDecelKtPerS = 3.0;
constexpr double kClimbAccelKtPerS = 1.0;
constexpr double kLowLevelSpeedKt = 250.0;  // speed limit below 10,000 ft
constexpr double kLowLevelFt = 10000.0;
constexpr double kInitialClimbFpm = 2500.0;
constexpr double kUpperClimbFpm = 1500.0;
constexpr double kMaxDescentFpm = 3500.0;
constexpr double kApproachSpeedKt = 140.0;
// On the way in, the speed falls with the distance to the field: this much per mile.
constexpr double kApproachKtPerNm = 3.0;
constexpr double kTouchdownNm = 0.1;
constexpr double kTurnRateDegPerS = 3.0;    // a standard-rate turn
constexpr double kStoppedSeconds = 20.0;    // arrival: parked before switching off
constexpr double kLocalLegSeconds = 60.0;   // local flight: straight, then turning

double wrap_degrees(double deg) { return deg - 360.0 * std::floor(deg / 360.0); }

// Turns `from` towards `to` by at most `max_deg`, the short way.
double turn_towards(double from, double to, double max_deg) {
  // Takes the signed difference in the range -180 to 180. For example, from 350 to 10 gives
  // 10-350+180 = -160, which wraps to 200, minus 180 gives +20, so the turn goes clockwise through
  // north.
  double diff = wrap_degrees(to - from + 180.0) - 180.0;
  diff = std::clamp(diff, -max_deg, max_deg);
  return wrap_degrees(from + diff);
}

// Moves value towards target by at most max_change and never overshoots. For example, 100 towards
// 150 with a limit of 0.4 gives 100.4, and 149.9 towards 150 gives exactly 150.
double approach(double value, double target, double max_change) {
  return value + std::clamp(target - value, -max_change, max_change);
}

// Flat-earth bearing and distance, good enough over the area of a receiver.
void bearing_and_distance(const geo_position& from, const geo_position& to, double& bearing_deg,
                          double& distance_nm) {
  const double north = (to.lat - from.lat) * kNmPerDegree;
  // A degree of longitude is shorter than one of latitude by cos(latitude).
  const double east = (to.lon - from.lon) * kNmPerDegree * std::cos(from.lat * kPi / 180.0);
  // atan2(east, north) measures clockwise from north, which is the convention for tracks.
  bearing_deg = wrap_degrees(std::atan2(east, north) * 180.0 / kPi);
  distance_nm = std::hypot(north, east);
}

}  // namespace

// For example, 20 nm out gives 140 + 3·20 = 200 kt. At the field itself it gives 140 kt.
double approach_speed_kt(double distance_nm) { return kApproachSpeedKt + kApproachKtPerNm * distance_nm; }

const char* flight_kind_name(flight_kind kind) {
  switch (kind) {
    case flight_kind::overflight: return "overflight";
    case flight_kind::departure: return "departure";
    case flight_kind::arrival: return "arrival";
    case flight_kind::climbing: return "climbing";
    case flight_kind::descending: return "descending";
    case flight_kind::local: return "local";
  }
  // Reached only by a value that is none of the named enumerators.
  return "?";
}

// plan_ is a reference, so the plan must outlive the sim. phase_ and phase_time_ both start at
// zero.
flight_sim::flight_sim(const flight_plan& plan) : plan_(plan), state_(plan.initial), time_(plan.start_s) {}

const aircraft_state& flight_sim::advance_to(double t) {
  while (time_ + kStepSeconds <= t) step(kStepSeconds);
  if (t > time_) step(t - time_);
  // The state keeps being integrated after the end; only the transponder flag marks it as no
  // longer heard.
  if (t >= plan_.end_s) state_.transponder_on = false;
  return state_;
}

void flight_sim::step(double dt) {
  time_ += dt;
  // Kinds without phases never reset this timer, so for them it counts from start_s.
  phase_time_ += dt;
  switch (plan_.kind) {
    // Keeps the speed, track and vertical rate of the initial state; only move changes the
    // position.
    case flight_kind::overflight: break;
    case flight_kind::departure: step_departure(dt); break;
    case flight_kind::arrival: step_arrival(dt); break;
    case flight_kind::climbing: step_climb(dt, plan_.level_ft, kUpperClimbFpm); break;
    // A negative rate makes step_climb compare the remaining height against a negative change.
    case flight_kind::descending: step_climb(dt, plan_.level_ft, -kUpperClimbFpm); break;
    case flight_kind::local: step_local(dt); break;
  }
  // Runs after the control, so this step's new speed and track already apply to its movement.
  move(dt);
}

void flight_sim::step_departure(double dt) {
  // Resetting phase_time_ lets each phase time itself from zero.
  auto next_phase = [this] { ++phase_; phase_time_ = 0; };
  switch (phase_) {
    case 0:  // taxi: out along the taxiway, then round onto the runway heading
      state_.ground_speed_kt = kTaxiSpeedKt;
      // The first half of the taxi goes straight along the initial track. The second half turns at
      // no more than 3°/s towards the runway.
      if (phase_time_ > plan_.taxi_s / 2) {
        state_.track_deg = turn_towards(state_.track_deg, plan_.runway_track_deg, kTurnRateDegPerS * dt);
      }
      if (phase_time_ >= plan_.taxi_s) next_phase();
      break;
    case 1:  // take-off roll
      // Snaps to the runway heading even if the taxi turn ran out of time.
      state_.track_deg = plan_.runway_track_deg;
      // Starting from 15 kt at 4 kt/s, the roll reaches 150 kt after about 34 s.
      state_.ground_speed_kt = approach(state_.ground_speed_kt, kRotationSpeedKt, kTakeoffAccelKtPerS * dt);
      if (state_.ground_speed_kt >= kRotationSpeedKt) {
        state_.on_ground = false;
        next_phase();
      }
      break;
    default:
      // The rate is chosen on every step: 2,500 fpm below 10,000 ft, then 1,500 fpm above it.
      step_climb(dt, plan_.level_ft, state_.altitude_ft < kLowLevelFt ? kInitialClimbFpm : kUpperClimbFpm);
      break;
  }
}

void flight_sim::step_climb(double dt, double target_ft, double rate_fpm) {
  // Below 10,000 ft the speed is capped at 250 kt, or at the cruise speed if that is lower.
  const double limit = state_.altitude_ft < kLowLevelFt ? std::min(kLowLevelSpeedKt, plan_.cruise_speed_kt)
                                                        : plan_.cruise_speed_kt;
  state_.ground_speed_kt = approach(state_.ground_speed_kt, limit, kClimbAccelKtPerS * dt);
  const double remaining = target_ft - state_.altitude_ft;
  const double change = rate_fpm * dt / 60.0;
  // Snaps to the target once it lies within one step's change. At 1,500 fpm and dt 0.1 the change
  // is 2.5 ft, so a remaining 2 ft sets the altitude to the target and stops the climb. Once the
  // flight is level, remaining is 0 and it stays level.
  if ((rate_fpm > 0 && remaining <= change) || (rate_fpm < 0 && remaining >= change)) {
    state_.altitude_ft = target_ft;
    state_.vertical_rate_fpm = 0;
  } else {
    state_.vertical_rate_fpm = rate_fpm;
  }
}

void flight_sim::step_arrival(double dt) {
  auto next_phase = [this] { ++phase_; phase_time_ = 0; };
  switch (phase_) {
    case 0: {  // straight in, descending to reach the field as it gets there
      double bearing = 0, distance = 0;
      bearing_and_distance(state_.position, plan_.airport, bearing, distance);
      // Touchdown happens either within 0.1 nm of the field or on reaching field elevation,
      // whichever comes first.
      if (distance < kTouchdownNm || state_.altitude_ft <= plan_.field_elevation_ft) {
        state_.on_ground = true;
        state_.altitude_ft = plan_.field_elevation_ft;
        state_.vertical_rate_fpm = 0;
        next_phase();
        break;
      }
      state_.track_deg = turn_towards(state_.track_deg, bearing, kTurnRateDegPerS * dt);
      // The distance-based speed is clamped between 140 kt and the cruise speed. For example, 10
      // nm gives 170 kt, and a cruise of 200 kt keeps it at 170.
      const double target_speed = std::max(kApproachSpeedKt, std::min(plan_.cruise_speed_kt, approach_speed_kt(distance)));
      state_.ground_speed_kt = approach(state_.ground_speed_kt, target_speed, kClimbAccelKtPerS * dt);
      // The floor of 0.05 minutes (3 s) keeps the division bounded as the distance shrinks towards
      // zero.
      const double minutes_left = std::max(distance / state_.ground_speed_kt * 60.0, 0.05);
      // For example, 3,000 ft above the field, 10 nm out at 180 kt, gives 3.33 minutes left and
      // about 900 fpm. The next line caps this at 3,500 fpm.
      const double needed = (state_.altitude_ft - plan_.field_elevation_ft) / minutes_left;
      state_.vertical_rate_fpm = -std::min(needed, kMaxDescentFpm);
      break;
    }
    case 1:  // roll-out
      state_.ground_speed_kt = approach(state_.ground_speed_kt, kTaxiSpeedKt, kLandingDecelKtPerS * dt);
      // Slowing at 3 kt/s from 140 kt down to 15 kt takes about 42 s. The taxi speed then carries
      // over into the taxi-in phase.
      if (state_.ground_speed_kt <= kTaxiSpeedKt) next_phase();
      break;
    case 2:  // taxi in
      state_.track_deg = turn_towards(state_.track_deg, plan_.taxi_track_deg, kTurnRateDegPerS * dt);
      if (phase_time_ >= plan_.taxi_s) next_phase();
      break;
    case 3:  // parked, then switched off
      state_.ground_speed_kt = 0;
      // The sim stays in phase 3 for good. advance_to then returns a state with the transponder
      // off, which ends the flight's frames.
      if (phase_time_ >= kStoppedSeconds) state_.transponder_on = false;
      break;
    default: break;
  }
}

void flight_sim::step_local(double dt) {
  // phase_time_ is never reset for local flights, so they alternate 60 s straight and 60 s
  // turning. At 75 s, 75/60 truncates to 1, which is odd, so the flight turns. Each turning leg at
  // 3°/s covers 180°, always clockwise.
  const bool turning = static_cast<long>(phase_time_ / kLocalLegSeconds) % 2 == 1;
  if (turning) state_.track_deg = wrap_degrees(state_.track_deg + kTurnRateDegPerS * dt);
}

void flight_sim::move(double dt) {
  // Knots times seconds divided by 3600 gives nautical miles.
  const double distance_nm = state_.ground_speed_kt * dt / 3600.0;
  const double radians = state_.track_deg * kPi / 180.0;
  const double lat_rad = state_.position.lat * kPi / 180.0;
  state_.position.lat += distance_nm * std::cos(radians) / kNmPerDegree;
  state_.position.lon += distance_nm * std::sin(radians) / (kNmPerDegree * std::cos(lat_rad));
  // On the ground the altitude stays where the flight put it, which is field elevation after a
  // landing.
  if (!state_.on_ground) state_.altitude_ft += state_.vertical_rate_fpm * dt / 60.0;
}
