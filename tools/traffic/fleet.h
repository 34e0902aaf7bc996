#pragma once
// The flights of a recording, drawn from a seed around the receiver's home: an
// airport a few miles away with departures and arrivals, airliners crossing at
// cruise level, climbing and descending, and light aircraft circling low.

#include <cstdint>
#include <vector>

#include "flight.h"
#include "random_source.h"

struct fleet_settings {
  geo_position home;
  double duration_s = 600;
  unsigned flights = 30;
};

std::vector<flight_plan> make_fleet(const fleet_settings& settings, random_source& random);
