/*
 * Writes each log line with write(), looping until every byte is taken and truncating a partial
 * line away on failure; write_failure_watch turns each outcome into news and spaces out failure
 * reports.
 */
#include "base/log_write.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Removes the `written` bytes of a torn line from the end of the file.
void drop_torn_part(int fd, std::size_t written) {
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0) return;
  const off_t start = end - static_cast<off_t>(written);
  if (::ftruncate(fd, start < 0 ? 0 : start) != 0) return;
}

}  // namespace

int write_whole_line(int fd, const char* bytes, std::size_t length) {
  std::size_t written = 0;
  while (written < length) {
    const ssize_t count = ::write(fd, bytes + written, length - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so it is reported as ENOSPC and the loop ends.
    const int error = count < 0 ? errno : ENOSPC;
    if (written > 0) drop_torn_part(fd, written);
    return error;
  }
  return 0;
}

write_failure_watch::news write_failure_watch::on_write(int error, moment now) {
  if (error == 0) {
    if (!failing_) return news::none;
    failing_ = false;
    return news::written_again;
  }
  failing_ = true;
  // last_report_ survives written_again, so a new failure within 60 s of the last report stays
  // silent.
  if (last_report_ && now - *last_report_ < kWriteFailureReportInterval) return news::none;
  last_report_ = now;
  return news::failing;
}

void write_failure_watch::reset() {
  failing_ = false;
  last_report_.reset();
}
