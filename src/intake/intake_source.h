#pragma once
// Where the reader takes the receiver's bytes from: the serial device (or a file
// standing in for it) or a TCP feed. What the source is gets decided when it is
// opened, never later: a receiver that goes away early is still recognised as
// gone.

#include <cstddef>
#include <memory>

#include "base/unique_fd.h"

struct intake_read {
  std::size_t bytes = 0;    // bytes placed in the buffer; 0 when nothing is there now
  bool new_stream = false;  // the source starts over: bytes held from before are stale
};

class intake_source {
 public:
  virtual ~intake_source() = default;
  // Takes at most `capacity` bytes without waiting. A source that has ended for
  // good ends the process itself.
  virtual intake_read read(char* buffer, std::size_t capacity) = 0;
  // What to check when bytes arrive but no frame is found in them.
  virtual const char* advice_without_frames() const = 0;
  // A descriptor that becomes readable when bytes arrive, for the reader to wait
  // on while the line is idle; -1 when there is none to wait on (a plain file, a
  // feed between connections), and the reader then looks again after a pause.
  virtual int wait_fd() const { return -1; }
};

// Reads the serial device (or the file or pipe standing in for it) that `fd`
// holds, and closes it when destroyed. What it is (is_serial_device) is decided
// here, once.
std::unique_ptr<intake_source> make_serial_source(unique_fd fd);
