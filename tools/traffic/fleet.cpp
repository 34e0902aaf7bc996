#include "fleet.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNmPerDegree = 60.0;
// The airport lies this far south and west of home (degrees): a few miles.
constexpr double kAirportSouth = 0.06, kAirportWest = 0.05;
constexpr double kFieldElevationFt = 360.0;
constexpr double kRunwayTrackDeg = 330.0;
constexpr double kGlidePathFtPerNm = 300.0;  // about a 3-degree descent
constexpr double kLatestStartBeforeEnd = 150.0;  // seconds: every flight is heard a while
constexpr double kGillhamShare = 0.2;   // share of airliners with a 100-foot altitude encoder
constexpr double kCommBShare = 0.4;     // share of airliners whose Comm-B replies are heard
constexpr unsigned kAlreadyHeardEvery = 3;
// Aircraft addresses are drawn from the European blocks 0x380000 to 0x4BFFFF.
constexpr std::uint32_t kFirstAddress = 0x380000, kAddressCount = 0x140000;  // every third flight is heard from the start

// The order in which flights of each kind are made, so that a small fleet still
// holds every kind.
constexpr flight_kind kKindCycle[] = {
    flight_kind::overflight, flight_kind::departure, flight_kind::arrival, flight_kind::climbing,
    flight_kind::descending, flight_kind::overflight, flight_kind::local,  flight_kind::departure,
    flight_kind::arrival,    flight_kind::overflight};

const char* const kAirlines[] = {"LOT", "DLH", "KLM", "RYR", "WZZ", "AFR", "BAW", "SAS",
                                 "FIN", "AUA", "SWR", "THY", "UAE", "ENT", "EZY", "CSA"};

geo_position offset(const geo_position& from, double bearing_deg, double distance_nm) {
  const double b = bearing_deg * kPi / 180.0;
  geo_position to;
  to.lat = from.lat + distance_nm * std::cos(b) / kNmPerDegree;
  to.lon = from.lon + distance_nm * std::sin(b) / (kNmPerDegree * std::cos(from.lat * kPi / 180.0));
  return to;
}

double wrap_degrees(double deg) { return deg - 360.0 * std::floor(deg / 360.0); }

class fleet_builder {
 public:
  fleet_builder(const fleet_settings& settings, random_source& random)
      : settings_(settings), random_(random) {
    airport_ = {settings.home.lat - kAirportSouth, settings.home.lon - kAirportWest};
  }

  flight_plan make(flight_kind kind) {
    flight_plan plan;
    plan.kind = kind;
    plan.icao = unique_address();
    plan.airport = airport_;
    plan.field_elevation_ft = kFieldElevationFt;
    plan.runway_track_deg = kRunwayTrackDeg;
    plan.start_s = std::floor(random_.between(0, settings_.duration_s - kLatestStartBeforeEnd));
    plan.end_s = settings_.duration_s;
    if (kind == flight_kind::local) {
      make_local(plan);
    } else {
      make_airliner(plan);
    }
    return plan;
  }

 private:
  std::uint32_t unique_address() {
    for (;;) {
      const std::uint32_t icao = kFirstAddress + static_cast<std::uint32_t>(random_.below(kAddressCount));
      if (used_.insert(icao).second) return icao;
    }
  }

  unsigned random_squawk() {
    for (;;) {
      unsigned squawk = 0;
      for (int i = 0; i < 4; ++i) squawk = squawk * 8 + static_cast<unsigned>(random_.below(8));
      // Not an emergency code, not the VFR code.
      if (squawk != 07500 && squawk != 07600 && squawk != 07700 && squawk != 07000) return squawk;
    }
  }

