#pragma once
// bzip2 form of the snapshot text. The collection server takes bodies of at most
// 1,024 bytes, so a busy sky is cut at line ends into several bodies, each of
// which decompresses to whole lines; together they hold the text exactly once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Largest compressed body of one upload.
inline constexpr std::size_t kSnapshotBodyLimit = 1024;

// bzip2 (block size 5, verbosity 0, work factor 30) of `text`, or nothing when the
// compressed form would exceed `limit` bytes.
std::optional<std::vector<std::uint8_t>> compress_snapshot_text(
    std::string_view text, std::size_t limit = kSnapshotBodyLimit);

// The text cut at line ends into as few parts as the greedy cut finds, each
// compressed into at most `limit` bytes, in order. A text that fits whole gives
// exactly one body (an empty text too).
std::vector<std::vector<std::uint8_t>> compress_snapshot_parts(
    std::string_view text, std::size_t limit = kSnapshotBodyLimit);
