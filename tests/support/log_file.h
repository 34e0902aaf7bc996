#pragma once
// Reading back the system log that a test (or the binary) wrote to a file.

#include <string>
#include <vector>

namespace support {

// The lines of the system log file at `path` without their time stamps: each is
// the level number, a space and the message ("5 thread started"). Empty when the
// file cannot be read.
std::vector<std::string> log_messages(const std::string& path);

}  // namespace support