  void make_local(flight_plan& plan) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    plan.callsign = "SP";
    for (int i = 0; i < 3; ++i) plan.callsign += kLetters[random_.below(26)];
    plan.squawk = 07000;
    plan.category = 1;
    plan.gillham_altitude = true;
    plan.cruise_speed_kt = random_.between(90, 120);
    const double bearing = random_.between(0, 360);
    plan.initial.position = offset(settings_.home, bearing, random_.between(3, 25));
    plan.initial.altitude_ft = 100.0 * std::floor(random_.between(15, 45));
    plan.initial.ground_speed_kt = plan.cruise_speed_kt;
    plan.initial.track_deg = random_.between(0, 360);
    plan.end_s = std::min(settings_.duration_s, plan.start_s + random_.between(240, 480));
  }

  // Every draw is a statement of its own: the order in which the operands of one
  // expression are evaluated differs between compilers, the recording must not.
  void make_airliner(flight_plan& plan) {
    plan.callsign = kAirlines[random_.below(std::size(kAirlines))];
    const bool short_number = random_.chance(0.5);
    plan.callsign += std::to_string(1 + random_.below(short_number ? 99 : 9999));
    plan.squawk = random_squawk();
    plan.category = random_.chance(0.2) ? 5 : 3;
    plan.gillham_altitude = random_.chance(kGillhamShare);
    plan.sends_comm_b = random_.chance(kCommBShare);
    plan.cruise_speed_kt = random_.between(420, 490);
    switch (plan.kind) {
      case flight_kind::departure: make_departure(plan); break;
      case flight_kind::arrival: make_arrival(plan); break;
      case flight_kind::climbing: make_through(plan, true); break;
      case flight_kind::descending: make_through(plan, false); break;
      default: make_overflight(plan); break;
    }
  }

  void make_departure(flight_plan& plan) {
    // Starts at a stand beside the airport and taxis to the runway.
    const double bearing = random_.between(0, 360);
    plan.initial.position = offset(airport_, bearing, random_.between(0.3, 0.8));
    plan.initial.altitude_ft = kFieldElevationFt;
    plan.initial.on_ground = true;
    plan.initial.track_deg = random_.between(0, 360);
    plan.taxi_s = random_.between(60, 150);
    plan.level_ft = 1000.0 * std::floor(random_.between(24, 37));
    plan.start_s = std::floor(random_.between(0, settings_.duration_s / 2));
  }

  void make_arrival(flight_plan& plan) {
    const double distance = random_.between(14, 28);
    const double bearing = random_.between(0, 360);
    plan.initial.position = offset(airport_, bearing, distance);
    plan.initial.altitude_ft = kFieldElevationFt + distance * kGlidePathFtPerNm * random_.between(0.9, 1.1);
    plan.initial.track_deg = wrap_degrees(bearing + 180.0);
    plan.initial.ground_speed_kt = std::min(plan.cruise_speed_kt, approach_speed_kt(distance));
    plan.cruise_speed_kt = plan.initial.ground_speed_kt;
    plan.taxi_s = random_.between(40, 90);
    plan.taxi_track_deg = random_.between(0, 360);
    plan.start_s = std::floor(random_.between(0, settings_.duration_s / 3));
  }

  void make_through(flight_plan& plan, bool climbing) {
    entering(plan, random_.between(30, 90));
    plan.initial.altitude_ft = climbing ? 500.0 * std::floor(random_.between(16, 40))
                                        : 1000.0 * std::floor(random_.between(28, 38));
    plan.level_ft = climbing ? 1000.0 * std::floor(random_.between(30, 39))
                             : 1000.0 * std::floor(random_.between(8, 20));
    plan.initial.ground_speed_kt = climbing ? 300 : plan.cruise_speed_kt;
    plan.end_s = std::min(settings_.duration_s, plan.start_s + random_.between(240, 540));
  }

  void make_overflight(flight_plan& plan) {
    entering(plan, random_.between(40, 150));
    plan.initial.altitude_ft = 1000.0 * std::floor(random_.between(30, 41));
    plan.initial.ground_speed_kt = plan.cruise_speed_kt;
    plan.end_s = std::min(settings_.duration_s, plan.start_s + random_.between(180, 480));
  }

  // Somewhere `distance_nm` from home, heading roughly across the area.
  void entering(flight_plan& plan, double distance_nm) {
    const double bearing = random_.between(0, 360);
    plan.initial.position = offset(settings_.home, bearing, distance_nm);
    plan.initial.track_deg = wrap_degrees(bearing + 180.0 + random_.between(-40, 40));
  }

  const fleet_settings& settings_;
  random_source& random_;
  geo_position airport_;
  std::set<std::uint32_t> used_;
};

}  // namespace

std::vector<flight_plan> make_fleet(const fleet_settings& settings, random_source& random) {
  fleet_builder builder(settings, random);
  std::vector<flight_plan> fleet;
  for (unsigned i = 0; i < settings.flights; ++i) {
    flight_plan plan = builder.make(kKindCycle[i % std::size(kKindCycle)]);
    // A share of the flights is already heard when the recording begins, so that
    // a replay shows traffic at once.
    if (i % kAlreadyHeardEvery == 0) {
      plan.end_s -= plan.start_s;
      plan.start_s = 0;
    }
    fleet.push_back(plan);
  }
  return fleet;
}
