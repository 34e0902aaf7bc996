// Writes the generated golden recording to standard output: a few aircraft flying
// straight near the receiver for some minutes of receiver time, each sending the
// replies and squitters a receiver hears (identification, airborne positions,
// velocities, surface positions, altitude and identity replies, all-call and
// Comm-B replies), with some damaged frames and line noise between them. The
// output depends on nothing but this file, so the recording can be made again.
//
// Usage: golden_recording_generator > tests/golden/recordings/generated_traffic/input.avr

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/frame_lines.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCprBits = 17;
constexpr double kCprScale = 131072.0;  // 2^17
constexpr int kZones = 15;              // latitude zones per hemisphere quarter

// Frame bits, written from the top bit of the first byte on.
class bit_writer {
 public:
  explicit bit_writer(std::size_t bytes) : data_(bytes, 0) {}
  void put(std::uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      if ((value >> i) & 1u) data_[position_ / 8] |= static_cast<std::uint8_t>(0x80u >> (position_ % 8));
      ++position_;
    }
  }
  const std::vector<std::uint8_t>& data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t position_ = 0;
};

int longitude_zones(double lat) {
  if (lat == 0.0) return 59;
  if (std::fabs(lat) == 87.0) return 2;
  if (std::fabs(lat) > 87.0) return 1;
  const double a = 1.0 - std::cos(kPi / (2.0 * kZones));
  const double b = std::pow(std::cos(kPi / 180.0 * std::fabs(lat)), 2.0);
  return static_cast<int>(std::floor(2.0 * kPi / std::acos(1.0 - a / b)));
}

double positive_mod(double a, double b) { return a - b * std::floor(a / b); }

// CPR encoding of one position; `span` is 360 for airborne, 90 for surface positions.
void cpr_encode(double lat, double lon, int odd, double span, std::uint32_t& yz, std::uint32_t& xz) {
  const double dlat = span / (4.0 * kZones - odd);
  const double y = std::floor(kCprScale * positive_mod(lat, dlat) / dlat + 0.5);
  const double rlat = dlat * (y / kCprScale + std::floor(lat / dlat));
  const int zones = std::max(longitude_zones(rlat) - odd, 1);
  const double dlon = span / zones;
  const double x = std::floor(kCprScale * positive_mod(lon, dlon) / dlon + 0.5);
  yz = static_cast<std::uint32_t>(y) & ((1u << kCprBits) - 1);
  xz = static_cast<std::uint32_t>(x) & ((1u << kCprBits) - 1);
}

// The 12-bit altitude field with the Q bit set (25 ft steps above -1000 ft).
std::uint32_t altitude12(int feet) {
  const std::uint32_t n = static_cast<std::uint32_t>((feet + 1000) / 25);
  return ((n >> 4) << 5) | 0x10u | (n & 0xFu);
}

// The 13-bit altitude code of replies: M bit 0, Q bit 1.
std::uint32_t altitude13(int feet) {
  const std::uint32_t n = static_cast<std::uint32_t>((feet + 1000) / 25);
  return ((n >> 5) << 7) | (((n >> 4) & 1u) << 5) | 0x10u | (n & 0xFu);
}

// The 13-bit identity code of a squawk given as four octal digits.
std::uint32_t identity13(int squawk) {
  const unsigned a = (squawk / 1000) % 10, b = (squawk / 100) % 10, c = (squawk / 10) % 10,
                 d = squawk % 10;
  auto bit = [](unsigned digit, unsigned weight) { return (digit & weight) != 0 ? 1u : 0u; };
  const unsigned order[13][2] = {{c, 1}, {a, 1}, {c, 2}, {a, 2}, {c, 4}, {a, 4}, {0, 0},
                                 {b, 1}, {d, 1}, {b, 2}, {d, 2}, {b, 4}, {d, 4}};
  std::uint32_t code = 0;
  for (const auto& [digit, weight] : order) code = (code << 1) | (weight ? bit(digit, weight) : 0u);
  return code;
}

std::uint32_t callsign_char(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A' + 1);
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 48);
  return 32;
}

struct aircraft {
  std::uint32_t icao;
  const char* callsign;
  int squawk;
  double lat, lon;          // degrees
  double north, east;       // degrees per step
  int altitude;             // feet
  int climb;                // feet per step
  bool on_ground;
};

std::string squitter(std::uint32_t icao, const bit_writer& me) {
  bit_writer frame(11);
  frame.put(17, 5);
  frame.put(5, 3);
  frame.put(icao, 24);
  for (std::uint8_t byte : me.data()) frame.put(byte, 8);
  return avr_line(frame.data(), 0);
}

std::string identification(const aircraft& a) {
  bit_writer me(7);
  me.put(4, 5);
  me.put(0, 3);
  for (int i = 0; i < 8; ++i) me.put(callsign_char(a.callsign[i]), 6);
  return squitter(a.icao, me);
}

std::string airborne_position(const aircraft& a, int odd) {
  std::uint32_t yz = 0, xz = 0;
  cpr_encode(a.lat, a.lon, odd, 360.0, yz, xz);
  bit_writer me(7);
  me.put(11, 5);
  me.put(0, 3);
  me.put(altitude12(a.altitude), 12);
  me.put(0, 1);
  me.put(static_cast<std::uint32_t>(odd), 1);
  me.put(yz, 17);
  me.put(xz, 17);
  return squitter(a.icao, me);
}

std::string surface_position(const aircraft& a, int odd) {
  std::uint32_t yz = 0, xz = 0;
  cpr_encode(a.lat, a.lon, odd, 90.0, yz, xz);
  bit_writer me(7);
  me.put(7, 5);
  me.put(10, 7);  // movement: a slow taxi
  me.put(1, 1);
  me.put(45, 7);  // track
  me.put(0, 1);
  me.put(static_cast<std::uint32_t>(odd), 1);
  me.put(yz, 17);
  me.put(xz, 17);
  return squitter(a.icao, me);
}

