#pragma once
// A pseudo-terminal standing in for a receiver's serial line: the replay writes
// into its master side, a reader (the feeder) opens the slave path like a device.

#include <string>
#include <string_view>

class pty_output {
 public:
  // Opens the pair in raw mode (no echo, no line editing). False from ok() when
  // the system has no pseudo-terminal to give.
  pty_output();
  ~pty_output();
  pty_output(const pty_output&) = delete;
  pty_output& operator=(const pty_output&) = delete;

  bool ok() const { return master_fd_ >= 0; }
  // The device path to give the reader, e.g. /dev/pts/3.
  const std::string& path() const { return path_; }

  // Waits until a reader has opened the device and had a moment to set the line
  // up (a reader that empties the line's input on opening would otherwise lose
  // the first bytes). False when a stop is requested first.
  bool wait_for_reader();
  // Writes all bytes; false when the reader has closed the device or on a stop.
  bool write(std::string_view bytes);
  // Returns once the reader has closed the device or a stop is requested.
  void wait_until_reader_leaves();

 private:
  bool reader_present();

  int master_fd_ = -1;
  std::string path_;
};
