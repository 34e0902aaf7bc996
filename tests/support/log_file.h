#pragma once
// Reading back the system log that a test (or the binary) wrote to a file.

#include <string>
#include <vector>

namespace support {

// One message of the log file. A message whose text holds line feeds spans several
// lines of the file; they are joined again here.
struct log_entry {
  int level = -1;
  std::string text;
};

// The messages of the system log file at `path`, without time stamps. Empty when
// the file cannot be read.
std::vector<log_entry> log_entries(const std::string& path);

// The same, each as the level number, a space and the text ("5 thread started").
std::vector<std::string> log_messages(const std::string& path);

}  // namespace support
