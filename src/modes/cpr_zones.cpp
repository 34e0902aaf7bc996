// Longitude zone count and the CPR remainder.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>

#include "modes/cpr.h"

namespace {

// Latitudes (degrees) at which the number of longitude zones drops by one, from
// 59 zones below the first to 2 zones below the last (NZ = 15), with the eight
// decimals of the published table.
constexpr std::array<double, 57> kZoneTransitions = {
    10.47047130, 14.82817437, 18.18626357, 21.02939493, 23.54504487, 25.82924707,
    27.93898710, 29.91135686, 31.77209708, 33.53993436, 35.22899598, 36.85025108,
    38.41241892, 39.92256684, 41.38651832, 42.80914012, 44.19454951, 45.54626723,
    46.86733252, 48.16039128, 49.42776439, 50.67150166, 51.89342469, 53.09516153,
    54.27817472, 55.44378444, 56.59318756, 57.72747354, 58.84763776, 59.95459277,
    61.04917774, 62.13216659, 63.20427479, 64.26616523, 65.31845310, 66.36171008,
    67.39646774, 68.42322022, 69.44242631, 70.45451075, 71.45986473, 72.45884545,
    73.45177442, 74.43893416, 75.42056257, 76.39684391, 77.36789461, 78.33374083,
    79.29428225, 80.24923213, 81.19801349, 82.13956981, 83.07199445, 83.99173563,
    84.89166191, 85.75541621, 86.53536998,
};
// Zone count below the first transition latitude.
constexpr float kEquatorZones = 59.0f;
// From this latitude to the pole there is a single longitude zone.
constexpr float kPolarLatitude = 87.0f;
constexpr float kPolarZones = 1.0f;

}  // namespace

float cpr_nl(float lat) {
  const double value = std::fabs(lat);
  // Each transition passed takes one zone away.
  const auto passed = std::upper_bound(kZoneTransitions.begin(), kZoneTransitions.end(), value) -
                      kZoneTransitions.begin();
  const float zones = kEquatorZones - static_cast<float>(passed);
  if (passed < static_cast<std::ptrdiff_t>(kZoneTransitions.size())) return zones;
  return std::fabs(lat) < kPolarLatitude ? zones : kPolarZones;
}

float cpr_mod(float a, float b) {
  // The quotient and its floor in single precision, the rest in double: these
  // steps decide the printed digits of every position.
  const float whole = std::floor(a / b);
  return static_cast<float>(static_cast<double>(a) -
                            static_cast<double>(b) * static_cast<double>(whole));
}
