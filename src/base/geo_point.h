#pragma once
// A place on the Earth in degrees: the receiver's home and decoded aircraft
// positions.

struct geo_point {
  float lat = 0;  // southern latitudes negative
  // As CPR decoding gives it, 0..360 with western longitudes above 180; a home
  // location keeps the sign it was written with. signed_lon() is the -180..180 form
  // that maps and files show.
  float lon = 0;

  double signed_lon() const {
    const double degrees = lon;
    return degrees > 180.0 ? degrees - 360.0 : degrees;
  }
};