std::string velocity(const aircraft& a, int step) {
  const int east_knots = 200 + (step % 7) * 10, north_knots = 150 - (step % 5) * 20;
  bit_writer me(7);
  me.put(19, 5);
  me.put(1, 3);  // ground speed, subsonic
  me.put(0, 2);
  me.put(0, 3);
  me.put(east_knots < 0 ? 1u : 0u, 1);
  me.put(static_cast<std::uint32_t>(std::abs(east_knots) + 1), 10);
  me.put(north_knots < 0 ? 1u : 0u, 1);
  me.put(static_cast<std::uint32_t>(std::abs(north_knots) + 1), 10);
  me.put(0, 1);
  me.put(a.climb < 0 ? 1u : 0u, 1);
  me.put(static_cast<std::uint32_t>(std::abs(a.climb) / 64 + 1), 9);
  me.put(0, 2);
  me.put(0, 8);
  return squitter(a.icao, me);
}

std::string short_reply(unsigned df, std::uint32_t field13, std::uint32_t icao) {
  bit_writer frame(4);
  frame.put(df, 5);
  frame.put(0, 3);   // flight status: airborne, no alert
  frame.put(0, 5);   // downlink request
  frame.put(0, 6);   // utility message
  frame.put(field13, 13);
  return avr_line(frame.data(), icao);
}

std::string all_call(std::uint32_t icao) {
  bit_writer frame(4);
  frame.put(11, 5);
  frame.put(5, 3);
  frame.put(icao, 24);
  return avr_line(frame.data(), 0);
}

std::string comm_b(unsigned df, std::uint32_t field13, std::uint32_t icao, std::uint32_t seed) {
  bit_writer frame(11);
  frame.put(df, 5);
  frame.put(0, 3);
  frame.put(0, 5);
  frame.put(0, 6);
  frame.put(field13, 13);
  frame.put(0x20, 8);  // a Comm-B identification register
  for (int i = 0; i < 6; ++i) frame.put((seed * 37u + static_cast<unsigned>(i) * 11u) & 0xFFu, 8);
  return avr_line(frame.data(), icao);
}

class recording {
 public:
  void line(const std::string& star_line, bool with_time = true) {
    ticks_ += 12'000 * 7;  // 7 ms of a 12 MHz counter between frames
    char stamp[13];
    std::snprintf(stamp, sizeof stamp, "%012llX", static_cast<unsigned long long>(ticks_));
    text_ += (with_time ? stamped(star_line, stamp) : star_line) + ";\n";
  }
  void raw(const std::string& bytes) { text_ += bytes; }
  const std::string& text() const { return text_; }

 private:
  std::uint64_t ticks_ = 0x1000000;
  std::string text_;
};

}  // namespace

int main() {
  std::vector<aircraft> fleet = {
      {0x484A1B, "KLM89L  ", 1043, 52.10, 4.20, 0.004, 0.006, 36000, 0, false},
      {0x3C6DD2, "DLH4AB  ", 2217, 52.80, 5.10, -0.005, -0.003, 24000, -64, false},
      {0x40774F, "BAW123  ", 7000, 51.90, 3.60, 0.002, 0.009, 11000, 128, false},
      {0x4CA7E9, "EIN63K  ", 4321, 52.45, 4.95, -0.001, 0.007, 39000, 0, false},
      {0x4841A8, "TRA5421 ", 1200, 52.3080, 4.7640, 0.0001, 0.0002, 0, 0, true},
  };
  constexpr int kSteps = 60;
  recording out;
  for (int step = 0; step < kSteps; ++step) {
    for (aircraft& a : fleet) {
      if (a.on_ground) {
        out.line(surface_position(a, step % 2));
      } else {
        out.line(airborne_position(a, step % 2));
        out.line(short_reply(4, altitude13(a.altitude), a.icao));
        if (step % 3 == 0) out.line(velocity(a, step));
      }
      if (step % 10 == 0) out.line(identification(a));
      if (step % 8 == 1) out.line(short_reply(5, identity13(a.squawk), a.icao), false);
      if (step % 6 == 2) out.line(all_call(a.icao));
      if (step % 12 == 5) out.line(comm_b(20, altitude13(a.altitude), a.icao, static_cast<std::uint32_t>(step)));
      if (step % 12 == 11) out.line(comm_b(21, identity13(a.squawk), a.icao, static_cast<std::uint32_t>(step)));
      a.lat += a.north;
      a.lon += a.east;
      a.altitude += a.climb;
    }
    // What a real line also carries now and then: damaged frames, lower case,
    // line ends, an interrupted line, noise and an unknown line.
    const aircraft& first = fleet[static_cast<std::size_t>(step) % fleet.size()];
    if (step % 5 == 0) out.line(flip_bits(identification(first), {40}));
    if (step % 7 == 3) out.line(flip_bits(airborne_position(first, 1), {33, 70}));
    if (step % 11 == 4) out.line(flip_bits(airborne_position(first, 0), {5, 50, 90}));
    if (step % 9 == 6) out.line(flip_bits(short_reply(4, altitude13(first.altitude), first.icao), {20}));
    if (step % 13 == 7) out.line(lower_case(all_call(first.icao)));
    if (step % 17 == 8) out.raw("\r\n*8D48*");
    if (step % 19 == 9) out.raw("~~~ line noise ~~~\n");
    if (step % 23 == 10) out.raw("*ABCDEF;\n");
  }
  std::fputs(out.text().c_str(), stdout);
  return 0;
}
