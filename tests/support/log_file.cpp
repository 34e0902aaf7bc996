/*
 * Rebuilds the messages of a system log file. The whole file is read and split into lines, and
 * each line is classified by entry_of. A line with a time stamp, a level digit and a blank opens a
 * new entry. Any other line is appended to the entry before it. log_messages then formats each
 * entry as its level, a space and its text.
 */
#include "support/log_file.h"

#include <cctype>
#include <optional>
#include <sstream>
#include <utility>

#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace support {

namespace {

// After the time stamp, a file line carries the level digit and a blank.
std::optional<log_entry> entry_of(const std::string& line) {
  // The stamp check comes first, so a continuation line that merely starts with a digit and a
  // blank does not open a new entry.
  const std::optional<std::string> rest = without_time_stamp(line);
  if (!rest || rest->size() < 2) return std::nullopt;
  if (!std::isdigit(static_cast<unsigned char>((*rest)[0])) || (*rest)[1] != ' ') {
    return std::nullopt;
  }
  // Only one digit is read, so the level ranges from 0 to 9. Example: the rest "5 thread started"
  // gives level 5 and text "thread started".
  return log_entry{(*rest)[0] - '0', rest->substr(2)};
}

}  // namespace

std::vector<log_entry> log_entries(const std::string& path) {
  std::vector<log_entry> entries;
  std::istringstream lines(read_whole_file(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (std::optional<log_entry> entry = entry_of(line)) {
      entries.push_back(std::move(*entry));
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
