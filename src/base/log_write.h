#pragma once
// Writing whole lines to a log file, and noticing when that fails.
//
// A log line goes to its file in one write, past the standard library's buffers,
// so that a failure is seen at the line that met it. A line the file system took
// only in part (a full disk) is cut off again: a log holds whole lines or none.

#include <chrono>
#include <cstddef>
#include <optional>

// Writes `length` bytes to the end of the file open on `fd` (opened for
// appending). Returns 0, or the error number of a failed write; then any part of
// the line that was written has been removed again.
int write_whole_line(int fd, const char* bytes, std::size_t length);

// A failing log is reported at most once in this long, however many of its
// writes fail, so that a full disk does not flood the console or the other log.
inline constexpr std::chrono::seconds kWriteFailureReportInterval{60};

// What the writes to one log file have been doing, and when to say so.
class write_failure_watch {
 public:
  enum class news {
    none,             // nothing to report
    failing,          // a write failed, and no failure was reported in the interval
    written_again,    // the first write that worked after failing ones
  };
  using moment = std::chrono::steady_clock::time_point;

  // The outcome of one write: 0 or the error number.
  news on_write(int error, moment now);
  // Forgets every failure (for a log opened afresh in tests).
  void reset();

 private:
  bool failing_ = false;
  std::optional<moment> last_report_;
};
