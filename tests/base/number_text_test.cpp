// The number writers against printf: every text must be byte for byte what the
// printf conversion gives, for hard cases and for millions of random values.

#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printf_fixed(double value, int precision) {
  char text[512];
  std::snprintf(text, sizeof text, "%1.*f", precision, value);
  return text;
}

std::string fixed(double value, int precision) {
  char text[512];
  char* end = put_fixed(text, text + sizeof text, value, precision);
  return std::string(text, end);
}

struct fixed_case {
  double value;
  int precision;
};

// Halfway cases that are exact in binary (they round to even), values just beside
// a halfway point, the largest and smallest magnitudes, negative values that round
// to zero, and the values the feeder writes (positions as floats, speeds, tracks).
const fixed_case kHardCases[] = {
    {0.0, 5},          {-0.0, 5},           {0.5, 0},          {1.5, 0},
    {2.5, 0},          {0.25, 1},           {0.35, 1},         {0.45, 1},
    {0.05, 1},         {0.15, 1},           {1.25, 1},         {2.75, 1},
    {0.125, 2},        {0.375, 2},          {0.000005, 5},     {0.000015, 5},
    {0.0000050000000000000001, 5},          {1.000005, 5},     {-1.000005, 5},
    {0.00000499999999, 5},                  {-0.000004, 5},    {-0.04, 1},
    {-1e-300, 5},      {1e-320, 5},         {DBL_MIN, 5},      {DBL_TRUE_MIN, 1},
    {DBL_MAX, 5},      {-DBL_MAX, 1},       {1e22, 1},         {1e23, 5},
    {9007199254740993.0, 1},                {123456789.123456789, 5},
    {52.265781402587891, 5},                {3.9389114379882812, 5},
    {-33.868801116943359, 5},               {151.20929718017578, 5},
    {359.95, 1},       {359.94999999999999, 1},                {0.95, 1},
    {450.05000000000001, 1},                {99.99999, 5},     {99.999995, 5},
    {-179.999995, 5},  {89.999995000000001, 5},               {1.0 / 3.0, 5},
    {2.0 / 3.0, 1},    {std::nextafter(0.5, 1.0), 0},          {std::nextafter(0.5, 0.0), 0},
};

TEST(NumberText, FixedAgreesWithPrintfOnHardCases) {
  for (const fixed_case& c : kHardCases) {
    EXPECT_EQ(fixed(c.value, c.precision), printf_fixed(c.value, c.precision))
        << "value " << std::hexfloat << c.value << " precision " << c.precision;
  }
}

TEST(NumberText, FixedWritesNotANumberAndInfinityAsPrintfDoes) {
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
  for (const double value : specials) {
    for (const int precision : {1, 5}) EXPECT_EQ(fixed(value, precision), printf_fixed(value, precision));
  }
}

// Floats widened to double as the positions are, values on a 0.05 grid (speeds and
// tracks sit on halfway points there), values a few steps of the last bit beside
// the halfway points of five decimals, and doubles with random bit patterns.
TEST(NumberText, FixedAgreesWithPrintfOnMillionsOfRandomValues) {
  std::mt19937_64 random(0x5EED15);
  std::uniform_real_distribution<float> latitude(-90.0f, 90.0f);
  std::uniform_real_distribution<float> longitude(-180.0f, 180.0f);
  std::uniform_int_distribution<int> grid(0, 2'000'000);
  std::uniform_int_distribution<int> halfway(-18'000'000, 18'000'000);
  std::uniform_int_distribution<int> steps(-4, 4);
  constexpr int kRounds = 300'000;
  int mismatches = 0;
  const auto check = [&mismatches](double value, int precision) {
    if (mismatches < 10 && fixed(value, precision) != printf_fixed(value, precision)) {
      ADD_FAILURE() << std::hexfloat << value << " precision " << precision << ": "
                    << fixed(value, precision) << " against " << printf_fixed(value, precision);
      ++mismatches;
    }
  };
  for (int round = 0; round < kRounds; ++round) {
    check(static_cast<double>(latitude(random)), 5);
    check(static_cast<double>(longitude(random)), 5);
    check(grid(random) * 0.05, 1);
    double beside_halfway = (halfway(random) + 0.5) / 100'000;
    for (int step = steps(random); step != 0; step += step > 0 ? -1 : 1) {
      beside_halfway = std::nextafter(beside_halfway, step > 0 ? 1e9 : -1e9);
    }
    check(beside_halfway, 5);
    double bits_value = 0;
    const std::uint64_t bits = random();
    std::memcpy(&bits_value, &bits, sizeof bits_value);
    // Random exponents reach far beyond any line; keep those printf prints briefly.
    if (std::fabs(bits_value) < 1e30) check(bits_value, round % 2 == 0 ? 1 : 5);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(NumberText, FixedWritesNothingWithoutRoom) {
  char text[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(put_fixed(text, text + sizeof text, 52.26578, 5), text);
  EXPECT_EQ(put_fixed(text, text + 2, -std::numeric_limits<double>::infinity(), 1), text);
  EXPECT_EQ(text[0], 'x');
}

TEST(NumberText, HexAndIntegersAgreeWithPrintf) {
  const std::uint32_t addresses[] = {0, 1, 0xABC, 0x4840D6, 0xFFFFFF, 0x1000000, 0xFFFFFFFF};
  for (const std::uint32_t address : addresses) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%06X", address);
    char text[16];
    EXPECT_EQ(std::string(text, put_hex6(text, address)), expected);
  }
  const std::uint64_t fields[] = {0, 0xF, 0x10, 0x58C382D690C8AC, 0xFFFFFFFFFFFFFFFF};
  for (const std::uint64_t field : fields) {
    char expected[24];
    std::snprintf(expected, sizeof expected, "%llX", static_cast<unsigned long long>(field));
    char text[24];
    EXPECT_EQ(std::string(text, put_hex(text, field)), expected);
  }
  for (const unsigned number : {0u, 31u, 4294967295u}) {
    char text[kNumberTextRoom];
    EXPECT_EQ(std::string(text, put_unsigned(text, number)), std::to_string(number));
  }
  const int numbers[] = {0, 7, -7, 38000, -1, 12300, INT_MAX, INT_MIN};
  for (const int number : numbers) {
    char text[kNumberTextRoom];
    EXPECT_EQ(std::string(text, put_int(text, number)), std::to_string(number));
  }
}

}  // namespace
