// Fuzzes the configuration: the bytes are beast.cfg; it is loaded and, when that
// succeeds, validated against the option table, as at start-up.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/config.h"
#include "base/log.h"

namespace {

// The file lives in memory; config_load opens it by its /proc path.
int memory_file() {
  const int fd = ::memfd_create("beast.cfg", 0);
  log_open("/dev/null");  // the messages are formatted and go nowhere
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memory_file();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0) return 0;
  if (::ftruncate(fd, 0) != 0) return 0;
  if (::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  if (config_load(path.c_str())) config_validate();
  config_clear();
  return 0;
}
