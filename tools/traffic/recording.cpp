/*
 * Builds a reproducible receiver recording from one seeded random source. The fleet is made first,
 * then each flight's frames are scheduled, merged and sorted by time. Each frame may then be
 * damaged, is given a time stamp on the receiver clock, and may be preceded by a line of noise. It
 * is written as an AVR line, and its truth line is written alongside. Every step draws from the
 * same source, so changing the order of calls changes the whole recording for a given seed.
 */
#include "recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "damage.h"
#include "fleet.h"
#include "frame_schedule.h"
#include "line_noise.h"
#include "random_source.h"

namespace {

constexpr double kClockHz = 12e6;  // the receiver's time stamp counter
// Two frames cannot overlap: a long frame with its preamble lasts 128 us.
constexpr std::uint64_t kMinStampGap = 1536;
// Base stamps fall in [2^40, 2^41), which stays within the 12 hex digits written per stamp.
constexpr std::uint64_t kStampBase = 1ULL << 40;  // the receiver has been up a while
constexpr std::uint64_t kStampSpread = 1ULL << 40;
// Shares of frames damaged by 1 to 3 bits, and more heavily; lines preceded by noise.
constexpr double kDamagedShare = 0.04;
constexpr double kHeavyDamageShare = 0.004;
constexpr double kNoiseShare = 0.01;

// Output longer than 511 characters is cut short by snprintf.
std::string format(const char* pattern, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

std::string flight_line(const flight_plan& plan) {
  return format("flight icao=%06X callsign=%s squawk=%04o kind=%s start=%.1f\n", plan.icao,
                plan.callsign.c_str(), plan.squawk, flight_kind_name(plan.kind), plan.start_s);
}

std::string damage_words(const damage_record& damage) {
  std::string bits;
  for (unsigned bit : damage.bits) {
    if (!bits.empty()) bits.push_back(',');
    bits += std::to_string(bit);
  }
  return format(" damaged=%zu bits=%s original=%s expect=%s", damage.bits.size(), bits.c_str(),
                damage.original_hex.c_str(), damage_outcome_name(damage.expected));
}

std::vector<emitted_frame> all_frames(const std::vector<flight_plan>& fleet, random_source& random) {
  std::vector<emitted_frame> frames;
  for (const flight_plan& plan : fleet) {
    std::vector<emitted_frame> own = schedule_frames(plan, random);
    frames.insert(frames.end(), own.begin(), own.end());
  }
  // A stable sort keeps frames with equal times in fleet order, so the output does not depend on
  // the sort implementation.
  std::stable_sort(frames.begin(), frames.end(),
                   [](const emitted_frame& a, const emitted_frame& b) { return a.time_s < b.time_s; });
  return frames;
}

}  // namespace

recording make_recording(const recording_settings& settings) {
  random_source random(settings.seed);
  fleet_settings fleet_setup;
  fleet_setup.home = settings.home;
  fleet_setup.duration_s = settings.minutes * 60.0;
  fleet_setup.flights = settings.flights;
  const std::vector<flight_plan> fleet = make_fleet(fleet_setup, random);

  recording out;
  out.truth = format("home lat=%.6f lon=%.6f seed=%llu minutes=%g flights=%u\n", settings.home.lat,
                     settings.home.lon, static_cast<unsigned long long>(settings.seed), settings.minutes,
                     settings.flights);
  for (const flight_plan& plan : fleet) out.truth += flight_line(plan);

  const damage_model damages;
  // This draw comes before frame scheduling; moving it changes every later draw.
  const std::uint64_t base = kStampBase + random.below(kStampSpread);
  std::uint64_t last_stamp = 0;
  for (emitted_frame& frame : all_frames(fleet, random)) {
    const double roll = random.unit();
    std::optional<damage_record> damage;
    // Rolls below 0.04 get light damage, and rolls in [0.04, 0.044) get heavy damage; for example,
    // a roll of 0.041 gives heavy damage.
    if (roll < kDamagedShare + kHeavyDamageShare) {
      damage = damages.damage(frame, roll >= kDamagedShare, random);
    }
    const auto ticks = static_cast<std::uint64_t>(std::llround(frame.time_s * kClockHz));
    // At 1.5 s the frame gets base + 18,000,000 ticks, unless that is less than 1536 ticks after
    // the previous stamp, in which case it is pushed forward to exactly that gap.
    const std::uint64_t stamp = std::max(base + ticks, last_stamp + kMinStampGap);
    last_stamp = stamp;
    if (random.chance(kNoiseShare)) out.avr += line_noise(random);
    const std::string hex = frame.frame.hex();
    out.avr += format("@%012llX%s;\n", static_cast<unsigned long long>(stamp), hex.c_str());
    out.truth += format("frame stamp=%012llX sent=%s icao=%06X %s", static_cast<unsigned long long>(stamp),
                        hex.c_str(), frame.icao, frame.truth.c_str());
    if (damage) out.truth += damage_words(*damage);
    out.truth += "\n";
  }
  return out;
}
