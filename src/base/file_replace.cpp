/*
 * Writes a text under a temporary name beside the target, closes it, then renames it over the
 * target, removing the temporary file when any step fails.
 */
#include "base/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/unique_fd.h"

namespace {

// Readable by everyone, like the logs: metrics collectors run as other users.
constexpr mode_t kFileMode = 0644;

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure like an error, since retrying it could loop forever.
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool write_new_file(const std::string& path, std::string_view text) {
  unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
  if (!fd) return false;
  if (!write_all(fd.get(), text)) return false;
  // The close result is checked, since a failed close can mean the text did not reach the file.
  return ::close(fd.release()) == 0;
}

}  // namespace

bool replace_file(const std::string& path, std::string_view text) {
  const std::string temporary = path + kReplacementSuffix;
  if (write_new_file(temporary, text) && std::rename(temporary.c_str(), path.c_str()) == 0) {
    return true;
  }
  ::unlink(temporary.c_str());
  return false;
}
