#include "field_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Positions of the altitude code bits in the 13-bit field (C1 A1 C2 A2 C4 A4 M
// B1 Q/D1 B2 D2 B4 D4, C1 the most significant bit).
constexpr unsigned kC1 = 0x1000, kA1 = 0x0800, kC2 = 0x0400, kA2 = 0x0200, kC4 = 0x0100,
                   kA4 = 0x0080, kM = 0x0040, kB1 = 0x0020, kQ = 0x0010, kD1 = 0x0010,
                   kB2 = 0x0008, kD2 = 0x0004, kB4 = 0x0002, kD4 = 0x0001;

constexpr int kQ25Offset = 1000;     // the 25-foot code counts from -1000 feet
constexpr int kQ25Step = 25;
constexpr int kGillhamOffset = 1300;  // altitude = 500 x five-hundreds + 100 x hundreds - 1300

unsigned gray(unsigned value) { return value ^ (value >> 1); }

std::uint64_t bits(std::uint64_t value, unsigned width, unsigned first_me_bit) {
  // ME bit 1 is the most significant of the 56.
  return (value & ((1ULL << width) - 1)) << (56 - (first_me_bit + width - 1));
}

}  // namespace

unsigned altitude_code_25ft(int feet) {
  const unsigned n = static_cast<unsigned>((feet + kQ25Offset) / kQ25Step);  // 11 bits
  // N fills C1 A1 C2 A2 C4 A4 B1 B2 D2 B4 D4 in this order, around M and Q.
  return ((n >> 5) << 7) | (((n >> 4) & 1u) << 5) | kQ | (n & 0xFu);
}

unsigned altitude_code_gillham(int feet) {
  const unsigned steps = static_cast<unsigned>((feet + kGillhamOffset) / 100);  // >= 1
  const unsigned five_hundreds = (steps - 1) / 5;
  unsigned hundreds = steps - 5 * five_hundreds;  // 1 to 5
  // The hundreds count runs backwards in every odd five-hundred band.
  if (five_hundreds % 2 == 1) hundreds = 6 - hundreds;
  // C1 C2 C4 of the hundreds 1 to 5, C1 the most significant.
  static constexpr unsigned kHundredsPattern[6] = {0, 0b001, 0b011, 0b010, 0b110, 0b100};
  const unsigned c = kHundredsPattern[hundreds];
  // D2 D4 A1 A2 A4 B1 B2 B4 carry the five-hundreds in Gray code, D2 first (D1 is 0).
  const unsigned g = gray(five_hundreds);
  static constexpr unsigned kFiveHundredsBits[8] = {kD2, kD4, kA1, kA2, kA4, kB1, kB2, kB4};
  unsigned code = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if ((g >> (7 - i)) & 1u) code |= kFiveHundredsBits[i];
  }
  if (c & 0b100) code |= kC1;
  if (c & 0b010) code |= kC2;
  if (c & 0b001) code |= kC4;
  return code;
}

unsigned altitude_code_12bit(unsigned code13) {
  // Without the M bit: the bits above it move down by one.
  const unsigned above_m = code13 & ~(2 * kM - 1) & 0x1FFFu;
  return (above_m >> 1) | (code13 & (kM - 1));
}

unsigned identity_code(unsigned squawk_octal) {
  const unsigned a = (squawk_octal >> 9) & 7u, b = (squawk_octal >> 6) & 7u;
  const unsigned c = (squawk_octal >> 3) & 7u, d = squawk_octal & 7u;
  unsigned code = 0;
  const auto put = [&code](unsigned digit, unsigned one, unsigned two, unsigned four) {
    if (digit & 1u) code |= one;
    if (digit & 2u) code |= two;
    if (digit & 4u) code |= four;
  };
  put(a, kA1, kA2, kA4);
  put(b, kB1, kB2, kB4);
  put(c, kC1, kC2, kC4);
  put(d, kD1, kD2, kD4);
  return code;
}

std::optional<unsigned> callsign_code(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 1);
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0' + 48);
  if (c == ' ') return 32u;
  return std::nullopt;
}

std::uint64_t callsign_field(const std::string& callsign) {
  std::uint64_t field = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = i < callsign.size() ? callsign[i] : ' ';
    field = (field << 6) | callsign_code(c).value_or(32u);
  }
  return field;
}

