#include "app/resident_code.h"

#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// A line of /proc/self/maps is far shorter than this (the path is at most
// PATH_MAX, but a longer line is only read in pieces and skipped).
constexpr std::size_t kMapsLineSize = 512;

// Executable, file-backed ("r-xp" and a path that is not a [special] name).
bool is_file_code(const char* permissions, const char* path) {
  return std::strcmp(permissions, "r-xp") == 0 && path[0] == '/';
}

void release(std::uintptr_t start, std::uintptr_t end) {
  void* address = reinterpret_cast<void*>(start);
  const std::size_t length = end - start;
  if (::madvise(address, length, MADV_RANDOM) == 0) ::madvise(address, length, MADV_DONTNEED);
}

}  // namespace

void trim_resident_code() {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return;
  char line[kMapsLineSize];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char permissions[8] = {};
    char path[kMapsLineSize] = {};
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s %*s %*s %*s %511s", &start, &end,
                    permissions, path) == 4 &&
        is_file_code(permissions, path)) {
      release(start, end);
    }
  }
  std::fclose(maps);
}
