/*
 * Loads and saves the range outline as text. Loading parses into a fresh outline and copies it
 * over only on success. Saving writes a ".new" file beside the target, flushes it to disk and
 * renames it over the target.
 */
#include "web/range_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "base/file_read.h"
#include "base/unique_fd.h"

namespace {

bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t sent = ::write(fd, text.data() + written, text.size() - written);
    // A write error or a write of zero bytes ends the attempt, which also ends the loop.
    if (sent <= 0) return false;
    written += static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

bool load_range_file(const std::string& path, range_outline& outline) {
  const std::optional<std::string> text = read_whole_file(path);
  if (!text) return false;
  range_outline loaded;
  // Parsing into `loaded` keeps `outline` as it was when the text is rejected.
  if (!loaded.from_text(*text)) return false;
  outline = loaded;
  return true;
}

bool save_range_file(const std::string& path, const range_outline& outline) {
  // For example, beastfeed-range.txt is written first as beastfeed-range.txt.new.
  const std::string temporary = path + ".new";
  const std::string text = outline.to_text();
  {
    unique_fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return false;
    // fsync puts the data on disk before the rename can make the name point at it; a failed
    // attempt removes the partial file.
    if (!write_all(fd.get(), text) || ::fsync(fd.get()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
  }
  // The block above has already closed the descriptor; a failed rename removes the temporary file
  // and leaves the old one in place.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
