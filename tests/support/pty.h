#pragma once
// A pseudo-terminal pair standing in for the receiver's serial line: the test
// writes receiver bytes into the master, the binary opens the slave path.

#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>

namespace support {

class pseudo_terminal {
 public:
  // Opens the pair and puts the line in raw mode (no echo, no line editing). The
  // slave side stays open here too, so the line keeps its settings and does not
  // hang up while the binary has it closed.
  pseudo_terminal();
  ~pseudo_terminal();
  pseudo_terminal(const pseudo_terminal&) = delete;
  pseudo_terminal& operator=(const pseudo_terminal&) = delete;

  int master_fd() const { return master_fd_; }
  // Device path to give the binary, e.g. /dev/pts/3.
  const std::string& slave_path() const { return slave_path_; }

  // Writes all of `bytes` into the master (what the binary will read). True on success.
  bool write(std::string_view bytes) const;
  // Reads what is available from the master within `timeout` (what the binary wrote).
  std::string read_available(std::chrono::milliseconds timeout) const;

  // Closes the master side, as when the receiver is unplugged: the line hangs up.
  void close_master();

  // The line's current terminal attributes, as the binary set them.
  termios attributes() const;
  void set_attributes(const termios& attributes) const;

 private:
  int master_fd_ = -1;
  int slave_fd_ = -1;
  std::string slave_path_;
};

}  // namespace support
