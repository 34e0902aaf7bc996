#include "web/aircraft_view.h"

#include <mutex>

#include "base/clock.h"
#include "modes/aircraft_table.h"
#include "web/message_rate.h"

namespace {

// Room for a busy sky before the copy under the lock has to grow.
constexpr std::size_t kExpectedAircraft = 512;

aircraft_view view_of(const aircraft_rec& rec) {
  aircraft_view view;
  view.icao = rec.icao;
  for (std::size_t i = 0; i < view.callsign.size(); ++i) view.callsign[i] = rec.callsign[i];
  view.callsign.back() = '\0';
  view.squawk = rec.squawk;
  view.lat = rec.lat;
  view.lon = rec.lon;
  view.altitude = rec.altitude;
  view.track = rec.track;
  view.speed = rec.speed;
  view.last_seen = rec.last_seen;
  view.position_time = rec.position_time;
  view.messages = rec.messages;
  return view;
}

// One octal digit from three bits of the identity field (weights 4, 2, 1).
unsigned octal_digit(std::int32_t identity, int bit4, int bit2, int bit1) {
  const auto bit = [identity](int position) { return (identity >> position) & 1; };
  return static_cast<unsigned>(bit(bit4) * 4 + bit(bit2) * 2 + bit(bit1));
}

}  // namespace

table_view copy_aircraft_table() {
  table_view view;
  view.aircraft.reserve(kExpectedAircraft);
  view.messages = frames_heard();
  aircraft_for_each([&view](const aircraft_rec& record) {
    // Taken with the table locked, so the time matches the records exactly.
    if (view.aircraft.empty()) view.now = clock_now();
    view.aircraft.push_back(view_of(record));
  });
  if (view.aircraft.empty()) view.now = clock_now();
  return view;
}

std::string squawk_digits(std::int32_t identity) {
  // Bits from the top of the 13-bit field: C1 A1 C2 A2 C4 A4 X B1 D1 B2 D2 B4 D4.
  const unsigned a = octal_digit(identity, 7, 9, 11);
  const unsigned b = octal_digit(identity, 1, 3, 5);
  const unsigned c = octal_digit(identity, 8, 10, 12);
  const unsigned d = octal_digit(identity, 0, 2, 4);
  std::string digits;
  for (const unsigned digit : {a, b, c, d}) digits += static_cast<char>('0' + digit);
  return digits;
}

double signed_longitude(float lon) {
  const double degrees = static_cast<double>(lon);
  return degrees > 180.0 ? degrees - 360.0 : degrees;
}
