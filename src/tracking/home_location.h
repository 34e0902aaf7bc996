#pragma once
// The receiver's home location and the great-circle distance from it.

#include <optional>

#include "base/geo_point.h"

class home_location {
 public:
  // The home at `where`; none when either coordinate is 0 (the setting's "unset"),
  // which disables every test that needs a home.
  static std::optional<home_location> at(geo_point where);

  geo_point where() const { return where_; }
  // Great-circle distance from home in nautical miles.
  float distance_nm(geo_point to) const;

 private:
  explicit home_location(geo_point where);

  geo_point where_;
  // The home latitude's sine and cosine, which every distance needs.
  double sine_ = 0;
  double cosine_ = 1;
};
