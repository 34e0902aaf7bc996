#include "publish/detail_log.h"

#include <string_view>

#include "base/log.h"
#include "base/number_text.h"
#include "base/safe_text.h"
#include "modes/downlink_format.h"

namespace {

// Room for the longest message: fixed words and a few numbers (a distance in
// "%f" of an absurd value included).
constexpr std::size_t kMessageSize = 512;
// Digits after the point of "%f", "%1.5f" and "%1.1f".
constexpr int kPlainDigits = 6;
constexpr int kPositionDigits = 5;
constexpr int kVelocityDigits = 1;

// One level-4 (or level-5) message, written piece by piece without printf and
// logged whole; each piece gives what the printf conversion named beside it gives.
class detail_text {
 public:
  detail_text& text(std::string_view words) {
    const std::size_t room = static_cast<std::size_t>(end() - at_);
    at_ = put_text(at_, words.substr(0, words.size() < room ? words.size() : room));
    return *this;
  }
  detail_text& address(std::uint32_t value) { return number([&] { at_ = put_hex6(at_, value); }); }
  detail_text& hex(std::uint64_t value) { return number([&] { at_ = put_hex(at_, value); }); }
  detail_text& integer(int value) { return number([&] { at_ = put_int(at_, value); }); }
  detail_text& whole(unsigned value) { return number([&] { at_ = put_unsigned(at_, value); }); }
  detail_text& fixed(double value, int precision) {
    at_ = put_fixed(at_, end(), value, precision);
    return *this;
  }
  void log(log_level level = log_level::detail) {
    *at_ = '\0';
    log_write(level, text_);
  }

 private:
  template <typename Put>
  detail_text& number(Put put) {
    if (end() - at_ >= static_cast<std::ptrdiff_t>(kNumberTextRoom)) put();
    return *this;
  }
  char* end() { return text_ + kMessageSize - 1; }

  char text_[kMessageSize];
  char* at_ = text_;
};

// "ICAO:%06X TC:%u LONG: %llX sub: %d"
void log_unrecognised(const squitter_message& s) {
  detail_text()
      .text("ICAO:")
      .address(s.address)
      .text(" TC:")
      .whole(s.type_code)
      .text(" LONG: ")
      .hex(s.me)
      .text(" sub: ")
      .integer(static_cast<int>(s.subtype))
      .log();
}

// "Distance %f "
void log_distance(const position_result& fix) {
  detail_text().text("Distance ").fixed(static_cast<double>(fix.distance), kPlainDigits).text(" ").log();
}

// "icao %06X<kind> alt %d lat %1.5f lon %1.5f"
void log_position(std::uint32_t address, std::string_view kind, int altitude,
                  const position_result& fix) {
  detail_text()
      .text("icao ")
      .address(address)
      .text(kind)
      .text(" alt ")
      .integer(altitude)
      .text(" lat ")
      .fixed(static_cast<double>(fix.lat), kPositionDigits)
      .text(" lon ")
      .fixed(static_cast<double>(fix.lon), kPositionDigits)
      .log();
}

// "icao %06X gnd_spd %1.1f vert_spd %1.1f heading %1.1f<tail>"
void log_velocity(std::uint32_t address, const velocity& v, std::string_view tail) {
  detail_text()
      .text("icao ")
      .address(address)
      .text(" gnd_spd ")
      .fixed(v.speed, kVelocityDigits)
      .text(" vert_spd ")
      .fixed(v.vertical_rate, kVelocityDigits)
      .text(" heading ")
      .fixed(v.track, kVelocityDigits)
      .text(tail)
      .log();
}

// Formats up to this one are not named in the log.
constexpr downlink_format kLastUnnamedFormat = downlink_format::all_call;

struct detail_message {
  void operator()(const altitude_reply& r) const {
    // "ICAO: %06X ALT: %d DF: %d"
    detail_text()
        .text("ICAO: ")
        .address(r.address)
        .text(" ALT: ")
        .integer(r.altitude)
        .text(" DF: ")
        .integer(static_cast<int>(r.df))
        .log();
  }
  void operator()(const identity_reply& r) const {
    // "ICAO: %06X SQUAWK: %d DF: %d"
    detail_text()
        .text("ICAO: ")
        .address(r.address)
        .text(" SQUAWK: ")
        .integer(r.squawk)
        .text(" DF: ")
        .whole(df_number(downlink_format::identity_reply))
        .log();
  }
  void operator()(const all_call_reply&) const {}
  void operator()(const identification& m) const {
    // "icao %06X Callsign %s"
    detail_text()
        .text("icao ")
        .address(m.address)
        .text(" Callsign ")
        .text(printable_text(m.callsign.data()))
        .log();
  }
  void operator()(const airborne_position& p) const {
    switch (p.fix.status) {
      case POS_NO_PAIR:
        log_write(log_level::detail, "No second frame within reasonable timeframe");
        return;
      case POS_ZONE_MISMATCH:
        log_write(log_level::detail, "NL not same");
        return;
      case POS_TOO_FAR:
        log_distance(p.fix);
        return;
      case POS_OK:
        log_position(p.address, "", p.altitude, p.fix);
        return;
    }
  }
  void operator()(const surface_position& p) const {
    switch (p.fix.status) {
      case POS_NO_PAIR:
      case POS_ZONE_MISMATCH:
        log_unrecognised(p.message);
        return;
      case POS_TOO_FAR:
        log_distance(p.fix);
        return;
      case POS_OK:
        log_position(p.message.address, " Ground", 0, p.fix);
        return;
    }
  }
  void operator()(const velocity_report& r) const {
    const velocity& v = r.value;
    switch (r.kind) {
      case velocity_kind::subtype0:
        // "TYPE0 icao %06X gnd_spd %1.1f track %1.1f"
        detail_text()
            .text("TYPE0 icao ")
            .address(r.address)
            .text(" gnd_spd ")
            .fixed(v.speed, kVelocityDigits)
            .text(" track ")
            .fixed(v.track, kVelocityDigits)
            .log();
        return;
      case velocity_kind::ground_speed:
        log_velocity(r.address, v, "");
        return;
      case velocity_kind::airspeed:
        log_velocity(r.address, v, " NEW SubType");
        return;
    }
  }
  void operator()(const motionless_velocity&) const {}
  void operator()(const unrecognised_squitter& u) const { log_unrecognised(u.message); }
  void operator()(const other_format& f) const {
    if (format_of_df(f.df) > kLastUnnamedFormat) detail_text().text("DF: ").integer(static_cast<int>(f.df)).log();
  }
};

}  // namespace

void publish_detail_log(const decoded_frame& decoded) {
  if (!log_enabled(log_level::detail)) return;
  std::visit(detail_message{}, decoded);
}

void log_unknown_repaired_frame(const mode_s_frame& frame) {
  if (!log_enabled(log_level::debug)) return;
  // The frame as received (before repair), up to a stray NUL as printing it whole
  // would.
  char text[kMaxFrameText];
  const std::string_view line(text, write_received_text(frame, text));
  detail_text()
      .text("CRC correction successful but ICAO not known: ")
      .text(printable_text(line))
      .log(log_level::debug);
}
