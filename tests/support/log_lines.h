#pragma once
// Reading the system log and the frame log back: their lines without the
// "yyyy.mm.dd hh:mm:ss " time stamp, which tests cannot predict.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The text after a well-formed time stamp, or none when the line has none.
std::optional<std::string> without_time_stamp(std::string_view line);

// Every line of a log file without its time stamp. A line lacking a well-formed
// stamp is kept whole with "?" in front, so that it shows up in a comparison.
std::vector<std::string> log_lines(const std::string& text);

}  // namespace support
