/*
 * Turns one simulated flight into the timed Mode S frames a receiver hears from it. flight_frames
 * keeps one due time per frame kind. run repeatedly takes the earliest due time, pushes that timer
 * forward by a jittered interval, advances its flight_sim to that time, and emits the matching
 * frame. Because every interval is positive, the chosen times never decrease, which advance_to
 * requires and which keeps the frames in time order. Per-flight toggles alternate the CPR format,
 * the DF4 and DF5 sweep replies, and the DF20 and DF21 Comm-B replies across calls. The loop ends
 * at the first due time at which the transponder is off.
 */
#include "frame_schedule.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "cpr_encode.h"
#include "field_codes.h"

namespace {

// Mean time between the frames of each kind that reach the receiver (seconds),
// and how far each interval may stray from it (share of the mean).
constexpr double kPositionEvery = 2.5;
constexpr double kVelocityEvery = 7.0;
constexpr double kIdentificationEvery = 20.0;
constexpr double kAllCallEvery = 8.0;
constexpr double kRadarSweepEvery = 11.0;  // one DF4 or DF5 reply per sweep
constexpr double kAcasEvery = 25.0;
constexpr double kCommBEvery = 30.0;
// Each interval is drawn between 60% and 140% of its mean. For position this means 1.5 to 3.5 s.
constexpr double kJitter = 0.4;
// Chances: a position message is missed (the next one repeats its format); an
// all-call reply answers an interrogator with its own code; a surveillance reply
// is heard while on the ground.
constexpr double kMissedPosition = 0.08;
constexpr double kInterrogatorReply = 0.15;
constexpr double kGroundReply = 0.3;
// After this long the receiver has accepted frames of the flight.
constexpr double kAddressKnownAfter = 15.0;
// BDS 2,0 (aircraft identification) register of a Comm-B reply.
constexpr std::uint64_t kBdsIdentification = 0x20;

// The enumerators index next_ and kMeanInterval, and kTimers is their count.
enum timer { kPosition, kVelocity, kIdentification, kAllCall, kSweep, kAcas, kCommB, kTimers };
constexpr std::array<double, kTimers> kMeanInterval = {
    kPositionEvery, kVelocityEvery, kIdentificationEvery, kAllCallEvery,
    kRadarSweepEvery, kAcasEvery, kCommBEvery};

// Text longer than 255 characters is cut off by snprintf.
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

class flight_frames {
 public:
  flight_frames(const flight_plan& plan, random_source& random)
      : plan_(plan), random_(random), sim_(plan) {
    // Spreads the first firings between 0.1 s and each mean after the start, so the timers do not
    // all fire together.
    for (int i = 0; i < kTimers; ++i) next_[i] = plan.start_s + random_.between(0.1, kMeanInterval[i]);
    // Every other timer is at least 0.1 s later, so the all-call reply always comes first.
    next_[kAllCall] = plan.start_s;  // the first thing heard: the all-call reply
  }

  std::vector<emitted_frame> run() {
    for (;;) {
      int due = 0;
      // Ties go to the timer with the lower index.
      for (int i = 1; i < kTimers; ++i) if (next_[i] < next_[due]) due = i;
      const double t = next_[due];
      next_[due] += kMeanInterval[due] * random_.between(1 - kJitter, 1 + kJitter);
      const aircraft_state& state = sim_.advance_to(t);
      // The frame due at this time is dropped, along with every later one.
      if (!state.transponder_on) break;
      emit(due, t, state);
    }
    return std::move(frames_);
  }

 private:
  void emit(int what, double t, const aircraft_state& state) {
    switch (what) {
      case kPosition: position(t, state); break;
      case kVelocity: if (!state.on_ground) velocity(t, state); break;
      case kIdentification: identification(t, state); break;
      case kAllCall: all_call(t, state); break;
      // On the ground, only about 30% of sweep replies are heard.
      case kSweep: if (!state.on_ground || random_.chance(kGroundReply)) sweep_reply(t, state); break;
      case kAcas: if (!state.on_ground) acas(t, state); break;
      case kCommB: if (plan_.sends_comm_b && !state.on_ground) comm_b(t, state); break;
      default: break;
    }
  }

  int reported_altitude(const aircraft_state& state) const {
    const double step = plan_.gillham_altitude ? 100.0 : 25.0;
    // For example, 3,437 ft rounds to 3,425 ft in 25-foot steps, and to 3,400 ft in 100-foot
    // steps.
    return static_cast<int>(step * std::lround(state.altitude_ft / step));
  }
  unsigned altitude_code(const aircraft_state& state) const {
    const int feet = reported_altitude(state);
    return plan_.gillham_altitude ? altitude_code_gillham(feet) : altitude_code_25ft(feet);
  }
  unsigned capability(const aircraft_state& state) const {
    return state.on_ground ? kCapabilityGround : kCapabilityAirborne;
  }
  unsigned flight_status(const aircraft_state& state) const {
    return state.on_ground ? kFlightStatusGround : kFlightStatusAirborne;
  }

