#include "publish/sbs_lines.h"

#include <cstdarg>
#include <cstdio>

#include "base/byte_queue.h"

namespace {

// Room for the longest line (well under 200 characters) with plenty to spare.
constexpr int kSbsLineBufferSize = 1024;

constexpr char kAllCallFormat[] = "MSG,3,111,11111,%06X,111111,%s,%s,,,,,,,,,0,0,0,0\n";
constexpr char kIdentificationFormat[] =
    "MSG,1,111,11111,%06X,111111,%s,%s,%s,,,,,,,,0,0,0,0\n";
constexpr char kPositionFormat[] =
    "MSG,3,111,11111,%06X,111111,%s,%s,,%s,,,%1.5f,%1.5f,,,0,0,0,0\n";
// Field 17 (vertical rate) is an integer: clients parse it as one.
constexpr char kVelocityFormat[] =
    "MSG,4,111,11111,%06X,111111,%s,%s,,,%1.1f,%1.1f,,,%d,,0,0,0,0\n";
constexpr char kAltitudeFormat[] = "MSG,3,111,11111,%06X,111111,%s,%s,,%d,,,,,,,0,0,0,0\n";

// Only the decoding thread writes lines; start-up and tests switch this before
// it runs.
bool lines_wanted = true;

__attribute__((format(printf, 1, 2))) void append_line(const char* format, ...) {
  if (!lines_wanted) return;
  char line[kSbsLineBufferSize];
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length <= 0) return;
  const int kept = length < kSbsLineBufferSize ? length : kSbsLineBufferSize - 1;
  byte_queue_append(sbs_queue(), line, static_cast<std::uint32_t>(kept));
}

}  // namespace

void sbs_lines_enable(bool on) { lines_wanted = on; }
bool sbs_lines_enabled() { return lines_wanted; }
void sbs_lines_reset() { lines_wanted = true; }

void sbs_append_all_call(std::uint32_t address, const char* time_text) {
  append_line(kAllCallFormat, address, time_text, time_text);
}

void sbs_append_identification(std::uint32_t address, const char* time_text,
                               const char* callsign) {
  append_line(kIdentificationFormat, address, time_text, time_text, callsign);
}

void sbs_append_position(std::uint32_t address, const char* time_text, const char* altitude_text,
                         float lat, float lon) {
  append_line(kPositionFormat, address, time_text, time_text, altitude_text,
              static_cast<double>(lat), static_cast<double>(lon));
}

void sbs_append_velocity(std::uint32_t address, const char* time_text, double speed, double track,
                         int vertical_rate) {
  append_line(kVelocityFormat, address, time_text, time_text, speed, track, vertical_rate);
}

void sbs_append_altitude(std::uint32_t address, const char* time_text, int altitude) {
  append_line(kAltitudeFormat, address, time_text, time_text, altitude);
}
