/*
 * Splits recording text into pieces that each end at a newline (the last piece may not). Each
 * piece is tagged with the 48-bit hex stamp that follows its last '@', when twelve valid hex
 * digits follow it.
 */
#include "timed_chunks.h"

namespace {

constexpr std::size_t kStampDigits = 12;

std::optional<unsigned> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return std::nullopt;
}

// The stamp of the last "@" line in the piece.
std::optional<std::uint64_t> stamp_of(std::string_view piece) {
  const std::size_t at = piece.rfind('@');
  // At least twelve characters must follow the '@'. Example: "@" plus 12 digits is 13 bytes with
  // at = 0, and 13 > 12 passes.
  if (at == std::string_view::npos || piece.size() - at <= kStampDigits) return std::nullopt;
  std::uint64_t stamp = 0;
  // Twelve hex digits give at most 48 bits, so the uint64_t cannot overflow.
  for (std::size_t i = at + 1; i <= at + kStampDigits; ++i) {
    const std::optional<unsigned> digit = hex_value(piece[i]);
    if (!digit) return std::nullopt;
    stamp = stamp * 16 + *digit;
  }
  return stamp;
}

}  // namespace

std::vector<timed_chunk> cut_recording(std::string_view text) {
  std::vector<timed_chunk> chunks;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Text without a final newline becomes one last piece holding the rest.
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view piece = text.substr(0, length);
    chunks.push_back({stamp_of(piece), std::string(piece)});
    text.remove_prefix(length);
  }
  return chunks;
}

std::size_t stamped_chunks(const std::vector<timed_chunk>& chunks) {
  std::size_t count = 0;
  for (const timed_chunk& chunk : chunks) count += chunk.stamp ? 1 : 0;
  return count;
}
