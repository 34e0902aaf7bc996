// The CPR helpers: longitude zone counts and the non-negative remainder.

#include "modes/cpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "support/squitter_test_support.h"

namespace {

using namespace squitter_test;

// For every zone count from 59 down to 3, the latitude where the count steps down is worked out in
// closed form, and cpr_nl must agree with nl_formula just below and just above it, in both
// hemispheres.
TEST(CprZones, MatchTheZoneCountFormulaAroundEveryTransition) {
  const double pi = 3.141592653589793;
  const double a = 1 - std::cos(pi / 30);
  for (int nl = 59; nl >= 3; --nl) {
    // Solves the zone count formula for the latitude at which it changes from nl to nl - 1.
    const double transition = 180 / pi * std::acos(std::sqrt(a / (1 - std::cos(2 * pi / nl))));
    for (const double lat : {transition - 2e-5, transition + 2e-5}) {
      SCOPED_TRACE(lat);
      const int expected = nl_formula(lat);
      EXPECT_EQ(cpr_nl(static_cast<float>(lat)), static_cast<float>(expected));
      EXPECT_EQ(cpr_nl(static_cast<float>(-lat)), static_cast<float>(expected));
    }
    // Just below the computed latitude the formula still gives nl, which shows the two probes sit
    // on either side of the right step.
    EXPECT_EQ(nl_formula(transition - 2e-5), nl);
  }
}

TEST(CprZones, TellingValues) {
  // Points near the 59 to 58 step at about 10.47 degrees, and the single zone from 87 degrees up
  // to 90 itself.
  const std::pair<float, float> cases[] = {
      {0.0f, 59},   {10.47f, 59}, {10.4705f, 58}, {52.2572f, 36}, {-52.2572f, 36},
      {57.0f, 32},  {58.0f, 31},  {86.9f, 2},     {87.0f, 1},     {-87.0f, 1},
      {89.99f, 1},  {90.0f, 1},
  };
  for (const auto& [lat, zones] : cases) EXPECT_EQ(cpr_nl(lat), zones) << lat;
}

TEST(CprMod, IsTheNonNegativeRemainder) {
  // Negative values wrap upward: -1 mod 60 gives 59 and -60 mod 60 gives 0.
  const float cases[][3] = {{-1, 60, 59}, {61, 60, 1}, {0, 59, 0}, {59, 59, 0}, {-60, 60, 0},
                            {-1, 1, 0},   {7, 36, 7}};
  for (const auto& c : cases) EXPECT_EQ(cpr_mod(c[0], c[1]), c[2]) << c[0] << " mod " << c[1];
}

}  // namespace
