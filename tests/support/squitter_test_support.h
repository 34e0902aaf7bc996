#pragma once
// Helpers for the extended squitter and position tests: frames built field by
// field, the SBS-1 queue as text, the level-4 log captured from the console, a
// fixed clock and time zone, and a CPR encoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "base/byte_queue.h"
#include "base/clock.h"
#include "base/log.h"
#include "modes/frame.h"
#include "modes/parity.h"
#include "publish/publish.h"
#include "tracking/aircraft_tracker.h"

namespace squitter_test {

// 2026-12-06 08:08:11 UTC.
inline constexpr std::time_t kSomeSecond = 1796544491;
inline constexpr char kSomeSecondText[] = "2026/12/06,08:08:11.000";

// An ME field assembled from ranges of ME bits (1 = most significant).
class me_builder {
 public:
  me_builder& bits(unsigned first, unsigned last, std::uint64_t value) {
    const unsigned width = last - first + 1;
    const unsigned shift = 56 - last;
    const std::uint64_t mask = ((std::uint64_t{1} << width) - 1) << shift;
    me_ = (me_ & ~mask) | ((value << shift) & mask);
    return *this;
  }
  me_builder& type(unsigned type_code, unsigned subtype = 0) {
    return bits(1, 5, type_code).bits(6, 8, subtype);
  }
  std::uint64_t value() const { return me_; }

 private:
  std::uint64_t me_ = 0;
};

// A long frame value with this DF, address and ME field.
inline mode_s_frame load_frame(unsigned df, std::uint32_t address, std::uint64_t me) {
  mode_s_frame frame;
  frame.length = kLongFrameBytes;
  frame.bytes[0] = static_cast<std::uint8_t>(df << 3);
  frame.bytes[1] = static_cast<std::uint8_t>(address >> 16);
  frame.bytes[2] = static_cast<std::uint8_t>(address >> 8);
  frame.bytes[3] = static_cast<std::uint8_t>(address);
  for (int i = 0; i < 7; ++i) frame.bytes[4 + i] = static_cast<std::uint8_t>(me >> (8 * (6 - i)));
  frame.address = address;
  return frame;
}

// A short reply whose parity field carries `address` (as the check leaves it).
inline mode_s_frame overlaid_reply(unsigned df, std::uint32_t field13, std::uint32_t address) {
  mode_s_frame frame;
  frame.length = kShortFrameBytes;
  frame.bytes[0] = static_cast<std::uint8_t>(df << 3);
  frame.bytes[2] = static_cast<std::uint8_t>(field13 >> 8);
  frame.bytes[3] = static_cast<std::uint8_t>(field13);
  frame.address = address;
  return frame;
}

// The frame value of a frame given in hexadecimal (14 or 28 digits).
inline mode_s_frame load_hex(std::string_view hex) {
  mode_s_frame frame;
  frame.length = hex.size() / 2;
  for (std::size_t i = 0; i + 1 < hex.size() && i / 2 < frame.bytes.size(); i += 2) {
    frame.bytes[i / 2] =
        static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  frame.address = frame_address(frame.bytes.data());
  return frame;
}

// Level-4 log lines go to standard output while no log file is open; this
// captures them for the lifetime of the object.
class detail_log {
 public:
  detail_log() {
    log_set_level(log_level::detail);
    testing::internal::CaptureStdout();
  }
  ~detail_log() {
    if (!taken_) testing::internal::GetCapturedStdout();
  }
  detail_log(const detail_log&) = delete;
  detail_log& operator=(const detail_log&) = delete;
  // Everything logged so far; ends the capture.
  std::string text() {
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

inline void use_time_zone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// A fresh tracker (empty table, no home) and output queues, made anew for every
// test; a fresh log, the clock pinned, UTC.
class decoder_test : public testing::Test {
 protected:
  void SetUp() override {
    log_reset();
    use_time_zone("UTC0");
    clock_pin(kSomeSecond);
  }
  void TearDown() override {
    log_reset();
    clock_release();
  }
  // Everything in the SBS-1 queue, which is emptied.
  std::string take_sbs_lines() {
    byte_queue& queue = outputs.sbs;
    std::string text(queue.data() == nullptr ? "" : queue.data(), queue.length);
    byte_queue_clear(queue);
    return text;
  }
  aircraft_tracker tracker;
  publish_outputs outputs;
};

// Longitude zone count from the CPR definition (NZ = 15), for latitudes below 87.
inline int nl_formula(double lat) {
  const double pi = 3.141592653589793;
  const double a = 1 - std::cos(pi / (2 * 15));
  const double c = std::cos(pi / 180 * lat);
  return static_cast<int>(std::floor(2 * pi / std::acos(1 - a / (c * c))));
}

struct cpr_raw {
  std::uint32_t lat;
  std::uint32_t lon;
};

// CPR encoding of a position (degrees) in one format: the airborne grid spans 360
// degrees, the surface grid 90.
inline cpr_raw cpr_encode(double lat, double lon, int parity, bool surface) {
  const double band = surface ? 90.0 : 360.0;
  const double scale = 131072.0;
  auto mod = [](double a, double b) { return a - b * std::floor(a / b); };
  const double dlat = band / (60 - parity);
  const double yz = std::floor(scale * mod(lat, dlat) / dlat + 0.5);
  const double rlat = dlat * (yz / scale + std::floor(lat / dlat));
  const int nl = std::fabs(rlat) >= 87.0 ? 1 : nl_formula(rlat);
  const double dlon = band / std::max(nl - parity, 1);
  const double xz = std::floor(scale * mod(lon, dlon) / dlon + 0.5);
  return {static_cast<std::uint32_t>(yz) & 0x1FFFF, static_cast<std::uint32_t>(xz) & 0x1FFFF};
}

}  // namespace squitter_test
