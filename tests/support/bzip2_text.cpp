#include "support/bzip2_text.h"

#include <bzlib.h>

#include <vector>

namespace support {

namespace {
// Snapshots are small; this bounds what a broken stream could make us allocate.
constexpr std::size_t kLargestText = 16 * 1024 * 1024;
}  // namespace

std::optional<std::string> bunzip2(std::string_view compressed) {
  std::vector<char> source(compressed.begin(), compressed.end());
  source.push_back('\0');  // the decompressor wants a non-null buffer even when empty
  for (std::size_t room = 4096; room <= kLargestText; room *= 4) {
    std::string text(room, '\0');
    unsigned int length = static_cast<unsigned int>(room);
    const int result = BZ2_bzBuffToBuffDecompress(
        text.data(), &length, source.data(), static_cast<unsigned int>(compressed.size()), 0, 0);
    if (result == BZ_OK) {
      text.resize(length);
      return text;
    }
    if (result != BZ_OUTBUFF_FULL) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace support