  void add(double t, frame_role role, const mode_s_frame& frame, std::string truth) {
    emitted_frame out;
    out.time_s = t;
    out.icao = plan_.icao;
    out.role = role;
    out.frame = frame;
    out.truth = std::move(truth);
    // The flag is set from 15 s after start_s onwards.
    out.address_known = t >= plan_.start_s + kAddressKnownAfter;
    frames_.push_back(std::move(out));
  }

  void position(double t, const aircraft_state& state) {
    // The 8% flip cancels the flip after sending. This message then repeats the previous message's
    // format, as if the one in between had gone unheard.
    if (random_.chance(kMissedPosition)) format_ ^= 1;
    const geo_position& p = state.position;
    std::uint64_t me = 0;
    if (state.on_ground) {
      const cpr_values cpr = cpr_encode_surface(p.lat, p.lon, format_);
      me = surface_position_me(state.ground_speed_kt, state.track_deg, format_, cpr.lat, cpr.lon);
    } else {
      const cpr_values cpr = cpr_encode_airborne(p.lat, p.lon, format_);
      // The airborne position carries the altitude code in its 12-bit form, rounded by the same
      // rule as the replies.
      me = airborne_position_me(altitude_code_12bit(altitude_code(state)), format_, cpr.lat, cpr.lon);
    }
    add(t, frame_role::position, extended_squitter(capability(state), plan_.icao, me),
        format("kind=position surface=%d format=%d lat=%.7f lon=%.7f alt=%d", state.on_ground ? 1 : 0,
               format_, p.lat, p.lon, state.on_ground ? 0 : reported_altitude(state)));
    format_ ^= 1;
  }

  void velocity(double t, const aircraft_state& state) {
    // The same quantized values go into both the message and the truth line, so the two agree.
    const velocity_fields v = quantized_velocity(state.ground_speed_kt, state.track_deg, state.vertical_rate_fpm);
    // A message of two zero components means "no velocity": the aircraft is never that slow.
    add(t, frame_role::velocity, extended_squitter(capability(state), plan_.icao, velocity_me(v)),
        format("kind=velocity east=%d north=%d vrate=%d", v.east_kt, v.north_kt, v.vertical_fpm));
  }

  void identification(double t, const aircraft_state& state) {
    add(t, frame_role::identification,
        extended_squitter(capability(state), plan_.icao, identification_me(plan_.category, plan_.callsign)),
        "kind=identification callsign=" + plan_.callsign);
  }

  void all_call(double t, const aircraft_state& state) {
    const bool own_code = random_.chance(kInterrogatorReply);
    // Interrogator codes run from 1 to 15, and 0 stands for a plain all-call reply.
    const unsigned code = own_code ? 1 + static_cast<unsigned>(random_.below(15)) : 0;
    add(t, own_code ? frame_role::all_call_interrogator : frame_role::all_call,
        all_call_reply(capability(state), plan_.icao, code), format("kind=all-call interrogator=%u", code));
  }

  void sweep_reply(double t, const aircraft_state& state) {
    // Alternates between identity (DF5) and altitude (DF4), starting with identity.
    sweep_identity_ = !sweep_identity_;
    if (sweep_identity_) {
      add(t, frame_role::surveillance, identity_reply(flight_status(state), plan_.icao, identity_code(plan_.squawk)),
          format("kind=identity squawk=%04o", plan_.squawk));
    } else {
      add(t, frame_role::surveillance, altitude_reply(flight_status(state), plan_.icao, altitude_code(state)),
          format("kind=altitude df=4 alt=%d", reported_altitude(state)));
    }
  }

  void acas(double t, const aircraft_state& state) {
    add(t, frame_role::surveillance, acas_reply(state.on_ground, plan_.icao, altitude_code(state)),
        format("kind=altitude df=0 alt=%d", reported_altitude(state)));
  }

  void comm_b(double t, const aircraft_state& state) {
    // The shift places the register number 0x20 in the top 8 bits of the 56-bit MB field, above
    // the callsign bits.
    const std::uint64_t mb = (kBdsIdentification << 48) | callsign_field(plan_.callsign);
    comm_b_identity_ = !comm_b_identity_;
    // Alternates between DF21 carrying the squawk and DF20 carrying the altitude, starting with
    // DF21.
    const unsigned df = comm_b_identity_ ? 21 : 20;
    const unsigned code = comm_b_identity_ ? identity_code(plan_.squawk) : altitude_code(state);
    add(t, frame_role::comm_b, comm_b_reply(df, flight_status(state), plan_.icao, code, mb),
        format("kind=comm-b df=%u", df));
  }

  const flight_plan& plan_;
  random_source& random_;
  // Built after plan_ and random_ because of the member order. It keeps its own reference to the
  // same plan.
  flight_sim sim_;
  std::array<double, kTimers> next_{};
  std::vector<emitted_frame> frames_;
  // Holds the CPR format to send next: 0 or 1.
  int format_ = 0;
  bool sweep_identity_ = false;
  bool comm_b_identity_ = false;
};

}  // namespace

// The plan and the random source must outlive the call. The order of draws from random decides
// every frame.
std::vector<emitted_frame> schedule_frames(const flight_plan& plan, random_source& random) {
  return flight_frames(plan, random).run();
}
