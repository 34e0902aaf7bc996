#include "publish/sbs_lines.h"

#include <cstddef>
#include <string_view>

#include "base/byte_queue.h"
#include "base/number_text.h"

namespace {

// Room for the longest line: fixed fields, two time texts, a callsign and two
// numbers of at most a few dozen characters each; far more than needed.
constexpr std::size_t kSbsLineBufferSize = 1024;

// The fields before the address, and between it and the time texts.
constexpr std::string_view kLeadOf1 = "MSG,1,111,11111,";
constexpr std::string_view kLeadOf3 = "MSG,3,111,11111,";
constexpr std::string_view kLeadOf4 = "MSG,4,111,11111,";
constexpr std::string_view kAfterAddress = ",111111,";
constexpr std::string_view kTail = ",0,0,0,0\n";

// One line, written field by field without printf and queued as a whole. Its
// text is what the formats "MSG,...,%06X,111111,%s,%s,...\n" with "%1.5f",
// "%1.1f" and "%d" in their places give.
class sbs_line_text {
 public:
  // "MSG,<row>,111,11111,<address>,111111,<time>,<time>"
  sbs_line_text(std::string_view lead, std::uint32_t address, const char* time_text) {
    put(lead);
    at_ = put_hex6(at_, address);
    put(kAfterAddress);
    const std::string_view time(time_text);
    put(time);
    put(",");
    put(time);
  }
  sbs_line_text& put(std::string_view text) {
    const std::size_t room = static_cast<std::size_t>(end() - at_);
    const std::size_t kept = text.size() < room ? text.size() : room;
    at_ = put_text(at_, text.substr(0, kept));
    return *this;
  }
  sbs_line_text& integer(int value) {
    if (end() - at_ >= static_cast<std::ptrdiff_t>(kNumberTextRoom)) at_ = put_int(at_, value);
    return *this;
  }
  sbs_line_text& fixed(double value, int precision) {
    at_ = put_fixed(at_, end(), value, precision);
    return *this;
  }
  void queue(byte_queue& out) {
    put(kTail);
    byte_queue_append(out, text_, static_cast<std::uint32_t>(at_ - text_));
  }

 private:
  // One byte stays free, as the terminator of the printf text did.
  char* end() { return text_ + kSbsLineBufferSize - 1; }

  char text_[kSbsLineBufferSize];
  char* at_ = text_;
};

// Digits after the point of positions ("%1.5f") and of speed and track ("%1.1f").
constexpr int kPositionDigits = 5;
constexpr int kVelocityDigits = 1;

}  // namespace

void sbs_append_all_call(byte_queue& out, std::uint32_t address, const char* time_text) {
  sbs_line_text(kLeadOf3, address, time_text).put(",,,,,,,,").queue(out);
}

void sbs_append_identification(byte_queue& out, std::uint32_t address, const char* time_text,
                               const char* callsign) {
  sbs_line_text(kLeadOf1, address, time_text).put(",").put(callsign).put(",,,,,,,").queue(out);
}

void sbs_append_position(byte_queue& out, std::uint32_t address, const char* time_text,
                         const char* altitude_text, float lat, float lon) {
  sbs_line_text(kLeadOf3, address, time_text)
      .put(",,")
      .put(altitude_text)
      .put(",,,")
      .fixed(static_cast<double>(lat), kPositionDigits)
      .put(",")
      .fixed(static_cast<double>(lon), kPositionDigits)
      .put(",,")
      .queue(out);
}

void sbs_append_velocity(byte_queue& out, std::uint32_t address, const char* time_text,
                         double speed, double track, int vertical_rate) {
  sbs_line_text(kLeadOf4, address, time_text)
      .put(",,,")
      .fixed(speed, kVelocityDigits)
      .put(",")
      .fixed(track, kVelocityDigits)
      .put(",,,")
      .integer(vertical_rate)
      .put(",")
      .queue(out);
}

void sbs_append_altitude(byte_queue& out, std::uint32_t address, const char* time_text,
                         int altitude) {
  sbs_line_text(kLeadOf3, address, time_text).put(",,").integer(altitude).put(",,,,,,").queue(out);
}
