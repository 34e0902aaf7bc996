/*
 * Reads a file in 16 KiB pieces, growing the string before each read and cutting it back to what
 * the kernel returned, until a read gives zero bytes.
 */
#include "base/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace {

// Bytes asked of the kernel per read.
constexpr std::size_t kReadPiece = 16 * 1024;

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string bytes;
  for (;;) {
    const std::size_t held = bytes.size();
    bytes.resize(held + kReadPiece);
    const ssize_t got = ::read(fd.get(), bytes.data() + held, kReadPiece);
    // An interrupted read is retried after dropping the unfilled room.
    if (got < 0 && errno == EINTR) {
      bytes.resize(held);
      continue;
    }
    if (got < 0) return std::nullopt;
    bytes.resize(held + static_cast<std::size_t>(got));
    if (got == 0) return bytes;
  }
}
