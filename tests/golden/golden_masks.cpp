#include "golden/golden_masks.h"

#include <cstddef>
#include <string_view>

namespace golden {

namespace {

// 'd' stands for a decimal digit in a pattern; each mask has the pattern's length.
constexpr std::string_view kSbsDatePattern = "dddd/dd/dd";
constexpr std::string_view kSbsDateMask = "YYYY/MM/DD";
constexpr std::string_view kSbsTimePattern = "dd:dd:dd";
constexpr std::string_view kSbsTimeMask = "hh:mm:ss";
constexpr std::string_view kLogStampPattern = "dddd.dd.dd dd:dd:dd ";
constexpr std::string_view kLogStampMask = "YYYY.MM.DD hh:mm:ss ";

// SBS-1 fields 7 and 9 hold dates, 8 and 10 times (counted from 1).
constexpr std::size_t kFirstDateField = 6;
constexpr std::size_t kLastTimeField = 9;

bool matches_at(std::string_view text, std::size_t at, std::string_view pattern) {
  if (text.size() < at + pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[at + i];
    const bool fits = pattern[i] == 'd' ? (c >= '0' && c <= '9') : c == pattern[i];
    if (!fits) return false;
  }
  return true;
}

// Replaces the text at `at` by `mask` when it has the pattern's shape.
void mask_at(std::string& text, std::size_t at, std::string_view pattern, std::string_view mask) {
  if (matches_at(text, at, pattern)) text.replace(at, mask.size(), mask);
}

void mask_sbs_line(std::string& line) {
  if (!line.starts_with("MSG,")) return;
  std::size_t field = 0;
  std::size_t start = 0;
  while (field <= kLastTimeField && start <= line.size()) {
    if (field >= kFirstDateField) {
      const bool date = (field - kFirstDateField) % 2 == 0;
      mask_at(line, start, date ? kSbsDatePattern : kSbsTimePattern,
              date ? kSbsDateMask : kSbsTimeMask);
    }
    const std::size_t comma = line.find(',', start);
    if (comma == std::string::npos) break;
    start = comma + 1;
    ++field;
  }
}

// Applies `mask_line` to every line of `text`, keeping the line ends.
template <typename Mask>
std::string each_line(const std::string& text, Mask mask_line) {
  std::string result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    mask_line(line);
    result += line;
    start = end;
  }
  return result;
}

}  // namespace

std::string mask_sbs_times(const std::string& sbs) { return each_line(sbs, mask_sbs_line); }

std::string mask_log_times(const std::string& log) {
  return each_line(log, [](std::string& line) { mask_at(line, 0, kLogStampPattern, kLogStampMask); });
}

}  // namespace golden
