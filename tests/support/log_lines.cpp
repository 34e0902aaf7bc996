/*
 * Strips the fixed-width time stamp from log lines. Each character is compared against a pattern
 * in which 'd' accepts any decimal digit and every other character must match exactly.
 */
#include "support/log_lines.h"

#include <sstream>

namespace support {

namespace {
// 'd' stands for any decimal digit.
constexpr std::string_view kStampPattern = "dddd.dd.dd dd:dd:dd ";
}  // namespace

std::optional<std::string> without_time_stamp(std::string_view line) {
  // The pattern is 20 characters long, so any shorter line cannot hold a stamp.
  if (line.size() < kStampPattern.size()) return std::nullopt;
  for (std::size_t i = 0; i < kStampPattern.size(); ++i) {
    const char c = line[i];
    const bool fits = kStampPattern[i] == 'd' ? (c >= '0' && c <= '9') : c == kStampPattern[i];
    if (!fits) return std::nullopt;
  }
  // The pattern ends in a blank, so the result starts at the message itself. A line that is
  // exactly the stamp yields an empty string, which is still a value rather than none.
  return std::string(line.substr(kStampPattern.size()));
}

std::vector<std::string> log_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(without_time_stamp(line).value_or("?" + line));
  }
  return lines;
}

}  // namespace support