std::uint64_t identification_me(unsigned category, const std::string& callsign) {
  constexpr unsigned kTypeCode = 4;
  return bits(kTypeCode, 5, 1) | bits(category, 3, 6) | bits(callsign_field(callsign), 48, 9);
}

std::uint64_t airborne_position_me(unsigned altitude12, int cpr_format, std::uint32_t cpr_lat,
                                   std::uint32_t cpr_lon) {
  constexpr unsigned kTypeCode = 11;  // barometric altitude, containment under 0.5 NM
  return bits(kTypeCode, 5, 1) | bits(altitude12, 12, 9) |
         bits(static_cast<unsigned>(cpr_format), 1, 22) | bits(cpr_lat, 17, 23) |
         bits(cpr_lon, 17, 40);
}

unsigned surface_movement_code(double kt) {
  if (kt < 0.125) return 1;  // stopped
  if (kt < 1) return 2 + static_cast<unsigned>((kt - 0.125) / 0.125);
  if (kt < 2) return 9 + static_cast<unsigned>((kt - 1) / 0.25);
  if (kt < 15) return 13 + static_cast<unsigned>((kt - 2) / 0.5);
  if (kt < 70) return 39 + static_cast<unsigned>(kt - 15);
  if (kt < 100) return 94 + static_cast<unsigned>((kt - 70) / 2);
  if (kt < 175) return 109 + static_cast<unsigned>((kt - 100) / 5);
  return 124;
}

std::uint64_t surface_position_me(double ground_speed_kt, double track_deg, int cpr_format,
                                  std::uint32_t cpr_lat, std::uint32_t cpr_lon) {
  constexpr unsigned kTypeCode = 7;
  constexpr unsigned kTrackValid = 1;
  const unsigned track = static_cast<unsigned>(std::lround(track_deg * 128.0 / 360.0)) % 128u;
  return bits(kTypeCode, 5, 1) | bits(surface_movement_code(ground_speed_kt), 7, 6) |
         bits(kTrackValid, 1, 13) | bits(track, 7, 14) |
         bits(static_cast<unsigned>(cpr_format), 1, 22) | bits(cpr_lat, 17, 23) |
         bits(cpr_lon, 17, 40);
}

velocity_fields quantized_velocity(double ground_speed_kt, double track_deg,
                                   double vertical_rate_fpm) {
  constexpr int kMaxComponent = 1021;  // the 10-bit field holds |v| + 1 up to 1022
  constexpr int kMaxRateSteps = 510;   // the 9-bit field holds |rate| / 64 + 1 up to 511
  const double radians = track_deg * kPi / 180.0;
  velocity_fields v;
  v.east_kt = std::clamp(static_cast<int>(std::lround(ground_speed_kt * std::sin(radians))),
                         -kMaxComponent, kMaxComponent);
  v.north_kt = std::clamp(static_cast<int>(std::lround(ground_speed_kt * std::cos(radians))),
                          -kMaxComponent, kMaxComponent);
  const int steps = std::clamp(static_cast<int>(std::lround(vertical_rate_fpm / 64.0)),
                               -kMaxRateSteps, kMaxRateSteps);
  v.vertical_fpm = steps * 64;
  return v;
}

std::uint64_t velocity_me(const velocity_fields& v) {
  constexpr unsigned kTypeCode = 19;
  constexpr unsigned kSubtypeGroundSpeed = 1;
  constexpr unsigned kVelocityAccuracy = 1;  // NACv: under 10 m/s
  constexpr unsigned kBarometricRate = 1;    // vertical rate source bit: barometric
  const unsigned west = v.east_kt < 0 ? 1 : 0, south = v.north_kt < 0 ? 1 : 0;
  const unsigned down = v.vertical_fpm < 0 ? 1 : 0;
  return bits(kTypeCode, 5, 1) | bits(kSubtypeGroundSpeed, 3, 6) |
         bits(kVelocityAccuracy, 3, 11) | bits(west, 1, 14) |
         bits(static_cast<unsigned>(std::abs(v.east_kt) + 1), 10, 15) | bits(south, 1, 25) |
         bits(static_cast<unsigned>(std::abs(v.north_kt) + 1), 10, 26) |
         bits(kBarometricRate, 1, 36) | bits(down, 1, 37) |
         bits(static_cast<unsigned>(std::abs(v.vertical_fpm) / 64 + 1), 9, 38);
}
