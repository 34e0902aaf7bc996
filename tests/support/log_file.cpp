#include "support/log_file.h"

#include <cctype>
#include <sstream>

#include "support/temp_dir.h"

namespace support {

namespace {

// Every message starts a file line with "YYYY.MM.DD HH:MM:SS L ".
constexpr const char* kTimeStampShape = "dddd.dd.dd dd:dd:dd ";
constexpr std::size_t kTimeStampLength = 20;

bool starts_with_time_stamp(const std::string& line) {
  if (line.size() < kTimeStampLength + 2) return false;
  for (std::size_t i = 0; i < kTimeStampLength; ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (kTimeStampShape[i] == 'd' ? !digit : line[i] != kTimeStampShape[i]) return false;
  }
  return std::isdigit(static_cast<unsigned char>(line[kTimeStampLength])) != 0 &&
         line[kTimeStampLength + 1] == ' ';
}

}  // namespace

std::vector<log_entry> log_entries(const std::string& path) {
  std::vector<log_entry> entries;
  std::istringstream lines(read_whole_file(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (starts_with_time_stamp(line)) {
      entries.push_back({line[kTimeStampLength] - '0', line.substr(kTimeStampLength + 2)});
    } else if (!entries.empty()) {
      entries.back().text += "\n" + line;
    }
  }
  return entries;
}

std::vector<std::string> log_messages(const std::string& path) {
  std::vector<std::string> messages;
  for (const log_entry& entry : log_entries(path)) {
    messages.push_back(std::to_string(entry.level) + " " + entry.text);
  }
  return messages;
}

}  // namespace support
