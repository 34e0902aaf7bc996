#include "support/log_file.h"

#include <sstream>

#include "support/temp_dir.h"

namespace support {

namespace {
// "YYYY.MM.DD HH:MM:SS " comes before the level of every file line.
constexpr std::size_t kTimeStampLength = 20;
}  // namespace

std::vector<std::string> log_messages(const std::string& path) {
  std::vector<std::string> messages;
  std::istringstream lines(read_whole_file(path));
  std::string line;
  while (std::getline(lines, line)) {
    messages.push_back(line.size() > kTimeStampLength ? line.substr(kTimeStampLength) : line);
  }
  return messages;
}

}  // namespace support
