#pragma once
// Decompression of the bzip2 bodies that the upload sends.

#include <optional>
#include <string>
#include <string_view>

namespace support {

// The text inside one bzip2 stream, or none when the bytes are not a whole,
// valid stream.
std::optional<std::string> bunzip2(std::string_view compressed);

}  // namespace support
